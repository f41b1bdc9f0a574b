#include "ReportCommand.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CliOutput.h"
#include "CollisionLoader.h"
#include "Failure.h"

namespace brantel {
namespace {

class CliHost final : public LoadHost {
public:
    explicit CliHost(const CliOptions& options) : options_(options) {}
    SectionOptions sectionOptions() override { return options_.sections; }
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
    const CliOptions& options_;
};

int StatusOf(LoadOutcome outcome) {
    switch (outcome) {
        case LoadOutcome::StoppedAtBadRecord: return kExitBadRecord;
        case LoadOutcome::Failed: return kExitFailed;
        case LoadOutcome::Complete:
        case LoadOutcome::Stopped: break;
    }
    return kExitComplete;
}

}  // namespace

int RunReportCommand(const CliOptions& options) {
    auto session = std::make_unique<Session>();
    CliHost host(options);
    const LoadResult result = LoadCollisionFile(*session, InputPathFor(options.inputPath), host);
    const int status = StatusOf(result.outcome);

    if (options.outputPath && status == kExitFailed) {
        // A failed load has no report worth keeping: an earlier good one stays.
        PrintError(result.failure);
    } else if (options.outputPath) {
        try {
            session->report.SaveText(*options.outputPath);
        } catch (const Failure& failure) {
            PrintError(failure.what());
            return kExitFailed;
        }
    } else {
        if (!WriteStdout(session->report.WholeText())) {
            PrintError("Stream write error");
            return kExitFailed;
        }
        if (status == kExitFailed) PrintError(result.failure);
    }
    // The report may be gigabytes: leave its pages to the system rather than
    // freeing them one by one on the way out.
    static_cast<void>(session.release());
    return status;
}

}  // namespace brantel
