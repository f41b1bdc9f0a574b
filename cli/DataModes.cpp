#include "cli/DataModes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/AtomicFile.h"
#include "base/BufferedOutput.h"
#include "base/Failure.h"
#include "check/FileCheck.h"
#include "base/FileDescriptor.h"
#include "format/FileReader.h"
#include "export/JsonExport.h"
#include "export/ObjExport.h"
#include "base/Paths.h"

namespace brantel {

const char* const kDataModesUsage =
    "\n"
    "--format json writes one JSON document: the file, its size, every record\n"
    "with its header fields and elements, \"outcome\" (\"complete\" or \"stopped\")\n"
    "and \"message\". Floats are the shortest text that reads back to the same\n"
    "value; infinities and NaNs are the strings \"Infinity\", \"-Infinity\", \"NaN\"\n"
    "(a NaN with other bits than the usual quiet one: \"NaN(0x\" and its 8 hex digits \")\").\n"
    "--format obj writes a Wavefront OBJ model: one object per record, boxes and\n"
    "spheres as meshes; with -o NAME.obj a material file NAME.mtl beside it.\n"
    "Exit status of both: 0 complete, 1 stopped at a bad record or a record cut\n"
    "short, 2 FILE cannot be read or the output cannot be written, 64 usage error.\n"
    "\n"
    "--check lists one problem per line as FILE:OFFSET: INDEX 'NAME': WHERE: WHAT.\n"
    "An element lies outside its record's minimum/maximum box or bounding sphere\n"
    "when it reaches beyond it by more than 0.001 + 0.00001 * M, M being the\n"
    "largest magnitude among the record's radius, centre, minimum and maximum.\n"
    "Exit status: 0 nothing found (no output), 1 problems found, 2 FILE cannot be\n"
    "read.\n";

namespace {

constexpr int kExitStopped = 1;
constexpr int kExitFailed = 2;

void PrintError(const std::string& message) {
    std::fprintf(stderr, "brantel-report: %s\n", ErrorBoxText(message).c_str());
}

// Problems as lines on an output.
class ProblemLines final : public ProblemSink {
public:
    ProblemLines(BufferedOutput& out, std::string file) : out_(out), file_(std::move(file)) {}
    void problem(const Problem& problem) override {
        out_.write(ProblemLine(file_, problem));
        out_.put('\n');
    }

private:
    BufferedOutput& out_;
    std::string file_;
};

// "model.obj" -> "model.mtl"; any other name gets ".mtl" appended.
std::string MaterialPathFor(const std::string& objPath) {
    const std::string_view name = FileNameOf(objPath);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".obj") {
        return objPath.substr(0, objPath.size() - 4) + ".mtl";
    }
    return objPath + ".mtl";
}

int RunOn(const CliOptions& options, FileReader& file, BufferedOutput& out) {
    const ExportSections sections{options.sections.showSpheres, options.sections.showBoxes,
                                  options.sections.showVertexFace};
    switch (options.output) {
        case CliOptions::Output::Json: {
            const ExportEnd end = ExportJson(file, options.inputPath, out, sections);
            return end.complete ? 0 : kExitStopped;
        }
        case CliOptions::Output::Obj: {
            ObjOptions obj;
            obj.sections = sections;
            std::string materialPath;
            if (options.outputPath) {
                materialPath = MaterialPathFor(*options.outputPath);
                obj.materialLibrary = std::string(FileNameOf(materialPath));
            }
            const ObjResult result = ExportObj(file, options.inputPath, out, obj);
            if (!materialPath.empty()) WriteFileReplacing(materialPath, MaterialLibrary(result.surfaces));
            return result.end.complete ? 0 : kExitStopped;
        }
        case CliOptions::Output::Check: {
            ProblemLines lines(out, options.inputPath);
            return CheckFile(file, options.inputPath, lines) == 0 ? 0 : kExitStopped;
        }
        case CliOptions::Output::Report: break;
    }
    return kExitFailed;
}

}  // namespace

bool ParseDataMode(const std::optional<std::string>& mode, CliOptions::Output& output, std::string& error) {
    CliOptions::Output wanted;
    if (mode == "json") {
        wanted = CliOptions::Output::Json;
    } else if (mode == "obj") {
        wanted = CliOptions::Output::Obj;
    } else if (mode == "check") {
        wanted = CliOptions::Output::Check;
    } else {
        error = mode ? "option '--format' takes json or obj, not '" + *mode + "'"
                     : "option '--format' needs json or obj";
        return false;
    }
    if (output != CliOptions::Output::Report && output != wanted) {
        error = "only one of '--format json', '--format obj' and '--check' may be given";
        return false;
    }
    output = wanted;
    return true;
}

int RunDataMode(const CliOptions& options) {
    try {
        // The input first: a file that cannot be read leaves no output behind.
        FileReader file(options.inputPath);
        std::optional<FileDescriptor> outputFile;
        int fd = STDOUT_FILENO;
        if (options.outputPath) {
            outputFile.emplace(
                ::open(options.outputPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
            if (outputFile->get() < 0) throw Failure("Cannot create file " + *options.outputPath);
            fd = outputFile->get();
        }
        BufferedOutput out(fd);
        const int status = RunOn(options, file, out);
        if (!out.flush() || (outputFile && !outputFile->close())) throw Failure("Stream write error");
        return status;
    } catch (const Failure& failure) {
        PrintError(failure.what());
        return kExitFailed;
    }
}

}  // namespace brantel
