#include "cli/ReportCommand.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/AtomicFile.h"
#include "base/FileStamp.h"
#include "cli/CliOutput.h"
#include "format/CollisionDecoder.h"
#include "report/CollisionLoader.h"
#include "base/Failure.h"
#include "format/FileReader.h"
#include "locale/MessageCatalogue.h"
#include "report/ObjectIndex.h"
#include "base/Paths.h"
#include "report/ReportEntry.h"
#include "report/NumberText.h"
#include "report/ReportPreamble.h"
#include "cli/ReportStream.h"
#include "base/StreamInput.h"
#include "report/ParallelReport.h"

// The report is written in two passes over one decoding of the file: the
// first finds how the load ends, how many records the count line (line 2)
// shows and where runs of records begin, formatting nothing; the second
// formats the runs on every core and writes them in order as they are done.
// The report is never whole in memory.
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
        for (std::size_t from = 0;;) {
            const std::size_t end = message.find("\r\n", from);
            line += TerminalSafe(message.substr(from, end == std::string_view::npos ? end : end - from));
            if (end == std::string_view::npos) break;
            line += ": ";
            from = end + 2;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    const CliOptions& options_;
};

class DiscardedLines final : public ReportLines {
public:
    std::int64_t AddLine(std::string_view) override { return 0; }
};

// The first pass: the walk alone, with the report's own choice of shown
// sections, cutting the records into runs for the second.
class RecordCounter final : public RecordConsumer {
public:
    RecordCounter(ReportBuilder& report, RunPlan& plan) noexcept : report_(report), plan_(plan) {}
    void recordStart(const RecordStart& record) override { plan_.recordStart(record); }
    bool showSection(Section section) override { return report_.showSection(section); }

private:
    ReportBuilder& report_;
    RunPlan& plan_;
};

// The formatting threads' way out: the report's bytes, and warnings in file order.
class OrderedOutput final : public OrderedSink {
public:
    OrderedOutput(ByteSink& bytes, CliHost& host) noexcept : bytes_(bytes), host_(host) {}
    bool write(std::string_view bytes) override { return bytes_.write(bytes); }
    void warn(std::string_view message) override { host_.warn(message); }

private:
    ByteSink& bytes_;
    CliHost& host_;
};

struct PassResult {
    LoadOutcome outcome = LoadOutcome::Complete;
    std::string failure;
    std::int32_t records = 0;

    bool operator==(const PassResult&) const = default;
};

PassResult ResultOf(const WalkResult& walk) {
    const LoadResult ended = LoadResultOf(walk);
    return {ended.outcome, ended.failure, walk.records};
}

PassResult CountRecords(FileReader& file, CliHost& host, RunPlan& plan) {
    DiscardedLines nowhere;
    ReportBuilder shown(nowhere, host, nullptr, nullptr);
    RecordCounter counter(shown, plan);
    file.seek(0);
    return ResultOf(DecodeRecords(file, counter, ReportWalkRules()));
}

// The summary's bytes as AppendSurfaceSummary makes them, straight to the
// output: its one line may hold millions of values.
void WriteSurfaceSummary(BufferedLines& out, SurfaceValues& values, std::string_view fileName) {
    out.append("\r\n\r\n=> Surface Variation:\r\n");
    out.append(fileName);
    out.append("  ");
    SortValues(values.values());
    char digits[kUnsignedTextMax + 1];
    digits[0] = ' ';
    for (const std::uint32_t value : values.values()) {
        out.append({digits, static_cast<std::size_t>(FormatUnsigned(digits + 1, value) - digits)});
    }
    out.append("\r\n");
}

// The second pass: the header lines, the records formatted on every core,
// then the summary. `outputFailed` tells of a write the threads saw fail.
PassResult WriteReport(FileReader& file, const std::string& path, const PassResult& first, const RunPlan& plan,
                       CliHost& host, const CliOptions& options, BufferedLines& out, ByteSink& sink,
                       bool& outputFailed) {
    out.AddLine(path);
    ReportEntry size, count;
    AppendFileSizeLine(size, file.size());
    out.AddLine(size.view());
    AppendObjectCountLine(count, first.records, options.languageIndex);
    out.AddLine(count.view());
    if (!out.flush()) return first;

    SurfaceValues values;
    const bool summary = SurfaceSummaryAsked(options.sections);
    OrderedOutput ordered(sink, host);
    const ReportFormat format{options.sections, options.languageIndex, options.decimalSeparator};
    const ParallelReportResult walked =
        FormatReportInParallel(file, plan.runs(), format, summary ? &values : nullptr, ordered, ReportThreads());
    outputFailed = walked.outputFailed;
    PassResult second = ResultOf(walked.walk);
    if (walked.failure) {
        second.outcome = LoadOutcome::Failed;
        second.failure = *walked.failure;
    }
    second.records = walked.records;
    if (second.outcome == LoadOutcome::Complete && summary && !outputFailed) {
        try {
            WriteSurfaceSummary(out, values, FileNameOf(path));
        } catch (const std::bad_alloc&) {
            second.outcome = LoadOutcome::Failed;
            second.failure = "Out of memory";
        }
    }
    return second;
}

int StatusOf(LoadOutcome outcome) {
    switch (outcome) {
        case LoadOutcome::StoppedAtBadRecord: return kExitBadRecord;
        case LoadOutcome::Failed: return kExitFailed;
        case LoadOutcome::Complete:
        case LoadOutcome::Stopped: break;
    }
    return kExitComplete;
}

// The report of a file that could not be opened (the loader's, too).
int ReportOpenFailure(const CliOptions& options, const std::string& path, const std::string& failure) {
    if (!options.outputPath) {
        std::string text = path + "\r\n";
        text += MessageCatalogue(Msg::PleaseWait, options.languageIndex);
        text += "\r\n";
        ReportEntry count;
        AppendObjectCountLine(count, 0, options.languageIndex);
        text += count.view();
        if (!WriteStdout(text)) {
            PrintError("Stream write error");
            return kExitFailed;
        }
    }
    PrintError(failure);
    return kExitFailed;
}

}  // namespace

int RunReportCommand(const CliOptions& options) {
    const std::string path = InputPathFor(options.inputPath);
    CliHost host(options);
    std::unique_ptr<FileReader> file;
    // A pipe is kept in a file without a name, not in memory; the report
    // still names it as given.
    std::optional<ReopenableInput> input;
    try {
        input.emplace(path);
        file = std::make_unique<FileReader>(input->path());
    } catch (const Failure& failure) {
        return ReportOpenFailure(options, path, WithOpenReason(failure.what(), path));
    }
    const std::string& readPath = input->path();
    const std::optional<FileStamp> opened = StampOf(readPath);
    RunPlan plan;
    PassResult first;
    try {
        first = CountRecords(*file, host, plan);
    } catch (const std::bad_alloc&) {
        PrintError("Out of memory");
        return kExitFailed;
    }
    const std::string changed = "file " + path + " changed while it was read";
    if (StampOf(readPath) != opened) {
        PrintError(changed);
        return kExitFailed;
    }
    // A failed load has no report worth keeping: an earlier good one stays.
    if (options.outputPath && first.outcome == LoadOutcome::Failed) {
        PrintError(first.failure);
        return kExitFailed;
    }

    std::optional<FileReplacement> replacement;
    StandardOutputSink stdoutSink;
    if (options.outputPath) {
        replacement.emplace(*options.outputPath, 0666);
        if (replacement->status() == ReplaceResult::CannotCreate) {
            PrintError("Cannot create file " + *options.outputPath);
            return kExitFailed;
        }
    }
    ByteSink& sink = replacement ? static_cast<ByteSink&>(*replacement) : stdoutSink;
    BufferedLines out(sink);
    bool outputFailed = false;
    const PassResult second = WriteReport(*file, path, first, plan, host, options, out, sink, outputFailed);
    if (!out.flush() || outputFailed) {
        PrintError("Stream write error");
        return kExitFailed;
    }
    if (second != first || StampOf(readPath) != opened) {
        // Line 2 may be wrong: no report rather than a wrong one.
        PrintError(changed);
        return kExitFailed;
    }
    if (replacement) {
        switch (replacement->commit()) {
            case ReplaceResult::Done: break;
            case ReplaceResult::CannotCreate: PrintError("Cannot create file " + *options.outputPath); return kExitFailed;
            case ReplaceResult::WriteFailed: PrintError("Stream write error"); return kExitFailed;
        }
    }
    if (first.outcome == LoadOutcome::Failed) PrintError(first.failure);
    return StatusOf(first.outcome);
}

}  // namespace brantel
