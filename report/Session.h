#pragma once

#include <cstdint>
#include <string>

#include "report/ObjectIndex.h"
#include "report/ReportText.h"

namespace brantel {

// Where the next search step begins and what it looks for.
struct SearchState {
    std::string SearchText;  // exactly as typed, not trimmed
    bool SearchInNames = false;
    std::int64_t SearchPos = 0;
};

// The program state that outlives a load: the report, its objects, the search.
struct Session {
    ReportText report;
    ObjectIndex objects;
    SearchState search;
    bool loading = false;  // a load is running (one may not start inside another)
};

}  // namespace brantel
