// brantel-make: collision files from JSON, 3D models and other collision
// files, written through the same safe replacement as brantel-report -o.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "cli/CliOutput.h"
#include "base/Failure.h"
#include "make/MakeInput.h"
#include "cli/MakeOptions.h"
#include "make/RecordWriter.h"

namespace {

using namespace brantel;

// Turns the command line into one collision file. main() parses the arguments, answers help and
// version itself and hands a real job to Run(). Run() settles where the output goes before it
// reads an input, then feeds the inputs in turn to a single RecordWriter, whose bytes go to a file
// replacement or to standard output. A Failure thrown on the way ends in Run() as a message on
// standard error and an exit code.
void PrintMakeError(const std::string& message) {
    std::fprintf(stderr, "brantel-make: %s\n", ErrorBoxText(message).c_str());
}

// Warnings as the checker writes its lines, on standard error.
class StderrMessages final : public MakeMessages {
public:
    // Written by length, so a zero byte in the line would not cut it short.
    void warning(std::string_view file, const Problem& problem) override {
        const std::string line = ProblemLine(file, problem) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
};

int Run(const MakeOptions& options) {
    StderrMessages messages;
    ModelOptions model = options.model;
    std::optional<FileReplacement> replacement;
    try {
        if (options.surfaceMapPath) model.surfaceMap = ReadSurfaceMap(*options.surfaceMapPath);
        if (options.outputPath) {
            // Compared with every input before the replacement is set up, so an output that
            // clashes with an input is refused while nothing has been created.
            for (const std::string& input : options.inputs) {
                if (const auto clash = OutputOverInput(InputName(input), *options.outputPath)) {
                    PrintMakeError(*clash);
                    return kExitFailed;
                }
            }
            replacement.emplace(*options.outputPath, 0666);
            if (replacement->status() != ReplaceResult::Done) {
                throw Failure("Cannot create file " + *options.outputPath);
            }
        } else if (::isatty(STDOUT_FILENO)) {
            // Reached only without -o. It counts as a usage error because a different command line
            // cures it.
            PrintMakeError("standard output is a terminal: give -o FILE or redirect it");
            return kExitUsage;
        }
        RecordWriter writer(
            [&replacement](std::string_view bytes) {
                return replacement ? replacement->write(bytes) : WriteStdout(bytes);
            },
            options.repair, messages);
        for (const std::string& input : options.inputs) ReadInput(input, model, writer, messages);
        // finish() comes before commit(), so that whatever it still writes becomes part of the
        // replacement. A Failure from an input skips both.
        writer.finish();
        if (replacement && replacement->commit() != ReplaceResult::Done) throw Failure("Stream write error");
        return kExitComplete;
    } catch (const Failure& failure) {
        PrintMakeError(failure.what());
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        PrintMakeError("Out of memory");
        return kExitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails and is reported; it does not end us.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string usageError;
    const auto options = ParseMakeOptions(args, usageError);
    if (!options) {
        std::fprintf(stderr, "brantel-make: %s (try 'brantel-make --help')\n", usageError.c_str());
        return kExitUsage;
    }
    switch (options->action) {
        case MakeOptions::Action::Help: std::fputs(kMakeUsage, stdout); return kExitComplete;
        case MakeOptions::Action::Version: std::puts("brantel-make 1.0"); return kExitComplete;
        case MakeOptions::Action::Make: break;
    }
    return Run(*options);
}
