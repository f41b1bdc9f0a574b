// brantel-report: the collision report on standard output, for scripts.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CollisionLoader.h"
#include "DataModes.h"
#include "Failure.h"

namespace {

constexpr int kExitBadRecord = 1;
constexpr int kExitFailed = 2;
constexpr int kExitUsage = 64;

class CliHost final : public brantel::LoadHost {
public:
    explicit CliHost(const brantel::CliOptions& options) : options_(options) {}
    brantel::SectionOptions sectionOptions() override { return options_.sections; }
    int languageIndex() override { return options_.languageIndex; }
    char decimalSeparator() override { return options_.decimalSeparator; }
    void progressStart(std::uint64_t) override {}
    void progressPosition(std::uint64_t) override {}
    void processEvents() override {}
    void warn(std::string_view message) override {
        // One line per warning: the record's name, then the text.
        std::string line = "brantel-report: ";
        for (std::size_t i = 0; i < message.size(); ++i) {
            if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
                line += ": ";
                ++i;
            } else {
                line += message[i];
            }
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    const brantel::CliOptions& options_;
};

bool writeStdout(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void printError(const std::string& message) {
    std::fprintf(stderr, "brantel-report: %s\n", brantel::ErrorBoxText(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string usageError;
    const auto options = brantel::ParseCliOptions(args, brantel::ReadCliEnvironment(), usageError);
    if (!options) {
        std::fprintf(stderr, "brantel-report: %s (try 'brantel-report --help')\n", usageError.c_str());
        return kExitUsage;
    }
    if (options->action == brantel::CliOptions::Action::Help) {
        std::fputs(brantel::kCliUsage, stdout);
        std::fputs(brantel::kDataModesUsage, stdout);
        return 0;
    }
    if (options->action == brantel::CliOptions::Action::Version) {
        std::puts("brantel-report 1.0");
        return 0;
    }

    if (options->output != brantel::CliOptions::Output::Report) return brantel::RunDataMode(*options);

    auto session = std::make_unique<brantel::Session>();
    CliHost host(*options);
    const brantel::LoadResult result =
        brantel::LoadCollisionFile(*session, options->inputPath, host);

    int status = 0;
    if (result.outcome == brantel::LoadOutcome::StoppedAtBadRecord) status = kExitBadRecord;
    if (result.outcome == brantel::LoadOutcome::Failed) status = kExitFailed;

    if (options->outputPath) {
        try {
            session->report.SaveText(*options->outputPath);
        } catch (const brantel::Failure& failure) {
            printError(failure.what());
            return kExitFailed;
        }
    } else if (!writeStdout(session->report.WholeText())) {
        printError("Stream write error");
        return kExitFailed;
    }
    if (result.outcome == brantel::LoadOutcome::Failed) printError(result.failure);
    // The report may be gigabytes: leave its pages to the system rather than
    // freeing them one by one on the way out.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
