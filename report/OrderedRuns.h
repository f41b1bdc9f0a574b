#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSink.h"

// Runs of records formatted on several threads, their bytes written in run
// order: the run whose turn it is writes as it goes, a few blocks at a time;
// any other parks its bytes in blocks, and a thread that finishes a run early
// leaves them parked and takes the next run. The blocks of all threads
// together are bounded.
namespace brantel {

// Where the bytes and warnings go, in run order; called by one thread at a
// time. A write that fails ends the formatting.
class OrderedSink : public ByteSink {
public:
    virtual void warn(std::string_view message) = 0;

protected:
    ~OrderedSink() = default;
};

// How a run ended, as its formatter saw it.
struct RunEnd {
    // The walk ends with this run (a bad record, a failure, the last run):
    // the runs after it are neither written nor finished.
    bool endsWalk = false;
    // Called in run order, once the run's bytes are out, by one thread at a
    // time; never for a run that is dropped.
    std::function<void()> atTurn;
};

class RunQueue;

// The bytes of the run one thread formats. Also a ByteSink, for a
// BufferedOutput laid over it.
class RunOutput final : public ByteSink {
public:
    // Small enough that a block is still in the cache when it is written out.
    static constexpr std::size_t kBlockBytes = std::size_t{128} << 10;
    // Blocks the run with the turn writes in one call: a reader of a pipe
    // is woken once for them, not for every block.
    static constexpr std::size_t kBlocksPerWrite = 4;

    explicit RunOutput(RunQueue& queue) noexcept : queue_(queue) {}

    // All of `bytes`; false once the output failed.
    bool write(std::string_view bytes) override;
    // At least `n` (at most kBlockBytes) contiguous writable bytes; pass the
    // end of what was written to commit().
    char* room(std::size_t n) {
        if (!block_ || kBlockBytes - fill_ < n) nextBlock();
        return block_.get() + fill_;
    }
    void commit(const char* end) noexcept { fill_ = static_cast<std::size_t>(end - block_.get()); }
    // Free bytes at room(0) without a new block.
    std::size_t space() const noexcept { return block_ ? kBlockBytes - fill_ : 0; }

    // Delivered in run order with the bytes.
    void warn(std::string_view message);
    // True once nothing of this run can be written: the output failed, or an
    // earlier run ended the walk.
    bool stopping() const noexcept;
    std::size_t run() const noexcept { return run_; }

private:
    friend class RunQueue;
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        unsigned filler = 0;  // the thread that filled it
    };

    void begin(std::size_t run) noexcept;
    void finish(RunEnd end);
    void nextBlock();
    void takeTurn();
    void writeOut(std::span<const std::string_view> pieces);
    // The held blocks, then `after`, in one call; the blocks are given back.
    void writeHeld(std::span<const std::string_view> after);

    RunQueue& queue_;
    unsigned thread_ = 0;  // numbered by the queue
    std::size_t run_ = 0;
    bool hasTurn_ = false;
    bool dropping_ = false;
    std::unique_ptr<char[]> block_;  // being filled
    std::size_t fill_ = 0;
    std::vector<Block> held_;  // filled before the turn came
    std::vector<std::string> warnings_;
};

// How many runs there are, perhaps known only as a first walk finds them.
class RunSource {
public:
    // Whether `run` exists; may wait until that is known.
    virtual bool has(std::size_t run) = 0;

protected:
    ~RunSource() = default;
};

// One per thread: formats a whole run into `out`.
class RunFormatter {
public:
    virtual ~RunFormatter() = default;
    virtual RunEnd formatRun(std::size_t run, RunOutput& out) = 0;
};

// Formats runs 0..runs-1 on one thread per formatter (the first on the
// calling thread; fewer if a thread cannot be started) and writes them to
// `sink` in order. Returns true when a write failed.
bool FormatRunsInOrder(std::size_t runs, std::span<const std::unique_ptr<RunFormatter>> formatters,
                       OrderedSink& sink);
// The same for runs that are found while they are formatted.
bool FormatRunsInOrder(RunSource& runs, std::span<const std::unique_ptr<RunFormatter>> formatters,
                       OrderedSink& sink);

// What the threads share; only FormatRunsInOrder makes one.
class RunQueue {
public:
    RunQueue(RunSource& runs, OrderedSink& sink, std::size_t maxBlocks) noexcept
        : runs_(runs), sink_(sink), maxBlocks_(maxBlocks) {}

    void work(RunFormatter& formatter);
    bool outputFailed() const noexcept { return outputFailed_.load(); }

private:
    friend class RunOutput;
    static constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);

    struct Parked {
        std::vector<RunOutput::Block> blocks;
        std::vector<std::string> warnings;
        RunEnd end;
    };

    // The bytes of runs that follow one another, on their way out in one
    // write, and what waits for them. A reader of a pipe is then woken once
    // for them all, and does not contend for the pipe with each next block.
    struct Batch {
        std::vector<std::string_view> pieces;
        std::vector<RunOutput::Block> blocks;         // given back once written
        std::vector<std::function<void()>> atTurns;  // called once written
        bool empty() const noexcept { return pieces.empty() && blocks.empty() && atTurns.empty(); }
        // Takes `from`'s blocks, to be written unless dropped, and given back.
        void take(std::vector<RunOutput::Block>& from, bool dropped) {
            for (RunOutput::Block& block : from) {
                if (!dropped && block.size != 0) pieces.emplace_back(block.bytes.get(), block.size);
                blocks.push_back(std::move(block));
            }
            from.clear();
        }
    };

    void noteEnded(std::size_t run) noexcept;
    bool drops(std::size_t run) const noexcept { return endedRun_ < run || outputFailed_.load(); }
    // A block for `run` on `thread`: a free one, the thread's own first, a
    // new one while the bound allows, or one beyond it once the run has the
    // turn. Waits otherwise.
    std::unique_ptr<char[]> takeBlock(std::size_t run, unsigned thread);
    void giveBack(std::vector<RunOutput::Block>& blocks);
    bool parkUnlessTurn(std::size_t run, Parked& parked);
    // Called by the turn's holder at the end of `run`, with the blocks it
    // holds and its last bytes (none when dropped): writes them and the
    // parked runs that follow, and moves the turn on.
    void passTurn(std::size_t run, std::vector<RunOutput::Block>& held, std::string_view tail, RunEnd end,
                  bool dropped);
    void addParked(std::size_t run, Parked& parked, Batch& batch);
    void flush(Batch& batch);
    // Marks the output failed and wakes the threads that wait for blocks.
    void noteFailed();

    RunSource& runs_;
    OrderedSink& sink_;
    const std::size_t maxBlocks_;

    std::atomic<std::size_t> nextRun_{0};
    std::atomic<bool> outputFailed_{false};
    // The earliest run known to end the walk: the runs after it stop early.
    std::atomic<std::size_t> firstEnded_{kNoRun};
    // The run whose bytes go out next; changed under the mutex.
    std::atomic<std::size_t> turn_{0};
    // The run whose end is the walk's; written by the turn's holder only.
    std::size_t endedRun_ = kNoRun;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::size_t, Parked> parked_;
    std::vector<RunOutput::Block> free_;
    std::atomic<unsigned> threads_{0};  // the working threads, numbered as they begin
    std::size_t blocks_ = 0;  // allocated, free or not
};

}  // namespace brantel
