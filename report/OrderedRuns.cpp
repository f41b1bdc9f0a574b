#include "report/OrderedRuns.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace brantel {
namespace {

// Parked and held blocks per formatting thread: the memory the threads may
// run ahead of the output with. Little is needed: a thread that runs further
// ahead only spends time on fresh pages and pushes the bytes still to be
// written out of the caches (1.5 MB for two threads wrote a million small
// records through a pipe 15 % faster than 16 MB did).
constexpr std::size_t kBlocksPerThread = 6;

}  // namespace

bool RunOutput::write(std::string_view bytes) {
    if (hasTurn_ && bytes.size() >= kBlockBytes / 2) {
        // Large pieces (a BufferedOutput's) go on without a copy.
        const std::string_view pieces[] = {{block_.get(), fill_}, bytes};  // fill_ is 0 without a block
        writeHeld(pieces);
        fill_ = 0;
        return !queue_.outputFailed();
    }
    while (!bytes.empty()) {
        if (space() == 0) nextBlock();
        const std::size_t n = std::min(bytes.size(), space());
        std::memcpy(block_.get() + fill_, bytes.data(), n);
        fill_ += n;
        bytes.remove_prefix(n);
    }
    return !queue_.outputFailed();
}

void RunOutput::warn(std::string_view message) {
    if (!hasTurn_) {
        warnings_.emplace_back(message);
    } else if (!dropping_) {
        // After the filled blocks before it, as when each went out at once.
        if (!held_.empty()) writeHeld({});
        queue_.sink_.warn(message);
    }
}

bool RunOutput::stopping() const noexcept {
    return queue_.outputFailed_.load(std::memory_order_relaxed) ||
           queue_.firstEnded_.load(std::memory_order_relaxed) < run_;
}

void RunOutput::begin(std::size_t run) noexcept {
    run_ = run;
    hasTurn_ = dropping_ = false;
    fill_ = 0;
}

void RunOutput::nextBlock() {
    if (block_) {
        // Bytes no one will write need no room kept.
        if (stopping()) {
            fill_ = 0;
            return;
        }
        if (!hasTurn_ && queue_.turn_.load(std::memory_order_acquire) == run_) takeTurn();
        held_.push_back({std::move(block_), fill_, thread_});
        fill_ = 0;
        if (hasTurn_ && held_.size() >= kBlocksPerWrite) writeHeld({});
    }
    block_ = queue_.takeBlock(run_, thread_);
    if (!hasTurn_ && queue_.turn_.load(std::memory_order_acquire) == run_) takeTurn();
}

void RunOutput::writeHeld(std::span<const std::string_view> after) {
    if (!dropping_) {
        std::vector<std::string_view> pieces;
        pieces.reserve(held_.size() + after.size());
        for (const Block& block : held_) pieces.emplace_back(block.bytes.get(), block.size);
        pieces.insert(pieces.end(), after.begin(), after.end());
        writeOut(pieces);
    }
    queue_.giveBack(held_);
}

void RunOutput::takeTurn() {
    hasTurn_ = true;
    dropping_ = queue_.drops(run_);
    for (const std::string& message : warnings_) {
        if (!dropping_) queue_.sink_.warn(message);
    }
    warnings_.clear();
    if (dropping_) queue_.giveBack(held_);
}

void RunOutput::writeOut(std::span<const std::string_view> pieces) {
    if (dropping_ || std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) { return piece.empty(); })) {
        return;
    }
    if (!queue_.sink_.writeGathered(pieces)) {
        dropping_ = true;
        queue_.noteFailed();
    }
}

void RunOutput::finish(RunEnd end) {
    if (end.endsWalk) queue_.noteEnded(run_);
    if (!hasTurn_) {
        RunQueue::Parked parked;
        parked.blocks = std::move(held_);
        held_.clear();
        if (block_) parked.blocks.push_back({std::move(block_), fill_, thread_});
        fill_ = 0;
        parked.warnings = std::move(warnings_);
        warnings_.clear();
        parked.end = std::move(end);
        if (queue_.parkUnlessTurn(run_, parked)) return;
        // The turn came meanwhile: out with it all here.
        held_ = std::move(parked.blocks);
        warnings_ = std::move(parked.warnings);
        end = std::move(parked.end);
        takeTurn();
    }
    const std::string_view tail{block_.get(), dropping_ ? 0 : fill_};
    fill_ = 0;
    hasTurn_ = false;
    queue_.passTurn(run_, held_, tail, std::move(end), dropping_);
}

void RunQueue::work(RunFormatter& formatter) {
    RunOutput out(*this);
    out.thread_ = threads_.fetch_add(1);
    for (;;) {
        const std::size_t run = nextRun_.fetch_add(1);
        if (outputFailed_.load() || firstEnded_.load() < run || !runs_.has(run)) return;
        out.begin(run);
        out.finish(formatter.formatRun(run, out));
    }
}

void RunQueue::noteEnded(std::size_t run) noexcept {
    std::size_t known = firstEnded_.load();
    while (run < known && !firstEnded_.compare_exchange_weak(known, run)) {
    }
    // A thread waiting for a block may now drop its bytes instead.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

std::unique_ptr<char[]> RunQueue::takeBlock(std::size_t run, unsigned thread) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return !free_.empty() || blocks_ < maxBlocks_ || turn_.load() == run || firstEnded_.load() < run ||
               outputFailed_.load();
    });
    if (!free_.empty()) {
        // A block this thread filled is still in its core's cache; another
        // core's would first have to be taken over line by line (a million
        // small records through a pipe spent a fifth more time formatting).
        const auto mine = std::find_if(free_.rbegin(), free_.rend(),
                                       [thread](const RunOutput::Block& block) { return block.filler == thread; });
        const auto taken = mine != free_.rend() ? std::prev(mine.base()) : std::prev(free_.end());
        std::unique_ptr<char[]> block = std::move(taken->bytes);
        free_.erase(taken);
        return block;
    }
    // Beyond the bound only for a run that writes as it goes or writes nothing: one block per thread.
    ++blocks_;
    lock.unlock();
    try {
        return std::make_unique_for_overwrite<char[]>(RunOutput::kBlockBytes);
    } catch (...) {
        lock.lock();
        --blocks_;
        throw;
    }
}

void RunQueue::giveBack(std::vector<RunOutput::Block>& blocks) {
    if (blocks.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (RunOutput::Block& block : blocks) free_.push_back(std::move(block));
    }
    blocks.clear();
    changed_.notify_all();
}

bool RunQueue::parkUnlessTurn(std::size_t run, Parked& parked) {
    std::lock_guard lock(mutex_);
    if (turn_.load() == run) return false;
    parked_.emplace(run, std::move(parked));
    return true;
}

void RunQueue::passTurn(std::size_t run, std::vector<RunOutput::Block>& held, std::string_view tail, RunEnd end,
                        bool dropped) {
    Batch batch;
    batch.take(held, dropped);
    if (!dropped) {
        if (!tail.empty()) batch.pieces.push_back(tail);
        if (end.endsWalk) endedRun_ = run;
        batch.atTurns.push_back(std::move(end.atTurn));
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto found = parked_.find(run + 1);
        if (found == parked_.end()) {
            if (batch.empty()) break;
            lock.unlock();
            flush(batch);
            lock.lock();
            continue;  // the next run may have been parked meanwhile
        }
        ++run;
        Parked parked = std::move(found->second);
        parked_.erase(found);
        lock.unlock();
        addParked(run, parked, batch);
        lock.lock();
    }
    turn_.store(run + 1, std::memory_order_release);
    lock.unlock();
    changed_.notify_all();
}

void RunQueue::addParked(std::size_t run, Parked& parked, Batch& batch) {
    if (!parked.warnings.empty() && !drops(run)) {
        flush(batch);  // the warnings come after the bytes before them
        if (!drops(run)) {
            for (const std::string& message : parked.warnings) sink_.warn(message);
        }
    }
    const bool dropped = drops(run);
    batch.take(parked.blocks, dropped);
    if (dropped) return;
    if (parked.end.endsWalk) endedRun_ = run;
    batch.atTurns.push_back(std::move(parked.end.atTurn));
}

void RunQueue::flush(Batch& batch) {
    if (!batch.pieces.empty() && !outputFailed_.load() && !sink_.writeGathered(batch.pieces)) noteFailed();
    batch.pieces.clear();
    giveBack(batch.blocks);
    // A run's turn is over once its bytes are out; a failed write drops it.
    if (!outputFailed_.load()) {
        for (const std::function<void()>& atTurn : batch.atTurns) {
            if (atTurn) atTurn();
        }
    }
    batch.atTurns.clear();
}

void RunQueue::noteFailed() {
    outputFailed_.store(true);
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

bool FormatRunsInOrder(std::size_t runs, std::span<const std::unique_ptr<RunFormatter>> formatters,
                       OrderedSink& sink) {
    struct Counted final : RunSource {
        explicit Counted(std::size_t runs) noexcept : count(runs) {}
        bool has(std::size_t run) override { return run < count; }
        std::size_t count;
    } counted(runs);
    return FormatRunsInOrder(counted, formatters, sink);
}

bool FormatRunsInOrder(RunSource& runs, std::span<const std::unique_ptr<RunFormatter>> formatters,
                       OrderedSink& sink) {
    RunQueue queue(runs, sink, kBlocksPerThread * std::max<std::size_t>(formatters.size(), 1));
    std::vector<std::jthread> started;
    for (std::size_t i = 1; i < formatters.size(); ++i) {
        try {
            started.emplace_back([&queue, formatter = formatters[i].get()] { queue.work(*formatter); });
        } catch (const std::system_error&) {
            break;  // the threads started share the runs among them
        }
    }
    if (!formatters.empty()) queue.work(*formatters.front());
    started.clear();  // joins
    return queue.outputFailed();
}

}  // namespace brantel
