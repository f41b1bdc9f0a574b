#include "compare/PendingRecords.h"

namespace brantel {
namespace {

std::uint32_t HashOf(std::string_view name) noexcept {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Mixed, since the table takes the low bits: names that differ only in
    // their last digits ("r1", "r2") would otherwise crowd into long runs.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

}  // namespace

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
    const std::size_t mask = chains_.size() - 1;
    for (std::size_t b = hash & mask;; b = (b + 1) & mask) {
        const Chain& c = chains_[b];
        if (c.head == 0) return b;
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
    const std::uint32_t hash = HashOf(entry.name);
    slots_.push_back({std::move(entry), 0, 0, false});
    const std::int32_t index = last();
    const std::size_t b = bucketOf(slots_.back().entry.name, hash);
    if (chains_[b].head != 0) {
        slot(chains_[b].tail)->nextSame = index;
        slots_.back().prevSame = chains_[b].tail;
        chains_[b].tail = index;
        return;
    }
    chains_[b] = {index, index, hash, 0, 0};
    if (++chainCount_ * 2 > chains_.size()) grow();
}

const RecordEntry* PendingRecords::at(std::int32_t index) const noexcept {
    const Slot* s = slot(index);
    return s && !s->settled ? &s->entry : nullptr;
}

const RecordEntry* PendingRecords::withName(std::string_view name, std::size_t k) const noexcept {
    Chain& c = chains_[bucketOf(name, HashOf(name))];
    if (c.head == 0) return nullptr;
    std::int32_t i = c.head;
    std::size_t place = 0;
    if (c.known != 0 && c.knownPlace <= k) {
        i = c.known;
        place = c.knownPlace;
    }
    for (; place < k; ++place) {
        i = slot(i)->nextSame;
        if (i == 0) return nullptr;
    }
    c.known = i;
    c.knownPlace = static_cast<std::uint32_t>(place);
    return &slot(i)->entry;
}

std::size_t PendingRecords::countBefore(std::string_view name, std::int32_t limit) const noexcept {
    Chain& c = chains_[bucketOf(name, HashOf(name))];
    std::int32_t i = c.head;
    std::size_t n = 1;  // members up to and including i
    if (c.known != 0 && c.known < limit) {
        i = c.known;
        n = c.knownPlace + std::size_t{1};
    } else if (i == 0 || i >= limit) {
        return 0;
    }
    for (std::int32_t next = slot(i)->nextSame; next != 0 && next < limit; next = slot(i)->nextSame) {
        i = next;
        ++n;
    }
    c.known = i;
    c.knownPlace = static_cast<std::uint32_t>(n - 1);
    return n;
}

void PendingRecords::settle(std::int32_t index) {
    Slot* s = slot(index);
    if (!s || s->settled) return;
    s->settled = true;
    const std::size_t b = bucketOf(s->entry.name, HashOf(s->entry.name));
    Chain& c = chains_[b];
    // The known member keeps its place unless it goes or one before it goes.
    if (c.known == index) {
        c.known = s->prevSame;
        if (c.known != 0) --c.knownPlace;
    } else if (c.known != 0 && index < c.known) {
        --c.knownPlace;
    }
    if (s->prevSame != 0) {
        slot(s->prevSame)->nextSame = s->nextSame;
    } else {
        // The chain's key is read through its head: a new head keeps the bucket.
        c.head = s->nextSame;
    }
    if (s->nextSame != 0) {
        slot(s->nextSame)->prevSame = s->prevSame;
    } else {
        c.tail = s->prevSame;
    }
    if (c.head == 0) erase(b);
}

void PendingRecords::trimBefore(std::int32_t index) {
    while (!slots_.empty() && first_ < index && slots_.front().settled) {
        slots_.pop_front();
        ++first_;
    }
}

}  // namespace brantel
