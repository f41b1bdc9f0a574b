/*
 * Keeps a file's unsettled records in a deque addressed by record index, and links those of equal
 * name into chains found through a hash table. add() appends to both, settle() unlinks a record
 * but leaves its slot, and trimBefore() later drops settled slots from the front. Links are record
 * indices with 0 as the end, so indices must be above 0 and follow each other without gaps.
 */
#include "compare/PendingRecords.h"

namespace brantel {
namespace {

std::uint32_t HashOf(std::string_view name) noexcept {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

}  // namespace

// With first_ at 5, index 7 is slots_[2]. When the deque is empty, last() is first_ - 1, so the
// range test turns every index away.
PendingRecords::Slot* PendingRecords::slot(std::int32_t index) noexcept {
    if (index < first_ || index > last()) return nullptr;
    return &slots_[static_cast<std::size_t>(index - first_)];
}

const PendingRecords::Slot* PendingRecords::slot(std::int32_t index) const noexcept {
    if (index < first_ || index > last()) return nullptr;
    return &slots_[static_cast<std::size_t>(index - first_)];
}

// The bucket holding the name's chain, or the empty bucket where it would go.
std::size_t PendingRecords::bucketOf(std::string_view name, std::uint32_t hash) const noexcept {
    // The size starts at 64 and only doubles, so the mask can replace a remainder. The loop relies
    // on add() leaving at least half the buckets empty.
    const std::size_t mask = chains_.size() - 1;
    for (std::size_t b = hash & mask;; b = (b + 1) & mask) {
        const Chain& c = chains_[b];
        if (c.head == 0) return b;
        // Equal hashes may belong to different names, so the head's name decides. The head's slot
        // is still there because trimBefore() stops at an unsettled record.
        if (c.hash == hash && slot(c.head)->entry.name == name) return b;
    }
}

void PendingRecords::grow() {
    std::vector<Chain> old(chains_.size() * 2);
    old.swap(chains_);
    for (const Chain& c : old) {
        if (c.head == 0) continue;
        const std::size_t mask = chains_.size() - 1;
        std::size_t b = c.hash & mask;
        while (chains_[b].head != 0) b = (b + 1) & mask;
        chains_[b] = c;
    }
}

// Linear probing's deletion: later members of the run move back into the gap.
void PendingRecords::erase(std::size_t gap) noexcept {
    const std::size_t mask = chains_.size() - 1;
    chains_[gap] = {};
    --chainCount_;
    for (std::size_t b = (gap + 1) & mask; chains_[b].head != 0; b = (b + 1) & mask) {
        // With 64 buckets, a gap at 62 and b at 1, a chain whose home is 63 stays, while one whose
        // home is 62 must move or the gap would end its search early.
        const std::size_t home = chains_[b].hash & mask;
        // Move it when its home does not lie cyclically in (gap, b].
        const bool homeAfterGap = gap < b ? (home > gap && home <= b) : (home > gap || home <= b);
        if (homeAfterGap) continue;
        chains_[gap] = chains_[b];
        chains_[b] = {};
        gap = b;
    }
}

void PendingRecords::add(RecordEntry entry) {
    if (slots_.empty()) first_ = entry.index;
    // Hashed before the move below, which may leave entry.name empty.
    const std::uint32_t hash = HashOf(entry.name);
    slots_.push_back({std::move(entry), 0, false});
    const std::int32_t index = last();
    const std::size_t b = bucketOf(slots_.back().entry.name, hash);
    if (chains_[b].head != 0) {
        slot(chains_[b].tail)->nextSame = index;
        chains_[b].tail = index;
        return;
    }
    chains_[b] = {index, index, hash};
    // The 33rd chain makes 66 > 64 and doubles the table to 128 buckets.
    if (++chainCount_ * 2 > chains_.size()) grow();
}

const RecordEntry* PendingRecords::at(std::int32_t index) const noexcept {
    const Slot* s = slot(index);
    return s && !s->settled ? &s->entry : nullptr;
}

const RecordEntry* PendingRecords::withName(std::string_view name, std::size_t k) const noexcept {
    const Chain& c = chains_[bucketOf(name, HashOf(name))];
    for (std::int32_t i = c.head; i != 0; i = slot(i)->nextSame, --k) {
        if (k == 0) return &slot(i)->entry;
    }
    return nullptr;
}

std::size_t PendingRecords::countBefore(std::string_view name, std::int32_t limit) const noexcept {
    const Chain& c = chains_[bucketOf(name, HashOf(name))];
    std::size_t n = 0;
    // add() appends at the tail, so a chain ascends by index and the count can stop at the first
    // one not below the limit.
    for (std::int32_t i = c.head; i != 0 && i < limit; i = slot(i)->nextSame) ++n;
    return n;
}

void PendingRecords::settle(std::int32_t index) {
    Slot* s = slot(index);
    if (!s || s->settled) return;
    s->settled = true;
    // Looked up while the record is still linked, since bucketOf() compares names through the
    // chain's head.
    const std::size_t b = bucketOf(s->entry.name, HashOf(s->entry.name));
    Chain& c = chains_[b];
    if (c.head == index) {
        // The chain's key is read through its head: a new head keeps the bucket.
        c.head = s->nextSame;
        if (c.head == 0) erase(b);
        return;
    }
    std::int32_t before = c.head;
    while (slot(before)->nextSame != index) before = slot(before)->nextSame;
    slot(before)->nextSame = s->nextSame;
    if (c.tail == index) c.tail = before;
}

void PendingRecords::trimBefore(std::int32_t index) {
    // An unsettled record at the front holds back settled ones behind it, which keeps the indices
    // in the deque contiguous.
    while (!slots_.empty() && first_ < index && slots_.front().settled) {
        slots_.pop_front();
        ++first_;
    }
}

}  // namespace brantel
