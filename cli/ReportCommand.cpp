#include "cli/ReportCommand.h"

#include <sys/stat.h>

#include <cstdio>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <span>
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
#include "report/SplitWalk.h"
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
    bool formatFixed() override { return true; }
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

// The first walk, beside the formatting threads: it publishes runs as it
// finds them, and its result (line 2's count, how the load ends) is waited
// for only when the first byte is about to go out.
class FirstPass {
public:
    FirstPass(FileReader& file, const SectionOptions& sections)
        : sections_(sections), walk_(file, [this](FileReader& reader) { walk(reader); }) {}
    ~FirstPass() {
        runs_.abandon();
        walk_.join();
    }
    FirstPass(const FirstPass&) = delete;
    FirstPass& operator=(const FirstPass&) = delete;

    PublishedRuns& runs() noexcept { return runs_; }
    // Waits for the walk; nothing when it ran out of memory.
    const std::optional<PassResult>& result() {
        finished_.wait();
        return result_;
    }

private:
    void walk(FileReader& file) {
        try {
            // On one core a second walker would only take turns with the first.
            result_ = ResultOf(ReportThreads() > 1 ? CutRunsInTwo(file, runs_, sections_)
                                                   : RunCutter(runs_, sections_).walk(file));
        } catch (...) {
            result_.reset();  // only memory can run out here
        }
        done_.set_value();
    }

    SectionOptions sections_;
    PublishedRuns runs_;
    std::optional<PassResult> result_;
    std::promise<void> done_;
    std::shared_future<void> finished_ = done_.get_future().share();
    WalkBeside walk_;  // last: started once the rest is there
};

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

// Where the formatting threads' bytes and warnings go, in file order. The
// first of either waits for the first walk: line 2 counts its records, and
// a failed load written to a file, a file that changed or an output that
// cannot be created gets no report at all.
class ReportOutput final : public OrderedSink {
public:
    ReportOutput(const CliOptions& options, const std::string& path, const std::string& readPath,
                 std::optional<FileStamp> opened, FileReader& file, FirstPass& first, CliHost& host)
        : options_(options), path_(path), readPath_(readPath), opened_(std::move(opened)), file_(file),
          first_(first), host_(host) {}

    bool write(std::string_view bytes) override { return begun() && sink_->write(bytes); }
    bool writeGathered(std::span<const std::string_view> pieces) override {
        return begun() && sink_->writeGathered(pieces);
    }
    void warn(std::string_view message) override {
        if (begun()) host_.warn(message);
    }

    // Begins the report once; false when it was refused or its first lines
    // could not be written.
    bool begun() {
        if (!asked_) {
            asked_ = true;
            begun_ = begin();
        }
        return begun_;
    }
    // Why the report was refused, if it was.
    const std::optional<std::string>& refusal() const noexcept { return refusal_; }
    const PassResult& first() const noexcept { return first_.result().value(); }
    BufferedLines& lines() noexcept { return *lines_; }
    FileReplacement* replacement() noexcept { return replacement_ ? &*replacement_ : nullptr; }

    std::string changedText() const { return "file " + path_ + " changed while it was read"; }
    // Checked after the first walk and again at the end.
    bool unchanged() const { return StampOf(readPath_) == opened_; }

private:
    bool begin() {
        const std::optional<PassResult>& first = first_.result();
        if (!first) {
            refusal_ = "Out of memory";
            return false;
        }
        if (!unchanged()) {
            refusal_ = changedText();
            return false;
        }
        // A failed load has no report worth keeping: an earlier good one stays.
        if (options_.outputPath && first->outcome == LoadOutcome::Failed) {
            refusal_ = first->failure;
            return false;
        }
        if (options_.outputPath) {
            replacement_.emplace(*options_.outputPath, 0666);
            if (replacement_->status() == ReplaceResult::CannotCreate) {
                refusal_ = "Cannot create file " + *options_.outputPath;
                return false;
            }
            sink_ = &*replacement_;
        }
        lines_.emplace(*sink_);
        lines_->AddLine(path_);
        OwnedEntry size, count;
        AppendFileSizeLine(size, file_.size());
        lines_->AddLine(size.view());
        AppendObjectCountLine(count, first->records, options_.languageIndex);
        lines_->AddLine(count.view());
        return lines_->flush();
    }

    const CliOptions& options_;
    const std::string& path_;
    const std::string& readPath_;
    const std::optional<FileStamp> opened_;
    FileReader& file_;
    FirstPass& first_;
    CliHost& host_;
    StandardOutputSink stdout_;
    ByteSink* sink_ = &stdout_;
    std::optional<FileReplacement> replacement_;
    std::optional<BufferedLines> lines_;
    std::optional<std::string> refusal_;
    bool asked_ = false;
    bool begun_ = false;
};

// The records formatted on every core as the first walk finds them, then
// the summary. `outputFailed` tells of a write the threads saw fail.
PassResult WriteReport(FileReader& file, const std::string& path, FirstPass& first, ReportOutput& output,
                       const CliOptions& options, bool& outputFailed) {
    SurfaceValues values;
    const bool summary = SurfaceSummaryAsked(options.sections);
    const ReportFormat format{options.sections, options.languageIndex, options.decimalSeparator};
    const ParallelReportResult walked =
        FormatReportInParallel(file, first.runs(), format, summary ? &values : nullptr, output, ReportThreads());
    // A report without a byte from the threads (an empty file) begins here.
    outputFailed = walked.outputFailed || !output.begun();
    PassResult second = ResultOf(walked.walk);
    if (walked.failure) {
        second.outcome = LoadOutcome::Failed;
        second.failure = *walked.failure;
    }
    second.records = walked.records;
    if (second.outcome == LoadOutcome::Complete && summary && !outputFailed) {
        try {
            WriteSurfaceSummary(output.lines(), values, FileNameOf(path));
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
        OwnedEntry count;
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
    std::optional<FileStamp> opened = StampOf(readPath);
    FirstPass first(*file, options.sections);
    ReportOutput output(options, path, readPath, std::move(opened), *file, first, host);
    bool outputFailed = false;
    const PassResult second = WriteReport(*file, path, first, output, options, outputFailed);
    if (output.refusal()) {
        PrintError(*output.refusal());
        return kExitFailed;
    }
    if (!output.lines().flush() || outputFailed) {
        PrintError("Stream write error");
        return kExitFailed;
    }
    if (second != output.first() || !output.unchanged()) {
        // Line 2 may be wrong: no report rather than a wrong one.
        PrintError(output.changedText());
        return kExitFailed;
    }
    if (FileReplacement* replacement = output.replacement()) {
        switch (replacement->commit()) {
            case ReplaceResult::Done: break;
            case ReplaceResult::CannotCreate: PrintError("Cannot create file " + *options.outputPath); return kExitFailed;
            case ReplaceResult::WriteFailed: PrintError("Stream write error"); return kExitFailed;
        }
    }
    if (output.first().outcome == LoadOutcome::Failed) PrintError(output.first().failure);
    return StatusOf(output.first().outcome);
}

}  // namespace brantel
