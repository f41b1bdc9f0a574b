#include "make/MakeInput.h"

#include <sys/stat.h>

#include <vector>

#include "make/ByteInput.h"
#include "make/CollisionRecords.h"
#include "format/FileReader.h"
#include "make/JsonRecords.h"

namespace brantel {

namespace {

// The first bytes of a collision file: its tag, or nothing at all.
bool StartsCollisionFile(std::string_view start) { return start.empty() || start == kRecordTag; }

}  // namespace

bool IsNamedModel(const std::string& path) {
    // Only a regular file is opened: a named pipe would wait for a writer.
    struct stat info {};
    if (!IsModelFile(path) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    ByteInput in(path);
    return !StartsCollisionFile(in.look(kRecordTag.size()));
}

std::string InputName(const std::string& argument) { return argument == "-" ? "/dev/stdin" : argument; }

InputKind ReadInput(const std::string& argument, const ModelOptions& model, RecordTarget& target,
                    MakeMessages& messages) {
    const std::string name = InputName(argument);
    ByteInput in(argument);
    const std::string_view start = in.look(kRecordTag.size());
    if (StartsCollisionFile(start)) {
        if (in.isRegularFile()) {
            FileReader file(name);
            ReadCollisionRecords(file, name, target, messages);
        } else {
            // A pipe is read whole first, as the report does.
            std::string bytes;
            in.readRest(bytes);
            FileReader file(std::vector<unsigned char>(bytes.begin(), bytes.end()));
            bytes = std::string();
            ReadCollisionRecords(file, name, target, messages);
        }
        return InputKind::Collision;
    }
    // A model known by its name comes before JSON known by its content: a
    // glTF file is JSON too.
    if (argument != "-" && IsModelFile(name)) {
        ImportModel(name, model, target, messages);
        return InputKind::Model;
    }
    const std::string_view head = in.look(4096);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && head[first] == '{') {
        ReadJsonRecords(in, name, target, messages);
        return InputKind::Json;
    }
    if (argument == "-") {
        throw Failure("/dev/stdin holds neither a collision file nor JSON; a 3D model is read from a named file only");
    }
    ImportModel(name, model, target, messages);
    return InputKind::Model;
}

}  // namespace brantel
