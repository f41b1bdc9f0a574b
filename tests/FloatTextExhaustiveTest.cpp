// Every one of the 2^32 float bit patterns through FormatFloatBits, compared
// with the exact reference (and FloatTextLength with the text's length), and
// through FormatShortestFloat, compared with std::to_chars. Takes minutes;
// CTest runs it only with label "long".

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <functional>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/DataText.h"
#include "report/NumberText.h"
#include "support/ExactFloatText.h"

namespace brantel {
namespace {

// Kept in 64 bits because 2^32 does not fit a 32-bit integer. The pattern loops count in 64 bits
// for the same reason: a 32-bit counter would wrap from 0xFFFFFFFF to 0 and never reach its end.
constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
// 2^32 / 2^20 = 4096 with no remainder, so the chunks together cover each pattern exactly once.
constexpr std::uint64_t kChunks = kPatterns / kChunk;
constexpr char kUnwritten = '\x7F';

// Shared by all worker threads. Add takes the lock, but count() and report() do not, so read them
// only after the workers are joined.
class Mismatches {
public:
    void Add(std::uint32_t bits, const std::string& got, const std::optional<std::string>& want) {
        std::lock_guard lock(mutex_);
        // The count goes on past 20 while the report stops growing, which keeps a widespread
        // failure readable. The 20 kept are the first to arrive from any thread, not the lowest
        // patterns.
        if (++count_ > 20) return;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08" PRIX32, bits);
        report_ += std::string(hex) + ": got \"" + got + "\", want \"" + want.value_or("nullptr") + "\"\n";
    }
    std::uint64_t count() const { return count_; }
    const std::string& report() const { return report_; }

private:
    std::mutex mutex_;
    std::uint64_t count_ = 0;
    std::string report_;
};

// Chunk 1, for example, covers 0x00100000 to 0x001FFFFF, with a comma as separator.
void CheckReportChunk(std::uint64_t chunk, Mismatches& mismatches) {
    // Alternate chunks use the other separator, so both are covered at no cost.
    const char separator = chunk % 2 == 0 ? '.' : ',';
    std::array<char, kFloatTextMax + 8> buffer;
    buffer.fill(kUnwritten);
    for (std::uint64_t pattern = chunk * kChunk; pattern < (chunk + 1) * kChunk; ++pattern) {
        const auto bits = static_cast<std::uint32_t>(pattern);
        const char* end = FormatFloatBits(buffer.data(), bits, separator);
        const std::optional<std::string> want = test::ExactFloatText(bits, separator);
        // A null end means no text. Length 0 then demands that the whole buffer is untouched and
        // that FloatTextLength gives 0 too.
        const std::size_t length = end == nullptr ? 0 : static_cast<std::size_t>(end - buffer.data());
        // The length test must come first: it stops a length beyond the buffer from forming an
        // iterator past its end. Each byte after the text counts here, even those within
        // kFloatTextMax.
        const bool inBounds = length <= kFloatTextMax &&
            std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end(),
                        [](char c) { return c == kUnwritten; });
        const bool same = end == nullptr ? !want.has_value()
                                         : want.has_value() && want->compare(0, std::string::npos, buffer.data(), length) == 0;
        const std::size_t measured = FloatTextLength(bits);
        if (!same || !inBounds || measured != length) {
            mismatches.Add(bits, (end == nullptr ? "nullptr" : std::string(buffer.data(), length)) +
                                     (inBounds ? "" : " (out of bounds)") +
                                     (measured == length ? "" : " (measured " + std::to_string(measured) + ")"),
                           want);
        }
        // Restores the fill for the next pattern by resetting just the bytes the text took, which
        // is cheaper than filling the whole buffer 2^20 times a chunk.
        std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(length, buffer.size())),
                  kUnwritten);
    }
}

// The shortest text against the library's, which guarantees the same rules.
// The writer may use all its room for scratch, but nothing past it.
void CheckShortestChunk(std::uint64_t chunk, Mismatches& mismatches) {
    std::array<char, kShortestFloatTextMax + 8> buffer;
    buffer.fill(kUnwritten);
    for (std::uint64_t pattern = chunk * kChunk; pattern < (chunk + 1) * kChunk; ++pattern) {
        const auto bits = static_cast<std::uint32_t>(pattern);
        // Infinities and NaNs are left out, so this comparison covers finite values only.
        if (!IsFiniteFloatBits(bits)) continue;
        const char* end = FormatShortestFloat(buffer.data(), bits);
        // A float's shortest text has at most 9 significant digits and a short exponent, far below
        // 64 characters, so to_chars cannot run out of room.
        char want[64];
        const char* wantEnd = std::to_chars(want, want + sizeof want, std::bit_cast<float>(bits)).ptr;
        const std::string_view got(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
        // Only the eight bytes past the limit are checked, and they are never refilled, since no
        // pattern may touch them.
        const bool inBounds = std::all_of(buffer.begin() + kShortestFloatTextMax, buffer.end(),
                                          [](char c) { return c == kUnwritten; });
        if (got != std::string_view(want, static_cast<std::size_t>(wantEnd - want)) || !inBounds) {
            mismatches.Add(bits, std::string(got) + (inBounds ? "" : " (out of bounds)"), std::string(want, static_cast<std::size_t>(wantEnd - want)));
        }
    }
}

// Runs `check` over every chunk of patterns on all cores, printing progress.
void CheckEveryPattern(const std::function<void(std::uint64_t, Mismatches&)>& check) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> doneChunks{0};
    Mismatches mismatches;

    // hardware_concurrency() may return 0 when the number is unknown; without the minimum no
    // thread would start.
    const unsigned threadCount = std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            // The atomic increment hands each chunk to one thread, so faster threads simply take
            // more. Each thread ends on its first number at or above kChunks.
            for (std::uint64_t chunk; (chunk = nextChunk++) < kChunks;) {
                check(chunk, mismatches);
                const std::uint64_t done = ++doneChunks;
                // Every 256 of the 4096 chunks. Testing the value this thread's own increment
                // returned makes exactly one thread print each step; the first shows 256 * 100 /
                // 4096 = 6%.
                if (done % (kChunks / 16) == 0) {
                    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                    std::printf("%3" PRIu64 "%% after %.0f s\n", done * 100 / kChunks, elapsed.count());
                    std::fflush(stdout);
                }
            }
        });
    }
    // The threads hold references to this function's locals, so they must end before it returns.
    // Joining also makes their results visible to the unlocked reads below.
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(doneChunks.load(), kChunks);
    EXPECT_EQ(mismatches.count(), 0U) << mismatches.report();
}

TEST(FloatTextExhaustive, EveryBitPatternMatchesExactReference) { CheckEveryPattern(CheckReportChunk); }

TEST(FloatTextExhaustive, EveryShortestTextMatchesTheLibrary) { CheckEveryPattern(CheckShortestChunk); }

}  // namespace
}  // namespace brantel
