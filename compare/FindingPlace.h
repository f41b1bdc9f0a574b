#pragma once

#include <cstdint>

#include "format/CollisionDecoder.h"
#include "report/Session.h"

namespace brantel {

// Where a finding lies among the records of the file whose report is shown.
struct FindingPlace {
    std::int32_t recordIndex = 0;  // from 1, in file order
    std::uint64_t recordOffset = 0;
    bool element = false;
    Section section = Section::Spheres;
    std::uint32_t elementIndex = 0;
};

// Moves the caret to the place's line in the report and selects that line:
// the element's line when the report shows its section, the record's header
// line otherwise. False, and nothing changes, when the report does not hold
// the record (cleared, or another file loaded since).
bool SelectFindingPlace(Session& session, const FindingPlace& place);

}  // namespace brantel
