#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/FileStamp.h"
#include "compare/RecordCompare.h"
#include "compare/RecordData.h"

namespace brantel {

// What a comparison found for one record of the new file, kept after the
// records themselves are gone: where its old version lies, and which of the
// elements both versions hold differ. Elements past the shorter version's
// count are added or removed; the two records' own counts tell which.
struct RecordChanges {
    std::int32_t beforeIndex = 0;  // 0: no old version (the record was added)
    std::uint64_t beforeOffset = 0;
    std::int32_t afterIndex = 0;
    std::uint64_t afterOffset = 0;
    // Per section, ascending.
    std::array<std::vector<std::uint32_t>, kSectionCount> changed;
};

RecordChanges ChangesOf(const RecordData& before, const RecordData& after, const RecordDiff& diff);
RecordChanges AddedRecord(const RecordEntry& after);

// A comparison's findings as the geometry window reads them: the two files
// and, for a record of the loaded (new) file, what changed in it.
class ComparisonFindings {
public:
    virtual const std::string& otherPath() const = 0;
    virtual const std::optional<FileStamp>& otherStamp() const = 0;
    virtual const std::string& loadedPath() const = 0;
    // The loaded file as the comparison read it.
    virtual const std::optional<FileStamp>& loadedStamp() const = 0;
    // nullptr when the comparison lists nothing for the record (yet, while
    // it runs; or because it is unchanged, once complete).
    virtual std::shared_ptr<const RecordChanges> changesFor(std::int32_t loadedIndex) const = 0;
    virtual bool comparisonComplete() const = 0;
    // False once the list stopped at its limit: a record it does not name may
    // have changed all the same.
    virtual bool everyFindingListed() const = 0;

protected:
    ~ComparisonFindings() = default;
};

}  // namespace brantel
