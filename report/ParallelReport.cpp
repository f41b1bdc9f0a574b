#include "report/ParallelReport.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "report/CollisionLoader.h"
#include "base/Failure.h"
#include "format/FileReader.h"
#include "report/ObjectIndex.h"
#include "report/ReportBuilder.h"
#include "report/ReportEntry.h"

namespace brantel {
namespace {

// The most threads worth their memory: each holds a reader and a block or two.
constexpr unsigned kMaxThreads = 8;

// What the runs of one report share.
struct Shared {
    PublishedRuns& runs;
    const ReportFormat& format;
    SurfaceValues* values;
    ParallelReportResult result;  // of the run that ended the walk, set at its turn
};

// Formats one run after another with a ReportBuilder of its own.
class RunWorker final : public RunFormatter, public ReportLines, public LoadHost {
public:
    RunWorker(Shared& shared, FileReader& file) : shared_(shared), file_(file) {}

    RunEnd formatRun(std::size_t run, RunOutput& out) override {
        // Known: the queue hands out only runs that exist.
        const PlannedRun plan = shared_.runs.wait(run).value_or(PlannedRun{});
        out_ = &out;
        putArea() = {};
        recordsBefore_ = plan.recordsBefore;
        limit_ = plan.limit;

        auto values = std::make_shared<SurfaceValues>();
        ReportBuilder builder(*this, *this, nullptr, shared_.values ? values.get() : nullptr);
        builder.continueAfter(plan.recordsBefore);
        builder_ = &builder;
        ParallelReportResult end;
        file_.seekRange(plan.offset, plan.end(file_.size()));
        WalkRules rules = ReportWalkRules();
        rules.recordsBefore = plan.recordsBefore;
        try {
            end.walk = DecodeRecords(file_, builder, rules);
        } catch (const Failure& failure) {
            end.failure = failure.what();
        } catch (const std::bad_alloc&) {
            end.failure = "Out of memory";
        }
        takeBackPut();  // the lines before a failure stand
        end.records = builder.records();
        builder_ = nullptr;
        out_ = nullptr;
        // A run ends the walk when it did not stop at its last record: a bad
        // record, a failure, or a file that changed since the first walk.
        const bool ends = plan.limit == 0 || end.failure || end.walk.end != WalkEnd::Stopped ||
                          end.records - plan.recordsBefore != plan.limit;
        Shared& shared = shared_;
        return {ends, [&shared, ends, values = std::move(values), end = std::move(end)]() mutable {
                    if (shared.values) {
                        for (const std::uint32_t value : values->values()) AddSurfaceValue(*shared.values, value);
                    }
                    if (ends) shared.result = std::move(end);
                }};
    }

    // ReportLines
    std::int64_t AddLine(std::string_view entry) override {
        takeBackPut();
        if (out_->space() >= entry.size() + 2) {
            char* at = out_->room(0);
            if (at != entry.data()) std::memmove(at, entry.data(), entry.size());
            at[entry.size()] = '\r';
            at[entry.size() + 1] = '\n';
            out_->commit(at + entry.size() + 2);
        } else {
            out_->write(entry);
            out_->write("\r\n");
        }
        return 0;
    }
    // The run's block, as a put area from here to its end.
    char* EntryRoom() override {
        takeBackPut();
        char* const at = out_->room(kEntryCapacity + 2);
        putArea() = {at, at + out_->space()};
        return at;
    }

    // LoadHost
    SectionOptions sectionOptions() override { return shared_.format.sections; }
    int languageIndex() override { return shared_.format.languageIndex; }
    char decimalSeparator() override { return shared_.format.decimalSeparator; }
    bool formatFixed() override { return true; }
    void progressStart(std::uint64_t) override {}
    void progressPosition(std::uint64_t) override {}
    void processEvents() override {}
    void warn(std::string_view message) override {
        takeBackPut();
        out_->warn(message);
    }
    bool stopRequested() override {
        return out_->stopping() || (limit_ != 0 && builder_->records() - recordsBefore_ >= limit_);
    }

private:
    // The entries ended in the put area join the run's bytes.
    void takeBackPut() noexcept {
        PutArea& put = putArea();
        if (put.next) out_->commit(put.next);
        put = {};
    }

    Shared& shared_;
    FileReader& file_;
    RunOutput* out_ = nullptr;
    std::int32_t recordsBefore_ = 0;
    std::int32_t limit_ = 0;  // records in the run; 0: to the end
    const ReportBuilder* builder_ = nullptr;
};

}  // namespace

unsigned ReportThreads() noexcept {
    // The cores this process may run on (taskset, a cpuset), not all the
    // machine has: threads beyond them only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int usable = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    const unsigned cores = usable > 0 ? static_cast<unsigned>(usable) : std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMaxThreads);
}

ParallelReportResult FormatReportInParallel(FileReader& file, PublishedRuns& runs, const ReportFormat& format,
                                            SurfaceValues* values, OrderedSink& sink, unsigned threads) {
    threads = std::clamp(threads, 1u, kMaxThreads);
    // Workers and their closures hold references to this, so it must outlive them all.
    Shared shared{runs, format, values, {}};

    // Readers first: a descriptor that cannot be duplicated means fewer threads.
    std::vector<std::unique_ptr<FileReader>> readers;
    // Starts at 1 because the caller's own reader serves the first worker: four threads need three
    // twins.
    for (unsigned i = 1; i < threads; ++i) {
        try {
            readers.push_back(std::make_unique<FileReader>(FileReader::Twin{}, file));
        } catch (const Failure&) {
            break;
        }
    }
    std::vector<std::unique_ptr<RunFormatter>> workers;
    workers.push_back(std::make_unique<RunWorker>(shared, file));
    for (const auto& reader : readers) workers.push_back(std::make_unique<RunWorker>(shared, *reader));
    const bool outputFailed = FormatRunsInOrder(runs, workers, sink);

    ParallelReportResult result = std::move(shared.result);
    result.outputFailed = outputFailed;
    return result;
}

void PublishedRuns::publish(const PlannedRun& run) {
    {
        std::lock_guard lock(mutex_);
        runs_.push_back(run);
    }
    // Waiters may be after different runs, so all are woken to test their own condition.
    changed_.notify_all();
}

void PublishedRuns::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void PublishedRuns::abandon() {
    {
        std::lock_guard lock(mutex_);
        // Readers need no lock for the flag, but it is set under the mutex: otherwise a waiter
        // could test it, miss the notification and sleep on.
        abandoned_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
}

std::optional<PlannedRun> PublishedRuns::wait(std::size_t run) {
    std::unique_lock lock(mutex_);
    // Closing does not withdraw runs: after three are published and closed, wait(2) still returns
    // one and wait(3) returns nothing. Abandoning overrides both.
    changed_.wait(lock, [&] { return abandoned() || run < runs_.size() || closed_; });
    if (abandoned() || run >= runs_.size()) return std::nullopt;
    return runs_[run];
}

WalkResult RunCutter::walk(FileReader& file) {
    // However the walk ends, the last run goes on to its end and no thread
    // waits for runs that will not come.
    struct Close {
        RunCutter& cutter;
        ~Close() {
            // Published before closing, or a thread waiting for the last run could see the list
            // closed and give up on it.
            if (!cutter.runs_.abandoned()) cutter.runs_.publish(cutter.cuts_.last());
            cutter.runs_.close();
        }
    } close{*this};
    file.seek(0);
    return DecodeRecords(file, *this, RunWalkRules(sections_));
}

WalkRules RunWalkRules(const SectionOptions& sections) {
    WalkRules rules = ReportWalkRules();
    rules.startsOnly.emplace();
    for (const Section section : kSectionsInFileOrder) {
        (*rules.startsOnly)[SectionNumber(section)] = SectionShown(sections, section);
    }
    return rules;
}

void RunCutter::recordStart(const RecordStart& record) {
    // With runs of 262144 bytes and records at 0, 100000 and 270000, the third record publishes a
    // run of two records whose next offset is 270000.
    if (const std::optional<PlannedRun> done = cuts_.cutBefore(record)) runs_.publish(*done);
}

WalkBeside::WalkBeside(FileReader& file, std::function<void(FileReader&)> walk) {
    try {
        reader_ = std::make_unique<FileReader>(FileReader::Twin{}, file);
        // The thread uses the reader this object owns, so the destructor has to join before the
        // members go.
        thread_ = std::thread([this, walk] { walk(*reader_); });
        return;
    } catch (const Failure&) {
    } catch (const std::system_error&) {
    }
    // The walk finishes before the constructor returns, and join() then finds no thread to wait
    // for.
    walk(file);
}

WalkBeside::~WalkBeside() { join(); }

}  // namespace brantel
