#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "report/OrderedRuns.h"

namespace brantel {
namespace {

constexpr std::size_t kBlock = RunOutput::kBlockBytes;

// What a run writes: its bytes, and where among them a warning goes.
struct RunText {
    std::string bytes;
    std::optional<std::size_t> warningAt;
    bool endsWalk = false;
};

// Runs of lengths from nothing to several blocks, the bytes of each unlike
// its neighbours', some with a warning.
std::vector<RunText> RandomRuns(std::mt19937& random, std::size_t count) {
    std::vector<RunText> runs(count);
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t kind = random() % 6;
        const std::size_t length = kind == 0 ? 0 : kind < 3 ? random() % 2000 : random() % (3 * kBlock);
        std::string& bytes = runs[r].bytes;
        bytes.resize(length);
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('!' + (r * 31 + i / 97) % 90);
        if (random() % 5 == 0) runs[r].warningAt = length == 0 ? 0 : random() % length;
    }
    return runs;
}

// What the sink saw, in order.
struct Event {
    enum Kind { Write, Warning, Turn } kind;
    std::size_t run = 0;     // of a warning or a turn
    std::size_t output = 0;  // bytes out when it happened
    std::size_t pieces = 0;  // of a write
};

class RecordingSink final : public OrderedSink {
public:
    // Gathered writes arrive as one call (else piece by piece, as a sink
    // without its own writeGathered takes them); writes fail once the output
    // would pass `failAfter` bytes.
    explicit RecordingSink(bool gathered, std::size_t failAfter = SIZE_MAX) : gathered_(gathered), failAfter_(failAfter) {}

    bool write(std::string_view bytes) override { return take({&bytes, 1}); }
    bool writeGathered(std::span<const std::string_view> pieces) override {
        if (!gathered_) return OrderedSink::writeGathered(pieces);
        return take(pieces);
    }
    void warn(std::string_view message) override {
        events.push_back({Event::Warning, std::stoul(std::string(message)), output.size(), 0});
    }
    void turn(std::size_t run) { events.push_back({Event::Turn, run, output.size(), 0}); }

    std::string output;
    std::vector<Event> events;
    std::size_t writesAfterFailure = 0;

private:
    bool take(std::span<const std::string_view> pieces) {
        if (failed_) {
            ++writesAfterFailure;
            return false;
        }
        events.push_back({Event::Write, 0, output.size(), pieces.size()});
        for (const std::string_view piece : pieces) {
            const std::size_t room = failAfter_ - std::min(failAfter_, output.size());
            output.append(piece.substr(0, room));
            if (piece.size() > room) failed_ = true;
        }
        return !failed_;
    }

    bool gathered_;
    std::size_t failAfter_;
    bool failed_ = false;
};

// Formats a run's text the ways the report's threads do: entries made in
// place, small copies, and large pieces handed over whole.
class TextFormatter final : public RunFormatter {
public:
    TextFormatter(const std::vector<RunText>& runs, RecordingSink& sink, unsigned seed)
        : runs_(runs), sink_(sink), random_(seed) {}

    RunEnd formatRun(std::size_t run, RunOutput& out) override {
        const RunText& text = runs_.at(run);
        std::string_view left = text.bytes;
        bool warned = false;
        while (!left.empty() || (text.warningAt && !warned)) {
            if (text.warningAt && !warned && text.bytes.size() - left.size() >= *text.warningAt) {
                out.warn(std::to_string(run));
                warned = true;
                continue;
            }
            if (out.stopping()) break;
            std::size_t n = std::min<std::size_t>(left.size(), random_() % 3 == 0 ? kBlock : 1 + random_() % 600);
            if (text.warningAt && !warned) n = std::min(n, *text.warningAt - (text.bytes.size() - left.size()));
            if (n >= kBlock / 2 || random_() % 2 == 0) {
                out.write(left.substr(0, n));
            } else {
                char* at = out.room(n);
                std::copy_n(left.data(), n, at);
                out.commit(at + n);
            }
            left.remove_prefix(n);
            if (random_() % 8 == 0) std::this_thread::yield();
        }
        return {text.endsWalk, [this, run] { sink_.turn(run); }};
    }

private:
    const std::vector<RunText>& runs_;
    RecordingSink& sink_;
    std::mt19937 random_;
};

struct Formatted {
    bool outputFailed = false;
};

Formatted FormatAll(const std::vector<RunText>& runs, RecordingSink& sink, unsigned threads, unsigned seed) {
    std::vector<std::unique_ptr<RunFormatter>> formatters;
    for (unsigned i = 0; i < threads; ++i) formatters.push_back(std::make_unique<TextFormatter>(runs, sink, seed + i));
    return {FormatRunsInOrder(runs.size(), formatters, sink)};
}

// Bytes of runs 0..r-1.
std::vector<std::size_t> Prefixes(const std::vector<RunText>& runs) {
    std::vector<std::size_t> before{0};
    for (const RunText& run : runs) before.push_back(before.back() + run.bytes.size());
    return before;
}

// Warnings fall within their run's bytes, turns come in run order once the
// run's bytes are out, and nothing else is told.
void ExpectEventsInRunOrder(const std::vector<RunText>& runs, const RecordingSink& sink, std::size_t lastRun) {
    const std::vector<std::size_t> before = Prefixes(runs);
    std::size_t nextTurn = 0;
    std::size_t warnings = 0;
    for (const Event& event : sink.events) {
        if (event.kind == Event::Warning) {
            ++warnings;
            ASSERT_LE(event.run, lastRun);
            EXPECT_GE(event.output, before[event.run]) << "warning of run " << event.run << " before earlier bytes";
            EXPECT_LE(event.output, before[event.run + 1]) << "warning of run " << event.run << " after later bytes";
            EXPECT_GE(event.run, nextTurn) << "warning after its run's turn";
        } else if (event.kind == Event::Turn) {
            EXPECT_EQ(event.run, nextTurn) << "turns out of order";
            EXPECT_GE(event.output, before[event.run + 1]) << "turn of run " << event.run << " before its bytes";
            ++nextTurn;
        }
    }
    EXPECT_EQ(nextTurn, lastRun + 1);
    std::size_t warned = 0;
    for (std::size_t r = 0; r <= lastRun; ++r) warned += runs[r].warningAt ? 1u : 0u;
    EXPECT_EQ(warnings, warned);
}

TEST(OrderedRuns, RunsComeOutInOrderWithTheirWarningsAndTurns) {
    for (const bool gathered : {false, true}) {
        for (const unsigned threads : {1u, 2u, 3u, 6u}) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE(std::string(gathered ? "gathered" : "piece by piece") + ", threads " +
                             std::to_string(threads) + ", seed " + std::to_string(seed));
                std::mt19937 random(seed);
                const std::vector<RunText> runs = RandomRuns(random, 40);
                RecordingSink sink(gathered);
                EXPECT_FALSE(FormatAll(runs, sink, threads, seed).outputFailed);
                std::string expected;
                for (const RunText& run : runs) expected += run.bytes;
                ASSERT_EQ(sink.output.size(), expected.size());
                EXPECT_TRUE(sink.output == expected) << "bytes out of order";
                ExpectEventsInRunOrder(runs, sink, runs.size() - 1);
            }
        }
    }
}

TEST(OrderedRuns, ARunThatEndsTheWalkIsTheLastOut) {
    for (const std::size_t last : {std::size_t{0}, std::size_t{5}, std::size_t{18}, std::size_t{29}}) {
        for (const unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE("last run " + std::to_string(last) + ", threads " + std::to_string(threads));
            std::mt19937 random(static_cast<unsigned>(last + threads));
            std::vector<RunText> runs = RandomRuns(random, 30);
            runs[last].endsWalk = true;
            if (last + 3 < runs.size()) runs[last + 3].endsWalk = true;  // a later end changes nothing
            RecordingSink sink(true);
            EXPECT_FALSE(FormatAll(runs, sink, threads, 9).outputFailed);
            std::string expected;
            for (std::size_t r = 0; r <= last; ++r) expected += runs[r].bytes;
            EXPECT_EQ(sink.output.size(), expected.size());
            EXPECT_TRUE(sink.output == expected);
            ExpectEventsInRunOrder(runs, sink, last);
        }
    }
}

// Once a write fails nothing more is written, and no run whose bytes did not
// all get out is told its turn came.
TEST(OrderedRuns, AFailedWriteEndsTheOutputThere) {
    std::mt19937 random(11);
    const std::vector<RunText> runs = RandomRuns(random, 30);
    const std::vector<std::size_t> before = Prefixes(runs);
    std::string expected;
    for (const RunText& run : runs) expected += run.bytes;
    for (const std::size_t failAfter : {std::size_t{0}, before[1] + 1, expected.size() / 2, expected.size() - 1}) {
        for (const bool gathered : {false, true}) {
            for (const unsigned threads : {1u, 2u, 4u}) {
                SCOPED_TRACE("fails after " + std::to_string(failAfter) + (gathered ? ", gathered" : "") +
                             ", threads " + std::to_string(threads));
                RecordingSink sink(gathered, failAfter);
                EXPECT_TRUE(FormatAll(runs, sink, threads, 5).outputFailed);
                EXPECT_EQ(sink.writesAfterFailure, 0u);
                EXPECT_EQ(sink.output.size(), failAfter);
                EXPECT_EQ(expected.compare(0, sink.output.size(), sink.output), 0) << "not a prefix";
                std::size_t nextTurn = 0;
                for (const Event& event : sink.events) {
                    if (event.kind != Event::Turn) continue;
                    EXPECT_EQ(event.run, nextTurn++);
                    EXPECT_LE(before[event.run + 1], failAfter) << "turn of a run whose bytes did not get out";
                }
            }
        }
    }
}

// Writes a run's bytes in small entries made in place, as the report's lines
// are, with its warning where it falls.
class EntryFormatter final : public RunFormatter {
public:
    explicit EntryFormatter(const std::vector<RunText>& runs) : runs_(runs) {}
    RunEnd formatRun(std::size_t run, RunOutput& out) override {
        const RunText& text = runs_[run];
        constexpr std::size_t kEntry = 100;
        for (std::size_t at = 0; at < text.bytes.size(); at += kEntry) {
            if (text.warningAt && *text.warningAt >= at && *text.warningAt < at + kEntry) out.warn(std::to_string(run));
            const std::size_t n = std::min(kEntry, text.bytes.size() - at);
            char* room = out.room(n);
            std::copy_n(text.bytes.data() + at, n, room);
            out.commit(room + n);
        }
        return {};
    }

private:
    const std::vector<RunText>& runs_;
};

// The run whose turn it is writes its filled blocks several at a time, so
// that a reader of a pipe is woken once for them; a warning still follows
// every filled block before it.
TEST(OrderedRuns, TheTurnsBlocksLeaveSeveralInOneWrite) {
    constexpr std::size_t kFullBlocks = 3 * RunOutput::kBlocksPerWrite + 1;
    for (const bool warned : {false, true}) {
        SCOPED_TRACE(warned ? "a warning" : "no warning");
        std::vector<RunText> runs(1);
        std::string& bytes = runs[0].bytes;
        for (std::size_t i = 0; i < kFullBlocks * kBlock + 500; ++i) bytes += static_cast<char>('a' + i % 23);
        const std::size_t warningAt = kBlock * RunOutput::kBlocksPerWrite + kBlock + 4000;
        if (warned) runs[0].warningAt = warningAt;
        RecordingSink sink(true);
        std::vector<std::unique_ptr<RunFormatter>> formatters;
        formatters.push_back(std::make_unique<EntryFormatter>(runs));
        EXPECT_FALSE(FormatRunsInOrder(runs.size(), formatters, sink));

        EXPECT_EQ(sink.output, bytes);
        std::vector<std::size_t> pieces;
        for (const Event& event : sink.events) {
            if (event.kind == Event::Write) pieces.push_back(event.pieces);
            if (event.kind == Event::Warning) {
                EXPECT_LE(event.output, warningAt);
                EXPECT_GT(event.output + kBlock, warningAt) << "a filled block before the warning is still held";
            }
        }
        if (!warned) {
            // The last write holds the last filled block and the bytes after it.
            const std::vector<std::size_t> expected{RunOutput::kBlocksPerWrite, RunOutput::kBlocksPerWrite,
                                                    RunOutput::kBlocksPerWrite, 2};
            EXPECT_EQ(pieces, expected);
        } else {
            // One more write, of the block filled before the warning.
            ASSERT_EQ(pieces.size(), 5u);
            EXPECT_EQ(pieces[1], 1u);
        }
    }
}

// Runs 0..2, where run 0 finishes only after runs 1 and 2 were formatted and
// parked; learns when run 3 is asked for, which the thread that parked run 2
// does next.
class HeldFirstRun final : public RunSource {
public:
    bool has(std::size_t run) override {
        if (run == 3) {
            std::lock_guard lock(mutex_);
            parked_ = true;
            changed_.notify_all();
        }
        return run < 3;
    }
    bool waitForParkedRuns() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return parked_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool parked_ = false;
};

class HoldingFormatter final : public RunFormatter {
public:
    HoldingFormatter(const std::vector<RunText>& runs, HeldFirstRun& source) : runs_(runs), source_(source) {}
    RunEnd formatRun(std::size_t run, RunOutput& out) override {
        if (run == 0 && !source_.waitForParkedRuns()) ADD_FAILURE() << "runs 1 and 2 were not parked";
        if (runs_[run].warningAt) out.warn(std::to_string(run));
        out.write(runs_[run].bytes);
        return {};
    }

private:
    const std::vector<RunText>& runs_;
    HeldFirstRun& source_;
};

// The bytes of runs parked before their turn leave in one write with the
// last bytes of the run before them: a reader of a pipe is woken once, not
// once per block. A warning splits the write where it belongs.
TEST(OrderedRuns, ParkedRunsLeaveInOneWriteWithTheRunBefore) {
    for (const bool warningInRun2 : {false, true}) {
        SCOPED_TRACE(warningInRun2 ? "a warning in run 2" : "no warning");
        std::vector<RunText> runs(3);
        runs[0].bytes = std::string(1000, 'a');  // one block, not yet full
        runs[1].bytes = std::string(2 * kBlock + 5000, 'b');
        runs[2].bytes = std::string(300, 'c');
        if (warningInRun2) runs[2].warningAt = 0;
        HeldFirstRun source;
        RecordingSink sink(true);
        std::vector<std::unique_ptr<RunFormatter>> formatters;
        for (int i = 0; i < 2; ++i) formatters.push_back(std::make_unique<HoldingFormatter>(runs, source));
        EXPECT_FALSE(FormatRunsInOrder(source, formatters, sink));

        EXPECT_EQ(sink.output, runs[0].bytes + runs[1].bytes + runs[2].bytes);
        std::vector<Event> writes;
        for (const Event& event : sink.events) {
            if (event.kind == Event::Write) writes.push_back(event);
        }
        if (!warningInRun2) {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].pieces, 5u);  // run 0, run 1's three blocks, run 2
        } else {
            ASSERT_EQ(sink.events.size(), 3u);
            EXPECT_EQ(sink.events[0].kind, Event::Write);
            EXPECT_EQ(sink.events[0].pieces, 4u);
            EXPECT_EQ(sink.events[1].kind, Event::Warning);
            EXPECT_EQ(sink.events[1].output, runs[0].bytes.size() + runs[1].bytes.size());
            EXPECT_EQ(sink.events[2].kind, Event::Write);
        }
    }
}

}  // namespace
}  // namespace brantel
