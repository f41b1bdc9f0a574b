#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "compare/RecordData.h"

namespace brantel {

// The records of one file that the comparison has read but not yet settled,
// by index and, in file order, by name. Compact, for a walk that must read
// far ahead: nothing is allocated per record but a name too long for a
// string's own buffer.
class PendingRecords {
public:
    // The next record of the file: its index is one more than the last one's.
    void add(RecordEntry entry);
    // nullptr when the record is settled or not read.
    const RecordEntry* at(std::int32_t index) const noexcept;
    // The k-th (from 0) unsettled record of this name.
    const RecordEntry* withName(std::string_view name, std::size_t k) const noexcept;
    // Unsettled records of this name with an index below `limit`.
    std::size_t countBefore(std::string_view name, std::int32_t limit) const noexcept;
    void settle(std::int32_t index);
    // Forgets the settled records before `index`.
    void trimBefore(std::int32_t index);
    std::int32_t last() const noexcept { return first_ + static_cast<std::int32_t>(slots_.size()) - 1; }

private:
    struct Slot {
        RecordEntry entry;
        std::int32_t nextSame = 0;  // the next unsettled record of this name; 0: none
        bool settled = false;
    };
    // A name's chain of unsettled records, found by open addressing.
    struct Chain {
        std::int32_t head = 0;  // 0: an empty bucket
        std::int32_t tail = 0;
        std::uint32_t hash = 0;
    };

    Slot* slot(std::int32_t index) noexcept;
    const Slot* slot(std::int32_t index) const noexcept;
    std::size_t bucketOf(std::string_view name, std::uint32_t hash) const noexcept;
    void grow();
    void erase(std::size_t bucket) noexcept;

    std::deque<Slot> slots_;
    std::int32_t first_ = 1;  // index of slots_.front()
    std::vector<Chain> chains_ = std::vector<Chain>(64);
    std::size_t chainCount_ = 0;
};

}  // namespace brantel
