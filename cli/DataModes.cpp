/*
 * Runs the modes that write something other than the report: JSON, OBJ and the problem list.
 * ParseDataMode picks the mode while the options are read, and RunDataMode later carries it out.
 * It opens the input, then the outputs, lets RunOn write through one buffer, flushes that buffer
 * and only then puts the new files in place. Failures along the way are thrown as Failure and end
 * in RunDataMode as a message and an exit status.
 */
#include "cli/DataModes.h"

#include <optional>
#include <string>

#include "base/AtomicFile.h"
#include "base/BufferedOutput.h"
#include "base/ByteSink.h"
#include "cli/CliOutput.h"
#include "base/Failure.h"
#include "check/ParallelCheck.h"
#include "format/FileReader.h"
#include "export/JsonExport.h"
#include "export/ObjExport.h"
#include "report/ParallelReport.h"
#include "base/Paths.h"
#include "base/StreamInput.h"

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

// "model.obj" -> "model.mtl"; any other name gets ".mtl" appended.
std::string MaterialPathFor(const std::string& objPath) {
    // The length is tested on the file name alone, so a file called just ".obj" becomes ".obj.mtl"
    // and not a bare ".mtl". The comparison is case-sensitive: "A.OBJ" gives "A.OBJ.mtl".
    const std::string_view name = FileNameOf(objPath);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".obj") {
        return objPath.substr(0, objPath.size() - 4) + ".mtl";
    }
    return objPath + ".mtl";
}

// An -o file, or two for OBJ: each complete before either replaces its old self.
class OutputFiles {
public:
    OutputFiles(const CliOptions& options, const std::string& input) {
        // Without -o both files stay empty, and main() hands back the sink it is given.
        if (!options.outputPath) return;
        main_.emplace(*options.outputPath, 0666);
        if (main_->status() == ReplaceResult::CannotCreate) throw Failure("Cannot create file " + *options.outputPath);
        if (options.output != CliOptions::Output::Obj) return;
        materialPath_ = MaterialPathFor(*options.outputPath);
        // The material file is made here, not named by the user: it must not land on the input.
        if (const auto clash = OutputOverInput(input, materialPath_)) throw Failure(*clash);
        material_.emplace(materialPath_, 0666);
        if (material_->status() == ReplaceResult::CannotCreate) throw Failure("Cannot create file " + materialPath_);
        // Two different names can still lead to one target. The test for an empty target keeps two
        // files without one from counting as the same.
        if (!main_->target().empty() && main_->target() == material_->target()) {
            throw Failure("material file " + materialPath_ + " is the output file");
        }
    }
    ByteSink& main(ByteSink& otherwise) { return main_ ? static_cast<ByteSink&>(*main_) : otherwise; }
    FileReplacement* material() { return material_ ? &*material_ : nullptr; }
    const std::string& materialPath() const noexcept { return materialPath_; }

    // The material file first: its old self is only ever replaced together with the model's.
    void commit() {
        // A failure throws out of the loop, so when the material file cannot be put in place the
        // model's commit is never tried.
        for (auto* file : {material(), main_ ? &*main_ : nullptr}) {
            if (!file) continue;
            switch (file->commit()) {
                case ReplaceResult::Done: break;
                case ReplaceResult::CannotCreate: throw Failure("Cannot create file " + file->target());
                case ReplaceResult::WriteFailed: throw Failure("Stream write error");
            }
        }
    }

private:
    std::optional<FileReplacement> main_, material_;
    std::string materialPath_;
};

// Writes the chosen mode's output and returns the exit status for it. `shownName` is the name that
// appears in the output; `rereadPath` is where the same bytes can be opened again by the modes
// that need a second reading.
int RunOn(const CliOptions& options, const std::string& shownName, const std::string& rereadPath, FileReader& file,
          BufferedOutput& out, OutputFiles& files) {
    const ExportSections sections{options.sections.showSpheres, options.sections.showBoxes,
                                  options.sections.showVertexFace};
    switch (options.output) {
        case CliOptions::Output::Json: {
            const ExportEnd end = ExportJson(file, shownName, out, sections, ReportThreads());
            return end.complete ? 0 : kExitStopped;
        }
        case CliOptions::Output::Obj: {
            ObjOptions obj;
            obj.sections = sections;
            // Only the file name goes into the model, not the directory, so the pair can be moved
            // together. Without a material file, as on standard output, the field keeps its
            // default.
            if (files.material()) obj.materialLibrary = std::string(FileNameOf(files.materialPath()));
            const ObjResult result = ExportObj(file, rereadPath, out, obj, ReportThreads());
            // The library can be written only now, because the export is what collects the
            // surfaces. If the model's output has already failed this is skipped, and the flush in
            // RunDataMode reports the error.
            if (FileReplacement* material = files.material(); material && !out.failed()) {
                BufferedOutput library(*material);
                WriteMaterialLibrary(library, result.surfaces);
                // The library has a buffer of its own, which must be emptied before commit puts
                // the file in place.
                if (!library.flush()) throw Failure("Stream write error");
            }
            return result.end.complete ? 0 : kExitStopped;
        }
        case CliOptions::Output::Check: {
            // The count is reduced to 0 or 1. Returned as it is, 256 problems would reach the
            // shell as status 0, since only the low eight bits survive.
            return CheckFileToLines(file, rereadPath, shownName, out, ReportThreads()) == 0 ? 0 : kExitStopped;
        }
        case CliOptions::Output::Report: break;
    }
    // The Report mode is not written here; asking for it yields the failure status.
    return kExitFailed;
}

}  // namespace
// Maps a mode name to its Output value and stores it in `output`, which is left unchanged on an
// error. A missing value compares unequal to every name and so reaches the last branch, where the
// message depends on whether there was a value.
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
    // Report stands for no mode chosen yet. Giving the same mode twice is accepted; "--format json
    // --check" is refused.
    if (output != CliOptions::Output::Report && output != wanted) {
        error = "only one of '--format json', '--format obj' and '--check' may be given";
        return false;
    }
    output = wanted;
    return true;
}

int RunDataMode(const CliOptions& options) {
    // For "-" the output shows "-", while the data is read through /dev/stdin.
    const std::string shown = options.inputPath;
    const std::string path = InputPathFor(options.inputPath);
    try {
        // The input first: a file that cannot be read leaves no output behind.
        // Read once from a pipe, it is kept for the modes that read again.
        const ReopenableInput input(path);
        // Kept outside the inner try, so the reader lives on while that try covers just the
        // opening.
        std::optional<FileReader> file;
        try {
            file.emplace(input.path());
        } catch (const Failure& failure) {
            // The reason is looked up under the path the user's argument stands for, which need
            // not be the one the reader opened.
            throw Failure(WithOpenReason(failure.what(), path));
        }
        OutputFiles files(options, path);
        StandardOutputSink standardOutput;
        // The sinks are declared before the buffer that writes to them, so they outlive it on
        // every way out, including a throw.
        BufferedOutput out(files.main(standardOutput));
        const int status = RunOn(options, shown, input.path(), *file, out, files);
        // Bytes still in the buffer must reach the file before commit, or the new file would lack
        // its end.
        if (!out.flush()) throw Failure("Stream write error");
        // Reached with status 1 as well: an export that stopped at a bad record, or a list of
        // problems, is still saved. A Failure skips it.
        files.commit();
        return status;
    } catch (const Failure& failure) {
        // The destructors of the files and the reader have run by now, since they belong to the
        // try block.
        PrintError(failure.what());
        return kExitFailed;
    }
}

}  // namespace brantel
