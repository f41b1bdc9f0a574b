#include "ObjectIndex.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <cstring>
#include <string>
#include <vector>

#include "NumberText.h"
#include "ReportText.h"
#include "TextRules.h"

namespace brantel {

ObjectName::ObjectName(std::string_view text) noexcept {
    std::memcpy(bytes_.data(), text.data(), std::min(text.size(), kCapacity));
}

bool SurfaceValues::contains(std::uint32_t value) const {
    return (hasLast_ && value == last_) || seen_.count(value) != 0;
}

void SurfaceValues::add(std::uint32_t value) {
    if (hasLast_ && value == last_) return;
    last_ = value;
    hasLast_ = true;
    if (seen_.insert(value).second) values_.push_back(value);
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

// Names are compared eight capitalised bytes at a time: level 0 holds bytes
// 0-7, level 1 bytes 8-15, level 2 bytes 16-19. Big-endian and padded with
// zeros (names hold none), two keys compare as integers the way the names
// do, and names with equal keys at every level are equal.
constexpr int kLastLevel = 2;
static_assert(ObjectName::kCapacity <= 8 * kLastLevel + 4);

// 12 bytes, so that sorting a million names needs 12 MB beside the entries.
struct alignas(4) SortKey {
    std::uint32_t high;
    std::uint32_t low;
    std::uint32_t index;
};

std::uint32_t CapitalBytes(std::string_view name, std::size_t from) noexcept {
    std::uint32_t word = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
        const unsigned char byte = i < name.size() ? UpperAscii(static_cast<unsigned char>(name[i])) : 0;
        word = (word << 8) | byte;
    }
    return word;
}

void SetKey(SortKey& key, std::string_view name, int level) noexcept {
    const std::size_t from = static_cast<std::size_t>(level) * 8;
    key.high = CapitalBytes(name, from);
    key.low = level == kLastLevel ? 0 : CapitalBytes(name, from + 4);
}

bool KeyLess(const SortKey& a, const SortKey& b) noexcept {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.index < b.index;  // equal names keep their file order
}

// Sorts keys[first, last) by the names from `level` on; the names agree
// before it. A run that ties at one level is sorted by the next, so keys stay
// in one small array and entries are read once a level instead of once a
// comparison.
void SortByName(const FileOrderList& entries, SortKey* first, SortKey* last, int level) {
    for (SortKey* k = first; k != last; ++k) SetKey(*k, entries[k->index].Name.view(), level);
    std::sort(first, last, KeyLess);
    if (level == kLastLevel) return;
    for (SortKey* run = first; run != last;) {
        SortKey* runEnd = run + 1;
        while (runEnd != last && runEnd->high == run->high && runEnd->low == run->low) ++runEnd;
        if (runEnd - run > 1) SortByName(entries, run, runEnd, level + 1);
        run = runEnd;
    }
}

// The file positions of the entries in the order of their names, equal names
// in file order (what a stable sort gives, without its buffer of half the
// entries). Reads the entries only, so a worker thread may run it while they
// are on screen.
GrowBuffer<std::uint32_t> OrderByName(const FileOrderList& entries) {
    const std::size_t n = entries.size();
    std::vector<SortKey> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i].index = static_cast<std::uint32_t>(i);
    SortByName(entries, keys.data(), keys.data() + n, 0);
    GrowBuffer<std::uint32_t> order;
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].index;
    return order;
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
    ObjectsByName.order_ = GrowBuffer<std::uint32_t>();
}

void ObjectIndex::AddObjectEntry(std::string_view name, std::int64_t nameLine, std::uint64_t recordOffset) {
    // Back to file order first: the order by name would not cover the new entry.
    if (!ObjectsByName.order_.empty()) ObjectsByName.order_ = GrowBuffer<std::uint32_t>();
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
    ObjectsByName.order_ = GrowBuffer<std::uint32_t>();  // file order while sorting
    const FileOrderList& entries = ObjectsInFileOrder;
    if (entries.size() < 2) return;
    GrowBuffer<std::uint32_t> order;
    std::future<GrowBuffer<std::uint32_t>> sorted;
    if (whileSorting && entries.size() >= threadFrom) {
        try {
            sorted = std::async(std::launch::async, [&entries] { return OrderByName(entries); });
        } catch (const std::system_error&) {
            // No thread to be had: sort here, the window waits.
        }
    }
    if (sorted.valid()) {
        while (sorted.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) whileSorting();
        order = sorted.get();
    } else {
        order = OrderByName(entries);
    }
    ObjectsByName.order_ = std::move(order);
}

}  // namespace brantel
