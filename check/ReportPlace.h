#pragma once

#include <cstdint>
#include <span>

#include "report/ObjectIndex.h"
#include "check/Problem.h"

namespace brantel {

// The report line a problem points at: its element's line, or else its
// record's header line. -1 when the report on screen does not show that record
// (another file, a load that stopped before it, or bytes outside every record).
std::int64_t ReportLineOf(const Problem& problem, std::span<const ObjectEntry> objectsInFileOrder);

}  // namespace brantel
