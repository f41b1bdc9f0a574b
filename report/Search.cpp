#include "Search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

bool isAsciiLetter(unsigned char c) noexcept { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }

// The next position in [p, end) holding `lower` or its capital; end when none.
// One pass at memchr speed: setting bit 5 folds exactly the two cases of a letter.
const char* findLetterEitherCase(const char* p, const char* end, unsigned char lower) noexcept {
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i target = _mm_set1_epi8(static_cast<char>(lower));
    while (end - p >= 16) {
        __m128i chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(chunk, fold), target));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if ((static_cast<unsigned char>(*p) | 0x20) == lower) return p;
    }
    return end;
}

}  // namespace

std::size_t FindIgnoringAsciiCase(std::string_view haystack, std::string_view needle,
                                  std::size_t from) noexcept {
    if (needle.empty() || from >= haystack.size() || needle.size() > haystack.size() - from) {
        return std::string_view::npos;
    }
    const char* const begin = haystack.data();
    // The last position where a match can still begin, plus one.
    const char* const lastStart = begin + (haystack.size() - needle.size()) + 1;
    const auto first = static_cast<unsigned char>(needle[0]);
    const bool letter = isAsciiLetter(first);
    const unsigned char lower = static_cast<unsigned char>(first | 0x20);
    const std::string_view rest = needle.substr(1);
    for (const char* p = begin + from; p < lastStart; ++p) {
        if (letter) {
            p = findLetterEitherCase(p, lastStart, lower);
        } else {
            const void* hit = std::memchr(p, first, static_cast<std::size_t>(lastStart - p));
            p = hit ? static_cast<const char*>(hit) : lastStart;
        }
        if (p == lastStart) break;
        if (equalIgnoringAsciiCase(p + 1, rest)) return static_cast<std::size_t>(p - begin);
    }
    return std::string_view::npos;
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
