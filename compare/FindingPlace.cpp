/*
 * Turns a finding into one line of the report and selects it. The record is looked up by its file
 * offset; its entry gives the header line, and a section's first line plus the element index gives
 * the element's line. The line is checked against the report before the selection is touched.
 */
#include "compare/FindingPlace.h"

namespace brantel {
namespace {

// ObjectsByName describes the report on screen at every moment (in file order
// until a load completes, sorted after); ObjectsInFileOrder may be older.
const ObjectEntry* EntryAt(const ObjectIndex& objects, const FindingPlace& place) {
    const NameOrderList& entries = objects.ObjectsByName;
    // In file order record 3 sits at position 2, which spares the scan. Once the list is sorted,
    // the offset test rejects a wrong guess and the loop below finds the entry.
    const auto guess = static_cast<std::size_t>(place.recordIndex - 1);
    if (place.recordIndex > 0 && guess < entries.size() && entries[guess].RecordOffset == place.recordOffset) {
        return &entries[guess];
    }
    for (const ObjectEntry& entry : entries) {
        if (entry.RecordOffset == place.recordOffset) return &entry;
    }
    return nullptr;
}

}  // namespace

bool SelectFindingPlace(Session& session, const FindingPlace& place) {
    const ObjectEntry* entry = EntryAt(session.objects, place);
    if (!entry) return false;
    std::int64_t line = entry->NameLine - 1;
    if (place.element) {
        const std::int64_t first = entry->FirstElementLine(place.section);
        if (first >= 0) line = first + place.elementIndex;
    }
    ReportText& report = session.report;
    if (line < 0 || static_cast<std::uint64_t>(line) >= report.pieceCount()) return false;
    const auto piece = static_cast<std::size_t>(line);
    report.SetSelectionStart(report.lineStart(piece));
    report.SetSelectionLength(report.lineLength(piece));
    return true;
}

}  // namespace brantel
