// brantel-report: the collision report on standard output, for scripts.
// Parses the options and hands over to the mode they ask for; each mode
// lives in a file of its own.

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/Version.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/DataModes.h"
#include "cli/DiffMode.h"
#include "cli/ReportCommand.h"

namespace {

// Help and version are output like any other: a full or closed standard
// output is a write error.
int WriteOrFail(std::string_view text) {
    if (brantel::WriteStdout(text)) return brantel::kExitComplete;
    brantel::PrintError("Stream write error");
    return brantel::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    using brantel::CliOptions;
    // Past a file-size limit a write fails and is reported; it does not end us.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string usageError;
    if (brantel::IsDiffCommand(args)) {
        const auto diff = brantel::ParseDiffOptions(args, usageError);
        if (!diff) {
            std::fprintf(stderr, "brantel-report: %s (try 'brantel-report --help')\n", usageError.c_str());
            return brantel::kExitUsage;
        }
        if (!diff->help) return brantel::RunDiff(*diff);
        return WriteOrFail(brantel::kCliUsage);
    }
    const auto options = brantel::ParseCliOptions(args, brantel::ReadCliEnvironment(), usageError);
    if (!options) {
        std::fprintf(stderr, "brantel-report: %s (try 'brantel-report --help')\n", usageError.c_str());
        return brantel::kExitUsage;
    }
    switch (options->action) {
        case CliOptions::Action::Help:
            return WriteOrFail(std::string(brantel::kCliUsage) + brantel::kDataModesUsage);
        case CliOptions::Action::Version:
            return WriteOrFail(std::string("brantel-report ") + brantel::kVersion + "\n");
        case CliOptions::Action::Report:
            break;
    }
    if (options->outputPath) {
        if (const auto clash = brantel::OutputOverInput(brantel::InputPathFor(options->inputPath), *options->outputPath)) {
            brantel::PrintError(*clash);
            return brantel::kExitFailed;
        }
    }
    if (options->output != CliOptions::Output::Report) return brantel::RunDataMode(*options);
    return brantel::RunReportCommand(*options);
}
