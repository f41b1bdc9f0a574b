#include "report/ParallelReport.h"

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

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kNoRun = std::numeric_limits<std::size_t>::max();
// The most threads worth their memory: each holds a reader and a few blocks.
constexpr unsigned kMaxThreads = 8;
// Blocks all threads together may hold while waiting for their turn.
constexpr std::size_t kHeldBlocksInAll = 16;

// What the threads share. The turn is the run whose bytes go out next; it
// moves on only when that run is finished, so runs are written in order.
struct Shared {
    Shared(std::span<const RecordRun> r, const ReportFormat& f, SurfaceValues* v, OrderedSink& s,
           std::size_t held) noexcept
        : runs(r), format(f), values(v), sink(s), heldBlocks(held) {}

    std::span<const RecordRun> runs;
    const ReportFormat& format;
    SurfaceValues* values;
    OrderedSink& sink;
    const std::size_t heldBlocks;

    std::atomic<std::size_t> nextRun{0};
    std::atomic<bool> outputFailed{false};
    // The earliest run known to end the walk: the runs after it stop early.
    std::atomic<std::size_t> firstEnded{kNoRun};

    std::mutex mutex;
    std::condition_variable turnChanged;
    std::atomic<std::size_t> turn{0};  // changed under the mutex
    std::size_t endedRun = kNoRun;     // the run whose end is the walk's; at its turn
    ParallelReportResult result;

    void noteEnded(std::size_t run) noexcept {
        std::size_t known = firstEnded.load();
        while (run < known && !firstEnded.compare_exchange_weak(known, run)) {
        }
    }
};

// Formats one run after another into blocks of its own. A run whose turn it
// is writes its blocks as they fill; the others keep theirs until the turn
// comes, and wait for it once they hold their share of blocks.
class RunWorker final : public ReportLines, public LoadHost {
public:
    RunWorker(Shared& shared, FileReader& file) : shared_(shared), file_(file) {}

    void work() {
        for (;;) {
            const std::size_t run = shared_.nextRun.fetch_add(1);
            if (run >= shared_.runs.size() || shared_.outputFailed.load() || shared_.firstEnded.load() < run) return;
            formatRun(run);
        }
    }

    // ReportLines
    std::int64_t AddLine(std::string_view entry) override {
        if (kBlockBytes - fill_ >= entry.size() + 2) {
            char* out = current() + fill_;
            if (out != entry.data()) std::memmove(out, entry.data(), entry.size());
            out[entry.size()] = '\r';
            out[entry.size() + 1] = '\n';
            fill_ += entry.size() + 2;
        } else {
            append(entry);
            append("\r\n");
        }
        return 0;
    }
    char* EntryRoom() override {
        if (kBlockBytes - fill_ < kEntryCapacity + 2) nextBlock();
        return current() + fill_;
    }

    // LoadHost
    SectionOptions sectionOptions() override { return shared_.format.sections; }
    int languageIndex() override { return shared_.format.languageIndex; }
    char decimalSeparator() override { return shared_.format.decimalSeparator; }
    void progressStart(std::uint64_t) override {}
    void progressPosition(std::uint64_t) override {}
    void processEvents() override {}
    void warn(std::string_view message) override {
        if (!hasTurn_) {
            warnings_.emplace_back(message);
        } else if (!dropping_) {
            shared_.sink.warn(message);
        }
    }
    bool stopRequested() override {
        return shared_.outputFailed.load(std::memory_order_relaxed) ||
               shared_.firstEnded.load(std::memory_order_relaxed) < run_ ||
               (limit_ != 0 && builder_->records() - recordsBefore_ >= limit_);
    }

private:
    char* current() {
        if (blocks_.size() <= held_) blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
        return blocks_[held_].get();
    }

    void append(std::string_view bytes) {
        while (!bytes.empty()) {
            if (fill_ == kBlockBytes) nextBlock();
            const std::size_t n = std::min(bytes.size(), kBlockBytes - fill_);
            std::memcpy(current() + fill_, bytes.data(), n);
            fill_ += n;
            bytes.remove_prefix(n);
        }
    }

    void nextBlock() {
        if (!hasTurn_ && shared_.turn.load(std::memory_order_acquire) == run_) takeTurn();
        if (hasTurn_) {
            writeHeld();
            return;
        }
        sizes_.push_back(fill_);
        ++held_;
        fill_ = 0;
        if (held_ < shared_.heldBlocks) return;
        waitForTurn();
        writeHeld();
    }

    void waitForTurn() {
        if (hasTurn_) return;
        {
            std::unique_lock lock(shared_.mutex);
            shared_.turnChanged.wait(lock, [this] { return shared_.turn.load() == run_; });
        }
        takeTurn();
    }

    void takeTurn() {
        hasTurn_ = true;
        // After the run that ended the walk, or once the output failed, nothing more goes out.
        dropping_ = shared_.endedRun < run_ || shared_.outputFailed.load();
        for (const std::string& message : warnings_) {
            if (!dropping_) shared_.sink.warn(message);
        }
        warnings_.clear();
    }

    // Hands on the blocks held and the one being filled.
    void writeHeld() {
        sizes_.push_back(fill_);
        for (std::size_t i = 0; i < sizes_.size(); ++i) {
            if (dropping_ || sizes_[i] == 0) continue;
            if (!shared_.sink.write({blocks_[i].get(), sizes_[i]})) {
                shared_.outputFailed.store(true);
                dropping_ = true;
            }
        }
        sizes_.clear();
        held_ = 0;
        fill_ = 0;
    }

    void formatRun(std::size_t run) {
        const RecordRun& start = shared_.runs[run];
        const bool last = run + 1 == shared_.runs.size();
        run_ = run;
        recordsBefore_ = start.recordsBefore;
        limit_ = last ? 0 : shared_.runs[run + 1].recordsBefore - start.recordsBefore;
        hasTurn_ = dropping_ = false;

        SurfaceValues values;
        ReportBuilder builder(*this, *this, nullptr, shared_.values ? &values : nullptr);
        builder.continueAfter(start.recordsBefore);
        builder_ = &builder;
        ParallelReportResult end;
        file_.seek(start.offset);
        try {
            end.walk = DecodeRecords(file_, builder, ReportWalkRules());
        } catch (const Failure& failure) {
            end.failure = failure.what();
        } catch (const std::bad_alloc&) {
            end.failure = "Out of memory";
        }
        end.records = builder.records();
        builder_ = nullptr;
        // A run ends the walk when it did not stop at its last record: a bad
        // record, a failure, or a file that changed since the first walk.
        const bool ends = last || end.failure || end.walk.end != WalkEnd::Stopped ||
                          end.records - start.recordsBefore != limit_;
        if (ends) shared_.noteEnded(run);

        waitForTurn();
        writeHeld();
        std::lock_guard lock(shared_.mutex);
        if (!dropping_) {
            if (shared_.values) {
                for (const std::uint32_t value : values.values()) AddSurfaceValue(*shared_.values, value);
            }
            if (ends) {
                shared_.endedRun = run;
                shared_.result = std::move(end);
            }
        }
        shared_.turn.store(run + 1, std::memory_order_release);
        shared_.turnChanged.notify_all();
    }

    Shared& shared_;
    FileReader& file_;
    std::vector<std::unique_ptr<char[]>> blocks_;  // reused from run to run
    std::vector<std::size_t> sizes_;               // of the blocks before held_
    std::size_t held_ = 0;                         // the block being filled
    std::size_t fill_ = 0;
    std::vector<std::string> warnings_;  // kept until the run's turn
    std::size_t run_ = 0;
    std::int32_t recordsBefore_ = 0;
    std::int32_t limit_ = 0;  // records in the run; 0: to the end
    const ReportBuilder* builder_ = nullptr;
    bool hasTurn_ = false;
    bool dropping_ = false;
};

}  // namespace

unsigned ReportThreads() noexcept {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMaxThreads);
}

ParallelReportResult FormatReportInParallel(FileReader& file, std::span<const RecordRun> runs,
                                            const ReportFormat& format, SurfaceValues* values, OrderedSink& sink,
                                            unsigned threads) {
    const RecordRun fromStart[] = {RecordRun{}};
    if (runs.empty()) runs = fromStart;
    threads = static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, std::min<std::size_t>(runs.size(), kMaxThreads)));
    Shared shared(runs, format, values, sink, std::max<std::size_t>(2, kHeldBlocksInAll / threads));

    // Readers first: a descriptor that cannot be duplicated means fewer threads.
    std::vector<std::unique_ptr<FileReader>> readers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            readers.push_back(std::make_unique<FileReader>(FileReader::Twin{}, file));
        } catch (const Failure&) {
            break;
        }
    }
    std::vector<std::unique_ptr<RunWorker>> workers;
    workers.push_back(std::make_unique<RunWorker>(shared, file));
    for (const auto& reader : readers) workers.push_back(std::make_unique<RunWorker>(shared, *reader));
    std::vector<std::jthread> started;
    for (std::size_t i = 1; i < workers.size(); ++i) {
        try {
            started.emplace_back([worker = workers[i].get()] { worker->work(); });
        } catch (const std::system_error&) {
            break;  // the threads started share the runs among them
        }
    }
    workers.front()->work();
    started.clear();  // joins

    ParallelReportResult result = std::move(shared.result);
    result.outputFailed = shared.outputFailed.load();
    return result;
}

}  // namespace brantel
