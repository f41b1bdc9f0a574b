/*
 * Condenses a compared pair, or a record with no old version, into indices, offsets and copied
 * lists of changed elements; differing header fields, counts and reach are not carried over.
 */
#include "compare/RecordChanges.h"

namespace brantel {

RecordChanges ChangesOf(const RecordData& before, const RecordData& after, const RecordDiff& diff) {
    RecordChanges changes;
    changes.beforeIndex = before.index;
    changes.beforeOffset = before.offset;
    changes.afterIndex = after.index;
    changes.afterOffset = after.offset;
    for (std::size_t s = 0; s < kSectionCount; ++s) changes.changed[s] = diff.sections[s].changed;
    return changes;
}

RecordChanges AddedRecord(const RecordEntry& after) {
    RecordChanges changes;
    changes.afterIndex = after.index;
    changes.afterOffset = after.offset;
    return changes;
}

}  // namespace brantel
