#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "format/CollisionDecoder.h"
#include "report/LoadHost.h"
#include "report/OrderedRuns.h"

// The report formatted on several threads: a first walk cuts the records
// into runs, each run is formatted by whichever thread is free, and the
// bytes go out in file order. The output is byte for byte what one walk
// through a ReportBuilder writes.
namespace brantel {

class FileReader;
class SurfaceValues;

// Where a run of records begins, as a first walk over the file found it.
struct RecordRun {
    std::uint64_t offset = 0;        // of the first record's tag
    std::int32_t recordsBefore = 0;  // records in the runs before
};

// Cuts the records a walk meets into runs of about `runBytes` of file each.
class RunPlan {
public:
    // A few hundred kilobytes of file: many runs to share out, each worth
    // more than the hand-over between threads.
    static constexpr std::uint64_t kRunBytes = 256 * 1024;

    explicit RunPlan(std::uint64_t runBytes = kRunBytes) noexcept : runBytes_(runBytes) {}
    void recordStart(const RecordStart& record) {
        if (runs_.empty() || record.offset - runs_.back().offset >= runBytes_) {
            runs_.push_back({record.offset, record.index - 1});
        }
    }
    const std::vector<RecordRun>& runs() const noexcept { return runs_; }

private:
    std::uint64_t runBytes_;
    std::vector<RecordRun> runs_;
};

// A run as a first walk cut it, published as soon as the next one's start
// (or the walk's end) is known.
struct PlannedRun {
    std::uint64_t offset = 0;        // of its first record
    std::int32_t recordsBefore = 0;  // records in the runs before
    std::int32_t limit = 0;          // its records; 0: on to the end of the walk
    std::uint64_t nextOffset = 0;    // where the run after it begins

    // Where its records end: the next run's start, or the file's end.
    std::uint64_t end(std::uint64_t fileSize) const noexcept { return limit != 0 ? nextOffset : fileSize; }
};

// The runs a first walk has found so far, for threads that format them while
// it goes on.
class PublishedRuns final : public RunSource {
public:
    void publish(const PlannedRun& run);
    // No more runs will come.
    void close();
    // Wakes every waiter; nothing more is handed out.
    void abandon();
    bool abandoned() const noexcept { return abandoned_.load(std::memory_order_relaxed); }

    // Run i once it is known; nothing when the walk ended before it or the
    // runs were abandoned.
    std::optional<PlannedRun> wait(std::size_t run);
    bool has(std::size_t run) override { return wait(run).has_value(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PlannedRun> runs_;
    bool closed_ = false;
    std::atomic<bool> abandoned_{false};
};

// Where a first walk cuts its records into runs of about `runBytes` of file.
class RunCuts {
public:
    // The first run begins at `firstOffset`, a record's start.
    explicit RunCuts(std::uint64_t runBytes, std::uint64_t firstOffset = 0) noexcept
        : runBytes_(runBytes), open_{firstOffset, 0, 0, 0} {}
    // The run that ends before `record`, when `record` begins the next one.
    std::optional<PlannedRun> cutBefore(const RecordStart& record) noexcept {
        const std::int32_t before = record.index - 1;
        if (before <= open_.recordsBefore || record.offset - open_.offset < runBytes_) return std::nullopt;
        PlannedRun done = open_;
        done.limit = before - open_.recordsBefore;
        done.nextOffset = record.offset;
        open_ = PlannedRun{record.offset, before, 0, 0};
        return done;
    }
    // The run still open: on to the end of the walk.
    const PlannedRun& last() const noexcept { return open_; }

private:
    std::uint64_t runBytes_;
    PlannedRun open_;  // from the first record until cut
};

// The rules of a first walk: the report's, moving past the sections the
// report shows as it would and delivering nothing.
WalkRules RunWalkRules(const SectionOptions& sections);

// A first walk on a thread of its own, with a twin of the reader, beside the
// work that takes its runs; here and now, before that work, when no twin or
// thread can be had. The owner ends the walk before it joins.
class WalkBeside {
public:
    WalkBeside(FileReader& file, std::function<void(FileReader&)> walk);
    ~WalkBeside();
    WalkBeside(const WalkBeside&) = delete;
    WalkBeside& operator=(const WalkBeside&) = delete;
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::unique_ptr<FileReader> reader_;
    std::thread thread_;
};

// The first walk: cuts the records into runs of about `runBytes` of file
// each, with the report's walk rules and choice of shown sections.
class RunCutter final : public RecordConsumer {
public:
    RunCutter(PublishedRuns& runs, const SectionOptions& sections, std::uint64_t runBytes = RunPlan::kRunBytes)
        : runs_(runs), sections_(sections), cuts_(runBytes) {}

    // Walks `file` from its start. The last run goes on to the end of the
    // walk; the runs are closed however the walk ends (a throw included).
    WalkResult walk(FileReader& file);

    // The walk asks nothing else: it moves by the shown sections itself.
    void recordStart(const RecordStart& record) override;
    bool stopRequested() override { return runs_.abandoned(); }

private:
    PublishedRuns& runs_;
    SectionOptions sections_;
    RunCuts cuts_;
};

struct ParallelReportResult {
    WalkResult walk;                     // how the walk over all runs ended
    std::int32_t records = 0;            // records formatted, as one walk would count them
    std::optional<std::string> failure;  // what a run threw (a header it cannot print, no memory)
    bool outputFailed = false;
};

// Threads worth starting on this machine, at least 1.
unsigned ReportThreads() noexcept;

// Formats the records of `file` run by run, as the runs are published, with
// the report's walk rules. `values`, when given, gathers the surface values
// in order of first appearance.
ParallelReportResult FormatReportInParallel(FileReader& file, PublishedRuns& runs, const ReportFormat& format,
                                            SurfaceValues* values, OrderedSink& sink, unsigned threads);

}  // namespace brantel
