#include "Search.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brantel {
namespace {

bool isBlankText(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > ' ') return false;
    }
    return true;
}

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

Probe probeFor(unsigned char c) noexcept {
    const bool letter = UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z';
    return letter ? Probe{0x20, static_cast<unsigned char>(c | 0x20)} : Probe{0, c};
}

bool matches(Probe probe, char c) noexcept {
    return (static_cast<unsigned char>(c) | probe.fold) == probe.target;
}

// The next position in [p, lastStart) whose byte matches `first` and whose
// byte `span` further on matches `last`; lastStart when none. Testing two
// bytes at once leaves few candidates to compare in full.
const char* nextCandidateScalar(const char* p, const char* lastStart, Probe first, Probe last,
                                std::size_t span) noexcept {
    for (; p < lastStart; ++p) {
        if (matches(first, *p) && matches(last, p[span])) return p;
    }
    return lastStart;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* nextCandidateAvx2(const char* p, const char* lastStart, Probe first,
                                                              Probe last, std::size_t span) noexcept {
    const __m256i foldFirst = _mm256_set1_epi8(static_cast<char>(first.fold));
    const __m256i targetFirst = _mm256_set1_epi8(static_cast<char>(first.target));
    const __m256i foldLast = _mm256_set1_epi8(static_cast<char>(last.fold));
    const __m256i targetLast = _mm256_set1_epi8(static_cast<char>(last.target));
    // Two blocks a round keep the loop as lean as memchr's.
    while (lastStart - p >= 64) {
        __m256i a0, b0, a1, b1;
        std::memcpy(&a0, p, sizeof a0);
        std::memcpy(&b0, p + span, sizeof b0);
        std::memcpy(&a1, p + 32, sizeof a1);
        std::memcpy(&b1, p + 32 + span, sizeof b1);
        const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a0, foldFirst), targetFirst),
                                             _mm256_cmpeq_epi8(_mm256_or_si256(b0, foldLast), targetLast));
        const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a1, foldFirst), targetFirst),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(b1, foldLast), targetLast));
        const auto lowMask = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low)));
        const auto highMask = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high)));
        const std::uint64_t mask = lowMask | highMask << 32;
        if (mask != 0) return p + __builtin_ctzll(mask);
        p += 64;
    }
    return nextCandidateScalar(p, lastStart, first, last, span);
}

const char* nextCandidateSse2(const char* p, const char* lastStart, Probe first, Probe last,
                              std::size_t span) noexcept {
    const __m128i foldFirst = _mm_set1_epi8(static_cast<char>(first.fold));
    const __m128i targetFirst = _mm_set1_epi8(static_cast<char>(first.target));
    const __m128i foldLast = _mm_set1_epi8(static_cast<char>(last.fold));
    const __m128i targetLast = _mm_set1_epi8(static_cast<char>(last.target));
    while (lastStart - p >= 16) {
        __m128i a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + span, sizeof b);
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, foldFirst), targetFirst),
                                           _mm_cmpeq_epi8(_mm_or_si128(b, foldLast), targetLast));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
    return nextCandidateScalar(p, lastStart, first, last, span);
}

const char* nextCandidate(const char* p, const char* lastStart, Probe first, Probe last, std::size_t span) noexcept {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? nextCandidateAvx2(p, lastStart, first, last, span)
                : nextCandidateSse2(p, lastStart, first, last, span);
}
#else
const char* nextCandidate(const char* p, const char* lastStart, Probe first, Probe last, std::size_t span) noexcept {
    return nextCandidateScalar(p, lastStart, first, last, span);
}
#endif

}  // namespace

std::size_t FindIgnoringAsciiCase(std::string_view haystack, std::string_view needle,
                                  std::size_t from) noexcept {
    if (needle.empty() || from >= haystack.size() || needle.size() > haystack.size() - from) {
        return std::string_view::npos;
    }
    const char* const begin = haystack.data();
    // One past the last position where a match can still begin.
    const char* const lastStart = begin + (haystack.size() - needle.size()) + 1;
    const std::size_t span = needle.size() - 1;
    const Probe first = probeFor(static_cast<unsigned char>(needle.front()));
    const Probe last = probeFor(static_cast<unsigned char>(needle.back()));
    for (const char* p = begin + from;; ++p) {
        p = nextCandidate(p, lastStart, first, last, span);
        if (p == lastStart) return std::string_view::npos;
        if (equalIgnoringAsciiCase(p, needle)) return static_cast<std::size_t>(p - begin);
    }
}

bool ContainsIgnoringAsciiCase(std::string_view name, std::string_view needle) noexcept {
    return FindIgnoringAsciiCase(name, needle, 0) != std::string_view::npos;
}

void SelectObjectLines(ReportText& report, std::int64_t nameLine) {
    // A line that does not exist reads as empty and is not replaced.
    const auto header = static_cast<std::size_t>(nameLine - 1);
    const std::string_view headerText = report.GetLine(header);
    const std::size_t headerLength = headerText.size();
    // Replacing the line by itself puts the caret at its end and scrolls there.
    report.ReplaceLine(header, std::string(headerText));
    const std::uint64_t caret = report.SelectionStart();
    report.SetSelectionStart(caret >= headerLength ? caret - headerLength : 0);
    report.SetSelectionLength(headerLength + 2 + report.GetLine(header + 1).size());
}

SearchStep FindNextMatch(Session& session) {
    SearchState& search = session.search;
    if (isBlankText(search.SearchText)) return SearchStep::NothingToFind;
    const std::string_view needle = search.SearchText;
    if (search.SearchPos < 0) search.SearchPos = 0;

    if (!search.SearchInNames) {
        const std::string_view text = session.report.WholeText();
        const std::size_t at = FindIgnoringAsciiCase(text, needle, static_cast<std::size_t>(search.SearchPos));
        if (at == std::string_view::npos) return SearchStep::NotFound;
        // The next step begins two characters on, not after the match.
        search.SearchPos = static_cast<std::int64_t>(at) + 2;
        session.report.SetSelectionStart(at);
        session.report.SetSelectionLength(needle.size());
        return SearchStep::Found;
    }

    const auto& entries = session.objects.ObjectsInFileOrder;
    while (static_cast<std::size_t>(search.SearchPos) < entries.size()) {
        const ObjectEntry& entry = entries[static_cast<std::size_t>(search.SearchPos)];
        ++search.SearchPos;
        if (ContainsIgnoringAsciiCase(entry.Name.view(), needle)) {
            SelectObjectLines(session.report, entry.NameLine);
            return SearchStep::Found;
        }
    }
    return SearchStep::NotFound;
}

void RestartSearch(Session& session) {
    session.report.SetSelectionStart(0);
    session.report.SetSelectionLength(0);
    session.search.SearchPos = 0;
}

}  // namespace brantel
