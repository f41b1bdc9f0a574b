#pragma once

#include <cstdint>
#include <string_view>

#include "report/CaseFoldScan.h"
#include "report/Session.h"

namespace brantel {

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
