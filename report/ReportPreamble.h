#pragma once

#include <cstdint>

#include "report/LoadHost.h"
#include "report/ReportEntry.h"

// The lines around the records that every report shares, the window's and the
// streamed one: the file's size, the object count, and when the surface
// summary is written.
namespace brantel {

// "123456 Byte"
void AppendFileSizeLine(ReportEntry& entry, std::uint64_t fileSize);
// "3 Kollisionsobjekt(e)" in the language given.
void AppendObjectCountLine(ReportEntry& entry, std::int32_t records, int languageIndex);
// The summary needs every element shown: its counts would be wrong otherwise.
constexpr bool SurfaceSummaryAsked(const SectionOptions& s) noexcept {
    return s.surfaceSummary && s.showSpheres && s.showBoxes && s.showVertexFace;
}

}  // namespace brantel
