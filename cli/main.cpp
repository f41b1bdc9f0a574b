// brantel-report: the collision report on standard output, for scripts.
// Parses the options and hands over to the mode they ask for; each mode
// lives in a file of its own.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Version.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/DataModes.h"
#include "cli/DiffMode.h"
#include "cli/ReportCommand.h"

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
        std::fputs(brantel::kCliUsage, stdout);
        return brantel::kExitComplete;
    }
    const auto options = brantel::ParseCliOptions(args, brantel::ReadCliEnvironment(), usageError);
    if (!options) {
        std::fprintf(stderr, "brantel-report: %s (try 'brantel-report --help')\n", usageError.c_str());
        return brantel::kExitUsage;
    }
    switch (options->action) {
        case CliOptions::Action::Help:
            std::fputs(brantel::kCliUsage, stdout);
            std::fputs(brantel::kDataModesUsage, stdout);
            return brantel::kExitComplete;
        case CliOptions::Action::Version:
            std::printf("brantel-report %s\n", brantel::kVersion);
            return brantel::kExitComplete;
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
