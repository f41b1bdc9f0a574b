// Collision files made back from JSON. The first input byte chooses what the
// rest is:
//
//   bit 0 clear  a collision file: its whole records, exported to JSON and
//                made again, must come back byte for byte
//   bit 0 set    a JSON document: if it makes a collision file at all, that
//                file's JSON makes the same file again, and its JSON is the
//                same text (JSON -> collision -> JSON is a fixed point)
//   bit 1        mend records (--repair) instead of refusing cut ones

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/BufferedOutput.h"
#include "make/ByteInput.h"
#include "make/CollisionRecords.h"
#include "format/FileReader.h"
#include "export/JsonExport.h"
#include "make/JsonRecords.h"
#include "make/RecordWriter.h"

namespace {

using namespace brantel;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_make: invariant broken: %s\n", what);
        std::abort();
    }
}

struct Quiet final : MakeMessages {
    void warning(std::string_view, const Problem&) override {}
};

std::string JsonOf(const std::string& col) {
    const int fd = ::memfd_create("json", MFD_CLOEXEC);
    Require(fd >= 0, "memfd_create");
    {
        FileReader file(std::vector<unsigned char>(col.begin(), col.end()));
        BufferedOutput out(fd, 4096);
        ExportJson(file, "in.col", out, ExportSections{});
        Require(out.flush(), "JSON written");
    }
    std::string text;
    char chunk[65536];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(fd, chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    ::close(fd);
    return text;
}

std::string FromJson(const std::string& json, bool repair) {
    std::string col;
    Quiet quiet;
    RecordWriter writer([&col](std::string_view b) { col += b; return true; }, repair, quiet);
    ByteInput in{std::string_view(json)};
    ReadJsonRecords(in, "in.json", writer, quiet);
    writer.finish();
    return col;
}

std::string FromCollision(const std::string& bytes, bool repair) {
    std::string col;
    Quiet quiet;
    RecordWriter writer([&col](std::string_view b) { col += b; return true; }, repair, quiet);
    FileReader file(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ReadCollisionRecords(file, "in.col", writer, quiet);
    writer.finish();
    return col;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool repair = (control & 2) != 0;
    std::string col;
    try {
        col = (control & 1) ? FromJson(rest, repair) : FromCollision(rest, repair);
    } catch (const Failure&) {
        return 0;  // refused: a cut record without repair, or JSON that makes no file
    }
    if (!(control & 1) && !repair) {
        // Whole records pass through a collision file unchanged.
        Require(rest.compare(0, col.size(), col) == 0, "the records come through as they were");
    }
    const std::string json = JsonOf(col);
    const std::string again = FromJson(json, false);
    Require(again == col, "the JSON of a made file makes the same file");
    Require(JsonOf(again) == json, "JSON -> collision -> JSON is a fixed point");
    return 0;
}
