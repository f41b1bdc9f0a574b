#include "check/ReportPlace.h"

namespace brantel {

std::int64_t ReportLineOf(const Problem& problem, std::span<const ObjectEntry> objectsInFileOrder) {
    if (problem.record < 1 || static_cast<std::size_t>(problem.record) > objectsInFileOrder.size()) return -1;
    const ObjectEntry& entry = objectsInFileOrder[static_cast<std::size_t>(problem.record) - 1];
    // The same record, not just the same position in the list.
    if (entry.RecordOffset != problem.recordOffset) return -1;
    if (problem.inElement) {
        const std::int64_t first = entry.FirstElementLine(problem.section);
        if (first >= 0) return first + problem.element;
    }
    return entry.NameLine - 1;
}

}  // namespace brantel
