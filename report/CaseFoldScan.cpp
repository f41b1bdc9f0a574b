/*
 * Searches in two stages: a cheap byte probe finds candidate positions, then a full comparison
 * confirms or rejects each one. For long texts planScan() samples byte frequencies to choose which
 * needle bytes to probe; short texts probe the needle's first byte. The resulting ScanPlan drives
 * nextCandidate(), which uses AVX2, SSE2 or a plain loop, and a rejected candidate resumes the
 * scan one byte further on. Probes read at an offset from the candidate, so candidates must stay
 * below lastStart to keep those reads inside the text.
 */
#include "report/CaseFoldScan.h"

#include <cstdint>
#include <cstring>

#include "base/TextRules.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brantel {
namespace {

// The caller guarantees b.size() readable bytes at `a`; candidates below lastStart do.
bool equalIgnoringAsciiCase(const char* a, std::string_view b) noexcept {
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (UpperAscii(static_cast<unsigned char>(a[i])) != UpperAscii(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}


// A byte test that folds the case of ASCII letters: (byte | fold) == target.
// Setting bit 5 folds exactly the two cases of a letter and nothing else.
struct Probe {
    unsigned char fold;
    unsigned char target;
};

// 'K' (0x4B) and 'k' (0x6B) both give fold 0x20 and target 0x6B. Other bytes get fold 0 and match
// only themselves: folding '@' (0x40) would let '`' (0x60) match too.
Probe probeFor(unsigned char c) noexcept {
    const bool letter = UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z';
    return letter ? Probe{0x20, static_cast<unsigned char>(c | 0x20)} : Probe{0, c};
}

bool matches(Probe probe, char c) noexcept {
    return (static_cast<unsigned char>(c) | probe.fold) == probe.target;
}

// Where the scan looks: candidates are positions p whose bytes p[at] (and,
// with `both`, p[at2]) pass their probes. A rare byte alone leaves so few
// candidates that the scan runs at memory speed; common bytes need two.
struct ScanPlan {
    std::size_t at = 0;
    Probe probe{};
    bool both = false;
    std::size_t at2 = 0;
    Probe probe2{};
};

// Picks the needle's rarest bytes by their frequency in samples of the text.
ScanPlan planScan(std::string_view text, std::string_view needle) noexcept {
    std::uint32_t counts[256] = {};
    constexpr std::size_t kChunk = 2048, kChunks = 16;
    auto countRange = [&](std::size_t from, std::size_t length) {
        for (std::size_t i = from; i < from + length; ++i) {
            const Probe folded = probeFor(static_cast<unsigned char>(text[i]));
            // Counting by target adds both cases of a letter together, just as the probe will
            // match them.
            ++counts[folded.target];
        }
    };
    std::size_t sampled = 0;
    if (text.size() <= kChunk * kChunks) {
        countRange(0, text.size());
        sampled = text.size();
    } else {
        // Spreads 16 chunks evenly from start to end. For 34816 bytes the step is 32768 / 15 =
        // 2184, so the last chunk starts at 32760 and ends at 34808, within the text.
        for (std::size_t k = 0; k < kChunks; ++k) countRange((text.size() - kChunk) / (kChunks - 1) * k, kChunk);
        sampled = kChunk * kChunks;
    }
    auto frequency = [&](std::size_t i) { return counts[probeFor(static_cast<unsigned char>(needle[i])).target]; };
    ScanPlan plan;
    for (std::size_t i = 1; i < needle.size(); ++i) {
        // Strictly less, so among equally rare bytes the earliest position stays.
        if (frequency(i) < frequency(plan.at)) plan.at = i;
    }
    plan.probe = probeFor(static_cast<unsigned char>(needle[plan.at]));
    // More than one in 256 bytes: add a second byte to thin out the candidates.
    if (needle.size() > 1 && std::uint64_t{frequency(plan.at)} * 256 > sampled) {
        plan.both = true;
        // Starts from a position other than `at`, and the loop skips `at`, so the two probes test
        // different needle bytes even when those bytes are equal.
        plan.at2 = plan.at == 0 ? 1 : 0;
        for (std::size_t i = 0; i < needle.size(); ++i) {
            if (i != plan.at && frequency(i) < frequency(plan.at2)) plan.at2 = i;
        }
        plan.probe2 = probeFor(static_cast<unsigned char>(needle[plan.at2]));
    }
    return plan;
}

// The next candidate in [p, lastStart), or lastStart.
const char* nextCandidateScalar(const char* p, const char* lastStart, const ScanPlan& plan) noexcept {
    for (; p < lastStart; ++p) {
        if (matches(plan.probe, p[plan.at]) && (!plan.both || matches(plan.probe2, p[plan.at2]))) return p;
    }
    return lastStart;
}

#if defined(__x86_64__)
// Compiled for AVX2 whatever the build's baseline, so it may be called only after the processor
// check in nextCandidate().
__attribute__((target("avx2"))) const char* nextCandidateAvx2(const char* p, const char* lastStart,
                                                              const ScanPlan& plan) noexcept {
    const __m256i fold = _mm256_set1_epi8(static_cast<char>(plan.probe.fold));
    const __m256i target = _mm256_set1_epi8(static_cast<char>(plan.probe.target));
    const __m256i fold2 = _mm256_set1_epi8(static_cast<char>(plan.probe2.fold));
    const __m256i target2 = _mm256_set1_epi8(static_cast<char>(plan.probe2.target));
    // Two blocks a round keep the loop as lean as memchr's.
    while (lastStart - p >= 64) {
        __m256i a0, a1;
        std::memcpy(&a0, p + plan.at, sizeof a0);
        std::memcpy(&a1, p + plan.at + 32, sizeof a1);
        __m256i low = _mm256_cmpeq_epi8(_mm256_or_si256(a0, fold), target);
        __m256i high = _mm256_cmpeq_epi8(_mm256_or_si256(a1, fold), target);
        if (plan.both) {
            __m256i b0, b1;
            std::memcpy(&b0, p + plan.at2, sizeof b0);
            std::memcpy(&b1, p + plan.at2 + 32, sizeof b1);
            low = _mm256_and_si256(low, _mm256_cmpeq_epi8(_mm256_or_si256(b0, fold2), target2));
            high = _mm256_and_si256(high, _mm256_cmpeq_epi8(_mm256_or_si256(b1, fold2), target2));
        }
        // Through unsigned first: movemask returns an int, and a hit in byte 31 makes it negative,
        // which would sign-extend into the high block's bits.
        const auto lowMask = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low)));
        const auto highMask = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high)));
        const std::uint64_t mask = lowMask | highMask << 32;
        // The lowest set bit is the earliest candidate: a hit at byte 5 of the second block is bit
        // 37, giving p + 37.
        if (mask != 0) return p + __builtin_ctzll(mask);
        p += 64;
    }
    // The fewer than 64 starts left are tested one by one, as a full block could read past the
    // text.
    return nextCandidateScalar(p, lastStart, plan);
}

// Needs no processor check, since SSE2 is part of x86-64. One block of 16 starts a round, under
// the same bound on reads.
const char* nextCandidateSse2(const char* p, const char* lastStart, const ScanPlan& plan) noexcept {
    const __m128i fold = _mm_set1_epi8(static_cast<char>(plan.probe.fold));
    const __m128i target = _mm_set1_epi8(static_cast<char>(plan.probe.target));
    const __m128i fold2 = _mm_set1_epi8(static_cast<char>(plan.probe2.fold));
    const __m128i target2 = _mm_set1_epi8(static_cast<char>(plan.probe2.target));
    while (lastStart - p >= 16) {
        __m128i a;
        std::memcpy(&a, p + plan.at, sizeof a);
        __m128i hits = _mm_cmpeq_epi8(_mm_or_si128(a, fold), target);
        if (plan.both) {
            __m128i b;
            std::memcpy(&b, p + plan.at2, sizeof b);
            hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(b, fold2), target2));
        }
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
    return nextCandidateScalar(p, lastStart, plan);
}

const char* nextCandidate(const char* p, const char* lastStart, const ScanPlan& plan) noexcept {
    // The processor is asked once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? nextCandidateAvx2(p, lastStart, plan) : nextCandidateSse2(p, lastStart, plan);
}
#else
const char* nextCandidate(const char* p, const char* lastStart, const ScanPlan& plan) noexcept {
    return nextCandidateScalar(p, lastStart, plan);
}
#endif

}  // namespace

std::size_t FindIgnoringAsciiCase(std::string_view haystack, std::string_view needle,
                                  std::size_t from) noexcept {
    // `from` is checked before the subtraction, which would otherwise wrap around. An empty needle
    // is never found.
    if (needle.empty() || from >= haystack.size() || needle.size() > haystack.size() - from) {
        return std::string_view::npos;
    }
    const char* const begin = haystack.data();
    // One past the last position where a match can still begin.
    const char* const lastStart = begin + (haystack.size() - needle.size()) + 1;
    // Short texts (object names) are not worth sampling.
    ScanPlan plan;
    if (haystack.size() - from < 4096) {
        // The plan's defaults leave `at` at 0 and `both` false, so the first byte alone is probed.
        plan.probe = probeFor(static_cast<unsigned char>(needle.front()));
    } else {
        plan = planScan(haystack.substr(from), needle);
    }
    // A rejected candidate lies below lastStart, so ++p reaches lastStart at most, and
    // nextCandidate() then returns it to end the loop.
    for (const char* p = begin + from;; ++p) {
        p = nextCandidate(p, lastStart, plan);
        if (p == lastStart) return std::string_view::npos;
        if (equalIgnoringAsciiCase(p, needle)) return static_cast<std::size_t>(p - begin);
    }
}

bool ContainsIgnoringAsciiCase(std::string_view name, std::string_view needle) noexcept {
    return FindIgnoringAsciiCase(name, needle, 0) != std::string_view::npos;
}

}  // namespace brantel
