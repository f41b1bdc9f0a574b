#include "report/ObjectIndex.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <system_error>
#include <cstring>
#include <string>
#include <vector>

#include "report/NumberText.h"
#include "report/ReportText.h"
#include "base/TextRules.h"

namespace brantel {

ObjectName::ObjectName(std::string_view text) noexcept {
    // Up to the first zero only: the bytes after the name stay zero.
    const std::size_t n = std::min(text.size(), kCapacity);
    const void* zero = std::memchr(text.data(), 0, n);
    std::memcpy(bytes_.data(), text.data(),
                zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()) : n);
}

bool SurfaceValues::contains(std::uint32_t value) const {
    return (hasLast_ && value == last_) || seen_.contains(value);
}

void SurfaceValues::add(std::uint32_t value) {
    if (hasLast_ && value == last_) return;
    last_ = value;
    hasLast_ = true;
    if (seen_.insert(value)) values_.push_back(value);
}

bool ContainsValue(const SurfaceValues& list, std::uint32_t value) { return list.contains(value); }

void AddSurfaceValue(SurfaceValues& list, std::uint32_t value) { list.add(value); }

void SortValues(std::vector<std::uint32_t>& values) { std::sort(values.begin(), values.end()); }

void AppendSurfaceSummary(ReportText& report, SurfaceValues& values, std::string_view fileName) {
    report.AddLine("\r\n\r\n=> Surface Variation:");
    SortValues(values.values());
    std::string line(fileName);
    line += "  ";
    line.reserve(line.size() + values.values().size() * 11);
    char digits[kUnsignedTextMax];
    for (const std::uint32_t value : values.values()) {
        line += ' ';
        line.append(digits, FormatUnsigned(digits, value));
    }
    report.AddLine(line);
}

bool NameKeyLess(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ka = UpperAscii(static_cast<unsigned char>(a[i]));
        const unsigned char kb = UpperAscii(static_cast<unsigned char>(b[i]));
        if (ka != kb) return ka < kb;
    }
    return a.size() < b.size();
}

namespace {

// A sort key is four capitalised bytes of a name, big-endian and padded with
// zeros (names hold none), above the entry's file position: as integers keys
// compare the way those bytes do, equal bytes leaving file order. Level L
// holds bytes 4L to 4L+3; names with equal bytes at every level are equal.
// The file position in the low half is what the order by name keeps, so the
// keys themselves become that order: no second array beside them.
constexpr int kLastLevel = 4;
static_assert(ObjectName::kCapacity <= 4 * (kLastLevel + 1));

std::uint64_t KeyAt(const FileOrderList& entries, std::uint64_t key, int level) noexcept {
    const std::uint32_t position = OrderPosition(key);
    const auto& name = entries[position].Name.padded();
    std::uint64_t bytes = 0;
    for (std::size_t i = static_cast<std::size_t>(level) * 4, end = i + 4; i < end; ++i) {
        bytes = (bytes << 8) | UpperAscii(static_cast<unsigned char>(name[i]));
    }
    return bytes << 32 | position;
}

void KeyAll(const FileOrderList& entries, std::uint64_t* first, std::uint64_t* last, int level) noexcept {
    for (std::uint64_t* k = first; k != last; ++k) *k = KeyAt(entries, *k, level);
}

void SortByName(const FileOrderList& entries, std::uint64_t* first, std::uint64_t* last, int level);

// SortByName on keys that already hold their bytes at `level`.
void SortKeyed(const FileOrderList& entries, std::uint64_t* first, std::uint64_t* last, int level) {
    std::sort(first, last);
    if (level == kLastLevel) return;
    for (std::uint64_t* run = first; run != last;) {
        std::uint64_t* runEnd = run + 1;
        while (runEnd != last && (*runEnd >> 32) == (*run >> 32)) ++runEnd;
        if (runEnd - run > 1) SortByName(entries, run, runEnd, level + 1);
        run = runEnd;
    }
}

// Sorts keys[first, last) by the names from `level` on; the names agree
// before it. A run that ties at one level is sorted by the next; its keys
// are then in file order, so the entries are read front to back.
void SortByName(const FileOrderList& entries, std::uint64_t* first, std::uint64_t* last, int level) {
    KeyAll(entries, first, last, level);
    SortKeyed(entries, first, last, level);
}

// SortByName with the work shared by a second thread. The keys are parted
// at the bytes of a sample's median, all keys with those bytes in the upper
// part, so that no run of equal bytes is cut; each part is then sorted on
// its own thread. Where every key has the same bytes, the next level parts.
void SortByNameOnTwoThreads(const FileOrderList& entries, std::uint64_t* first, std::uint64_t* last) {
    const auto n = static_cast<std::size_t>(last - first);
    for (int level = 0; level <= kLastLevel; ++level) {
        KeyAll(entries, first, last, level);
        std::array<std::uint64_t, 255> sample{};
        const std::size_t taken = std::min(sample.size(), n);
        for (std::size_t i = 0; i < taken; ++i) sample[i] = first[i * n / taken];
        std::nth_element(sample.begin(), sample.begin() + taken / 2, sample.begin() + taken);
        const std::uint64_t bytes = sample[taken / 2] >> 32;
        std::uint64_t* middle = std::partition(first, last, [bytes](std::uint64_t k) { return (k >> 32) < bytes; });
        if (middle == first) {
            // The median's bytes are the least: they alone make the lower part.
            middle = std::partition(first, last, [bytes](std::uint64_t k) { return (k >> 32) == bytes; });
        }
        if (middle == last) continue;
        std::future<void> upper;
        try {
            upper = std::async(std::launch::async, [&] { SortKeyed(entries, middle, last, level); });
        } catch (const std::system_error&) {
            SortKeyed(entries, middle, last, level);  // no thread to be had
        }
        SortKeyed(entries, first, middle, level);
        if (upper.valid()) upper.get();
        return;
    }
    // Every name the same: file order.
    std::sort(first, last);
}

// The entries' file positions in the order of their names, equal names in
// file order (what a stable sort gives, without its buffer). Reads the
// entries only, so a worker thread may run it while they are on screen.
GrowBuffer<std::uint64_t> OrderByName(const FileOrderList& entries, bool twoThreads) {
    const std::size_t n = entries.size();
    GrowBuffer<std::uint64_t> keys;
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = i;
    if (twoThreads) {
        SortByNameOnTwoThreads(entries, keys.data(), keys.data() + n);
    } else {
        SortByName(entries, keys.data(), keys.data() + n, 0);
    }
    return keys;
}

}  // namespace

ObjectIndex::ObjectIndex(ObjectIndex&& other) noexcept
    : ObjectsInFileOrder(std::move(other.ObjectsInFileOrder)) {
    ObjectsByName.order_ = std::move(other.ObjectsByName.order_);
}

ObjectIndex& ObjectIndex::operator=(ObjectIndex&& other) noexcept {
    ObjectsInFileOrder.entries_ = std::move(other.ObjectsInFileOrder.entries_);
    ObjectsByName.order_ = std::move(other.ObjectsByName.order_);
    return *this;
}

void ObjectIndex::clear() noexcept {
    // Gives the pages back: the next report may be small.
    ObjectsInFileOrder.entries_ = GrowBuffer<ObjectEntry>();
    ObjectsByName.order_ = GrowBuffer<std::uint64_t>();
}

void ObjectIndex::AddObjectEntry(std::string_view name, std::int64_t nameLine, std::uint64_t recordOffset) {
    // Back to file order first: the order by name would not cover the new entry.
    if (!ObjectsByName.order_.empty()) ObjectsByName.order_ = GrowBuffer<std::uint64_t>();
    ObjectsInFileOrder.entries_.push_back(ObjectEntry{ObjectName(name), nameLine, recordOffset, {}});
}

void ObjectIndex::SetFirstElementLine(Section section, std::int64_t line) noexcept {
    GrowBuffer<ObjectEntry>& entries = ObjectsInFileOrder.entries_;
    if (entries.empty()) return;
    const std::int64_t delta = line - entries.back().NameLine;
    if (delta <= 0 || delta > std::int64_t{UINT32_MAX}) return;
    entries.back().FirstElementLineDelta[SectionNumber(section)] = static_cast<std::uint32_t>(delta);
}

void ObjectIndex::FinishObjectIndex(const std::function<void()>& whileSorting, std::size_t threadFrom) {
    ObjectsByName.order_ = GrowBuffer<std::uint64_t>();  // file order while sorting
    const FileOrderList& entries = ObjectsInFileOrder;
    if (entries.size() < 2) return;
    GrowBuffer<std::uint64_t> order;
    std::future<GrowBuffer<std::uint64_t>> sorted;
    if (whileSorting && entries.size() >= threadFrom) {
        try {
            sorted = std::async(std::launch::async, [&entries] { return OrderByName(entries, true); });
        } catch (const std::system_error&) {
            // No thread to be had: sort here, the window waits.
        }
    }
    if (sorted.valid()) {
        while (sorted.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) whileSorting();
        order = sorted.get();
    } else {
        order = OrderByName(entries, false);
    }
    ObjectsByName.order_ = std::move(order);
}

}  // namespace brantel
