#include "report/CollisionLoader.h"

#include <new>
#include <optional>

#include "format/CollisionDecoder.h"
#include "base/Failure.h"
#include "base/StableFile.h"
#include "report/ElementRun.h"
#include "report/ElementHelper.h"
#include "report/ParallelLoad.h"
#include "report/ParallelReport.h"
#include "format/FileReader.h"
#include "locale/MessageCatalogue.h"
#include "base/Paths.h"
#include "report/ReportBuilder.h"
#include "report/ReportEntry.h"
#include "report/ReportPreamble.h"

namespace brantel {
namespace {

constexpr std::string_view kStreamReadError = "Stream read error";

class ReportTextLines final : public ReportLines {
public:
    explicit ReportTextLines(ReportText& text) noexcept : text_(text) {}
    std::int64_t AddLine(std::string_view entry) override { return text_.AddLine(entry); }
    void AddLines(std::string_view lines, std::span<const std::uint32_t> lineEnds) override {
        text_.AppendLines(lines, lineEnds);
    }

private:
    ReportText& text_;
};

// The loaded file as it was, for the element runs the report keeps by reference.
class LeasedBytes final : public ElementBytes {
public:
    explicit LeasedBytes(std::shared_ptr<StableFile> file) noexcept : file_(std::move(file)) {}
    bool read(std::uint64_t offset, std::span<unsigned char> out) const noexcept override {
        return file_->read(offset, out);
    }

private:
    std::shared_ptr<StableFile> file_;
};

// Null when the file cannot be leased: its element lines are then kept as
// bytes. Else the load reads the file as leased too, so that a program that
// writes to it meanwhile changes neither what the load reads nor what the
// runs read again.
std::shared_ptr<const ElementBytes> LeaseElementBytes(FileReader& file) {
    if (file.descriptor() < 0) return nullptr;
    std::shared_ptr<StableFile> leased = StableFile::Lease(file.descriptor());
    // A file that changed between the open and the lease is left as it is read.
    if (!leased || leased->size() != file.size()) return nullptr;
    file.readThrough(leased);
    return std::make_shared<LeasedBytes>(std::move(leased));
}

class Load {
public:
    Load(Session& session, const std::string& currentFile, const std::string& recordsFile, LoadHost& host,
         const LoadThreading& threading)
        : session_(session), report_(session.report), currentFile_(currentFile), recordsFile_(recordsFile),
          host_(host), threading_(threading) {}

    LoadResult run();

private:
    // The steps between opening the file and the closing steps.
    void readFile(LoadResult& result, bool& batchBegun);
    void finishWalk(const WalkResult& walk, SurfaceValues& values, LoadResult& result);

    Session& session_;
    ReportText& report_;
    const std::string& currentFile_;
    const std::string& recordsFile_;
    LoadHost& host_;
    const LoadThreading& threading_;
    std::int32_t records_ = 0;
};

void Load::finishWalk(const WalkResult& walk, SurfaceValues& values, LoadResult& result) {
    const LoadResult ended = LoadResultOf(walk);
    // Not caught by the load: it fails through the same steps as any failure.
    if (ended.outcome == LoadOutcome::Failed) throw Failure(ended.failure);
    result.outcome = ended.outcome;
    if (ended.outcome != LoadOutcome::Complete) return;
    const SectionOptions options = host_.sectionOptions();
    if (SurfaceSummaryAsked(options)) {
        AppendSurfaceSummary(report_, values, FileNameOf(currentFile_));
    }
}

void Load::readFile(LoadResult& result, bool& batchBegun) {
    // Opened or not, the report the entries pointed into is gone.
    session_.objects.clear();
    FileReader file(recordsFile_);
    const bool large = file.size() >= threading_.fromBytes;
    const unsigned threads = threading_.threads;
    // Before the first pump, which may let a command write to the file, and
    // before any of it is read: the runs must read again what the load read.
    const std::shared_ptr<const ElementBytes> elementBytes =
        large && threads > 1 && threading_.keepElementRuns ? LeaseElementBytes(file) : nullptr;
    host_.progressStart(file.size());
    SurfaceValues values;
    host_.processEvents();

    report_.BeginBatch();
    batchBegun = true;
    report_.DeleteLine(1);
    {
        OwnedEntry size;
        AppendFileSizeLine(size, file.size());
        size.text("\r\n");
        report_.AddLine(size.view());
    }

    ReportTextLines lines(report_);
    ReportBuilder builder(lines, host_, &session_.objects, &values);
    // A report of many megabytes kept as bytes spends much of its time in the
    // kernel zeroing fresh pages: another core does that ahead of the walk.
    struct Warming {
        ReportText& report;
        ~Warming() { report.warmPagesAhead(false); }
    } warming{report_};
    report_.warmPagesAhead(large && !elementBytes);
    // Long sections' lines are formatted on two threads when the rest of the
    // file is walked here.
    std::optional<ElementHelper> helper;
    if (large && threads > 1) {
        helper.emplace();
        builder.shareElementsWith(&*helper);
    }
    bool builderCounts = true;  // else the threads' load keeps records_
    try {
        WalkResult walk;
        bool walked = false;
        std::uint64_t from = 0;
        if (large && threads > 1) {
            builderCounts = false;
            const ParallelLoadEnd end =
                LoadRecordsInParallel(file, report_, session_.objects, &values, host_, threads, records_,
                                      threading_.tuning, elementBytes);
            walked = end.walked;
            walk = end.walk;
            from = end.offset;
            builder.continueAfter(records_);
            builderCounts = true;
        }
        if (!walked) {
            WalkRules rules = ReportWalkRules();
            rules.recordsBefore = records_;
            file.seek(from);
            walk = DecodeRecords(file, builder, rules);
            records_ = builder.records();
        }
        finishWalk(walk, values, result);
    } catch (...) {
        // Whatever ended the load, the object lists describe the report.
        if (builderCounts) records_ = builder.records();
        session_.objects.FinishObjectIndex();
        throw;
    }
    // The report is complete: the pages warmed past its end go before the
    // order by name takes memory of its own.
    report_.warmPagesAhead(false);
    // A million names take a while to sort: the window keeps painting meanwhile.
    session_.objects.FinishObjectIndex([this] { host_.keepAlive(); });
}

LoadResult Load::run() {
    LoadResult result;
    report_.ClearText();
    session_.search.SearchText.clear();
    report_.AddLine(currentFile_);
    report_.AddLine(MessageCatalogue(Msg::PleaseWait, host_.languageIndex()));

    bool batchBegun = false;
    try {
        readFile(result, batchBegun);
    } catch (const Failure& failure) {
        result.outcome = LoadOutcome::Failed;
        result.failure = failure.what();
    } catch (const std::bad_alloc&) {
        result.outcome = LoadOutcome::Failed;
        result.failure = "Out of memory";
    }

    OwnedEntry count;
    AppendObjectCountLine(count, records_, host_.languageIndex());
    report_.ReplaceLine(2, count.view());
    if (batchBegun) report_.EndBatch();
    report_.SetSelectionStart(0);
    result.records = records_;
    return result;
}

}  // namespace

LoadResult LoadResultOf(const WalkResult& walk) {
    LoadResult result;
    switch (walk.end) {
        case WalkEnd::EndOfData: break;
        case WalkEnd::ShortHeader:
        case WalkEnd::BadTag: result.outcome = LoadOutcome::StoppedAtBadRecord; break;
        case WalkEnd::Stopped: result.outcome = LoadOutcome::Stopped; break;
        case WalkEnd::UnreadableField:
            result.outcome = LoadOutcome::Failed;
            result.failure = std::string(kStreamReadError);
            break;
        case WalkEnd::HeaderInvalidFloat:
            result.outcome = LoadOutcome::Failed;
            result.failure = "Invalid floating point operation";
            break;
    }
    return result;
}

WalkRules ReportWalkRules() {
    WalkRules rules;
    rules.headerSignallingNaNEndsWalk = true;
    return rules;
}

LoadResult LoadCollisionFile(Session& session, const std::string& currentFile, LoadHost& host) {
    return LoadCollisionFile(session, currentFile, currentFile, host);
}

LoadResult LoadCollisionFile(Session& session, const std::string& currentFile, const std::string& recordsFile,
                             LoadHost& host, const LoadThreading& threading) {
    session.loading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{session.loading};
    return Load(session, currentFile, recordsFile, host, threading).run();
}

}  // namespace brantel
