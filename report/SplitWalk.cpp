#include "report/SplitWalk.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Failure.h"
#include "format/FileReader.h"

namespace brantel {
namespace {

// How far past the middle a record start is looked for.
constexpr std::uint64_t kScanBytes = std::uint64_t{1} << 20;
// Records that must follow a found start cleanly before the second walker
// trusts it: the tag inside a name or a float seldom has even one behind it.
constexpr std::int32_t kChainRecords = 16;
// No start found.
constexpr std::uint64_t kNoStart = std::numeric_limits<std::uint64_t>::max();

// The back half, as the second walker found it.
struct BackHalf {
    std::uint64_t start = kNoStart;  // the record it begins at; set before `looked`
    std::atomic<bool> looked{false};
    std::atomic<bool> stop{false};                // the first walk went past the start, or ended
    std::vector<PlannedRun> runs;                 // records counted from the start on
    WalkResult walk;
    bool walked = false;  // runs and walk are complete; read after the join
};

// Counts records, stopping after `limit`.
class ChainCounter final : public RecordConsumer {
public:
    explicit ChainCounter(std::int32_t limit) noexcept : limit_(limit) {}
    void recordStart(const RecordStart&) override { ++seen_; }
    bool stopRequested() override { return seen_ >= limit_; }

private:
    std::int32_t limit_;
    std::int32_t seen_ = 0;
};

// Whether records follow one another cleanly from `at`: kChainRecords of
// them, or fewer that end exactly at the file's end.
bool StartsAChain(FileReader& probe, std::uint64_t at, const WalkRules& rules) {
    probe.seek(at);
    ChainCounter counter(kChainRecords);
    const WalkResult walk = DecodeRecords(probe, counter, rules);
    return walk.end == WalkEnd::Stopped || (walk.end == WalkEnd::EndOfData && walk.endOffset == probe.size());
}

// The first tag at or after `from`, within kScanBytes, that a chain of
// records follows.
std::optional<std::uint64_t> FindRecordStart(FileReader& scan, FileReader& probe, std::uint64_t from,
                                             const WalkRules& rules, const std::atomic<bool>& stop) {
    const std::uint64_t end = std::min(scan.size(), from + kScanBytes);
    const std::size_t tag = kRecordTag.size();
    std::uint64_t position = from;
    while (position < end && end - position >= kHeaderSize && !stop.load(std::memory_order_relaxed)) {
        scan.seekRange(position, end);
        const std::span<const unsigned char> bytes = scan.readUnits(1, end - position);
        if (bytes.size() < tag) return std::nullopt;
        for (std::size_t i = 0; i + tag <= bytes.size(); ++i) {
            if (bytes[i] == static_cast<unsigned char>(kRecordTag[0]) && HasRecordTag(bytes.data() + i) &&
                StartsAChain(probe, position + i, rules)) {
                return position + i;
            }
        }
        position += bytes.size() - (tag - 1);  // a tag across the end is found in the next bytes
    }
    return std::nullopt;
}

// The second walker's consumer: cuts the back half into runs, kept until the
// first walk reaches it.
class BackCutter final : public RecordConsumer {
public:
    BackCutter(BackHalf& half, const PublishedRuns& runs, std::uint64_t runBytes, std::uint64_t start) noexcept
        : half_(half), runs_(runs), cuts_(runBytes, start) {}
    void recordStart(const RecordStart& record) override {
        if (const std::optional<PlannedRun> done = cuts_.cutBefore(record)) half_.runs.push_back(*done);
    }
    bool stopRequested() override { return half_.stop.load(std::memory_order_relaxed) || runs_.abandoned(); }
    const PlannedRun& last() const noexcept { return cuts_.last(); }

private:
    BackHalf& half_;
    const PublishedRuns& runs_;
    RunCuts cuts_;
};

void WalkBackHalf(BackHalf& half, FileReader& scan, FileReader& walker, const PublishedRuns& runs,
                  const WalkRules& rules, std::uint64_t runBytes) noexcept {
    std::optional<std::uint64_t> start;
    try {
        start = FindRecordStart(scan, walker, scan.size() / 2, rules, half.stop);
    } catch (...) {
        // A read that failed or memory that ran out: no split.
    }
    if (start) half.start = *start;
    half.looked.store(true, std::memory_order_release);
    half.looked.notify_one();
    if (!start) return;
    try {
        BackCutter cutter(half, runs, runBytes, *start);
        walker.seek(*start);
        half.walk = DecodeRecords(walker, cutter, rules);
        half.runs.push_back(cutter.last());
        half.walked = true;
    } catch (...) {
        // A read that failed or memory that ran out: the first walk goes on
        // past the start itself, and meets the same trouble there if it is real.
    }
}

// The first walker's consumer: publishes runs as RunCutter does, and stops
// on the record the second walker starts at.
class FrontCutter final : public RecordConsumer {
public:
    FrontCutter(BackHalf& half, PublishedRuns& runs, std::uint64_t runBytes) noexcept
        : half_(half), runs_(runs), cuts_(runBytes), start_(half.start) {}
    void recordStart(const RecordStart& record) override {
        if (watching_) {
            if (record.offset == start_) {
                reached_ = true;  // the back half's first record: not cut here
                return;
            }
            if (record.offset > start_) {
                watching_ = false;  // the start lay inside a record: on alone
                half_.stop.store(true, std::memory_order_relaxed);
            }
        }
        if (const std::optional<PlannedRun> done = cuts_.cutBefore(record)) runs_.publish(*done);
    }
    bool stopRequested() override { return reached_ || runs_.abandoned(); }

    bool reached() const noexcept { return reached_; }
    void goOnAlone() noexcept { watching_ = reached_ = false; }
    const PlannedRun& last() const noexcept { return cuts_.last(); }

private:
    BackHalf& half_;
    PublishedRuns& runs_;
    RunCuts cuts_;
    std::uint64_t start_;
    bool watching_ = true;
    bool reached_ = false;
};

}  // namespace

WalkResult CutRunsInTwo(FileReader& file, PublishedRuns& runs, const SectionOptions& sections,
                        const SplitWalkTuning& tuning) {
    if (file.size() < tuning.minBytes || file.size() < 2 * kHeaderSize) {
        return RunCutter(runs, sections, tuning.runBytes).walk(file);
    }
    std::unique_ptr<FileReader> scan;
    std::unique_ptr<FileReader> walker;
    try {
        scan = std::make_unique<FileReader>(FileReader::Twin{}, file);
        walker = std::make_unique<FileReader>(FileReader::Twin{}, file);
    } catch (const Failure&) {
        return RunCutter(runs, sections, tuning.runBytes).walk(file);
    }
    const WalkRules rules = RunWalkRules(sections);
    BackHalf half;
    std::thread back;
    try {
        back = std::thread([&] { WalkBackHalf(half, *scan, *walker, runs, rules, tuning.runBytes); });
    } catch (const std::system_error&) {
        return RunCutter(runs, sections, tuning.runBytes).walk(file);
    }
    // Waiting for the start makes the split the same every time (a start
    // found after the first walk went past it would be lost); looking for it
    // costs a small part of a walk.
    half.looked.wait(false, std::memory_order_acquire);
    const std::uint64_t start = half.start;
    FrontCutter front(half, runs, tuning.runBytes);
    // However the walk ends (a throw included): the second walker stopped,
    // the last run on to the end, and no thread left waiting for runs.
    struct Close {
        BackHalf& half;
        std::thread& back;
        PublishedRuns& runs;
        FrontCutter& front;
        bool published = false;
        ~Close() {
            half.stop.store(true);
            if (back.joinable()) back.join();
            if (!published && !runs.abandoned()) runs.publish(front.last());
            runs.close();
        }
    } close{half, back, runs, front};

    file.seek(0);
    const WalkResult walk = DecodeRecords(file, front, rules);
    if (!front.reached()) return walk;
    back.join();
    const std::int32_t before = walk.records - 1;  // the record at the start is the back half's
    PlannedRun mine = front.last();
    mine.limit = before - mine.recordsBefore;
    mine.nextOffset = start;
    if (half.walked && mine.limit > 0) {
        if (!runs.abandoned()) {
            runs.publish(mine);
            for (PlannedRun run : half.runs) {
                run.recordsBefore += before;
                runs.publish(run);
            }
        }
        close.published = true;
        return {half.walk.end, before + half.walk.records, half.walk.endOffset};
    }
    // The second walker failed: on from its start here.
    front.goOnAlone();
    WalkRules rest = rules;
    rest.recordsBefore = before;
    file.seek(start);
    const WalkResult tail = DecodeRecords(file, front, rest);
    return {tail.end, before + tail.records, tail.endOffset};
}

}  // namespace brantel
