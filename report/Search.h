#pragma once

#include <cstdint>
#include <string_view>

#include "Session.h"
#include "TextRules.h"

namespace brantel {

// The first offset at or after `from` where `needle` occurs in `haystack`,
// comparing ASCII letters without case; npos when there is none. Scans the
// text in place: no copy of the report is made.
std::size_t FindIgnoringAsciiCase(std::string_view haystack, std::string_view needle,
                                  std::size_t from) noexcept;

// Whether `name`, upper-cased, contains the upper-cased `needle`.
bool ContainsIgnoringAsciiCase(std::string_view name, std::string_view needle) noexcept;

// Selects an object's header line, its line break and its "Name: " line,
// scrolling to the selection's end.
void SelectObjectLines(ReportText& report, std::int64_t nameLine);

enum class SearchStep {
    NothingToFind,  // the search text is blank: nothing happens
    Found,          // selected; SearchPos moved past it
    NotFound,       // the caller tells the user, then calls RestartSearch
};

// One search step from SearchPos in the current mode.
SearchStep FindNextMatch(Session& session);

// After the not-found message: caret to the start, view to the top, and the
// next step begins at the start again.
void RestartSearch(Session& session);

}  // namespace brantel
