#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <span>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string_view>
#include <vector>

#include "format/CollisionFormat.h"
#include "base/FlatSet.h"
#include "base/GrowBuffer.h"

namespace brantel {

class ReportText;

// A name of 0 to 20 bytes, held inline so that a million entries stay compact.
// Like a name in the file it ends at its first zero byte, so it needs no
// length beside it.
class ObjectName {
public:
    static constexpr std::size_t kCapacity = 20;
    ObjectName() = default;
    explicit ObjectName(std::string_view text) noexcept;
    std::string_view view() const noexcept {
        const void* zero = std::memchr(bytes_.data(), 0, kCapacity);
        return {bytes_.data(), zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes_.data())
                                    : kCapacity};
    }
    // The name followed by zeros: what a sort reads without finding the end first.
    const std::array<char, kCapacity>& padded() const noexcept { return bytes_; }

private:
    std::array<char, kCapacity> bytes_{};
};

// A number of 48 bits in six bytes (signed types sign-extend), read and
// written as T: with two of them an entry takes 48 bytes instead of 56.
// 2^47 lines or 2^48 bytes lie far beyond any report a window can hold.
template <typename T>
class Packed48 {
public:
    constexpr Packed48(T value = 0) noexcept  // NOLINT: stands in for a T
        : parts_{static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(value >> 16),
                 static_cast<std::uint16_t>(value >> 32)} {}
    constexpr operator T() const noexcept {  // NOLINT: reads as a T
        const std::uint64_t raw = std::uint64_t{parts_[0]} | std::uint64_t{parts_[1]} << 16 |
                                  std::uint64_t{parts_[2]} << 32;
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(static_cast<std::int64_t>(raw << 16) >> 16);
        } else {
            return static_cast<T>(raw);
        }
    }

private:
    std::array<std::uint16_t, 3> parts_;
};

struct ObjectEntry {
    ObjectName Name;
    // Index of the report line "Name: ..."; the record's header line is the one
    // before. Wider than 32 bits: a report of billions of lines must not wrap.
    Packed48<std::int64_t> NameLine = 0;
    // File offset of the record's tag, so a view can read the record again.
    Packed48<std::uint64_t> RecordOffset = 0;
    // Lines from the name line to each section's first element line; 0 when the
    // section has no element lines (hidden, empty, or too far to say in 32 bits).
    std::array<std::uint32_t, kSectionCount> FirstElementLineDelta{};

    // The report line of element 0 of `section` (element i is on that line + i),
    // or -1 when the section has no element lines.
    std::int64_t FirstElementLine(Section section) const noexcept {
        const std::uint32_t delta = FirstElementLineDelta[SectionNumber(section)];
        return delta == 0 ? -1 : std::int64_t{NameLine} + delta;
    }
};

static_assert(sizeof(ObjectEntry) == 48);

// The distinct surface values of one load in order of first appearance.
class SurfaceValues {
public:
    const std::vector<std::uint32_t>& values() const noexcept { return values_; }
    std::vector<std::uint32_t>& values() noexcept { return values_; }
    bool contains(std::uint32_t value) const;
    void add(std::uint32_t value);

private:
    std::vector<std::uint32_t> values_;
    FlatSet<std::uint32_t> seen_;  // a few bytes a value: there may be millions
    // Neighbouring elements mostly share their surface: skip the hash then.
    std::uint32_t last_ = 0;
    bool hasLast_ = false;
};

bool ContainsValue(const SurfaceValues& list, std::uint32_t value);
void AddSurfaceValue(SurfaceValues& list, std::uint32_t value);
// Ascending as unsigned 32-bit numbers.
void SortValues(std::vector<std::uint32_t>& values);
// Two empty lines, "=> Surface Variation:", then "<fileName>   v1 v2 ...".
void AppendSurfaceSummary(ReportText& report, SurfaceValues& values, std::string_view fileName);

// Sort key order: ASCII letters compared as capitals, every other byte as it is,
// unsigned, a key that begins another being the smaller.
bool NameKeyLess(std::string_view a, std::string_view b) noexcept;

// The entries of the report on screen in file order, held once for both lists.
class FileOrderList {
public:
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const ObjectEntry& operator[](std::size_t i) const noexcept { return entries_[i]; }
    const ObjectEntry& back() const noexcept { return entries_.back(); }
    const ObjectEntry* begin() const noexcept { return entries_.data(); }
    const ObjectEntry* end() const noexcept { return entries_.data() + entries_.size(); }

private:
    friend class ObjectIndex;
    // Grows in place (see GrowBuffer): a million entries never exist twice.
    GrowBuffer<ObjectEntry> entries_;
};

// The file position an entry of the order by name holds.
constexpr std::uint32_t OrderPosition(std::uint64_t orderEntry) noexcept {
    return static_cast<std::uint32_t>(orderEntry);
}

// The same entries by name: an order over the file-order list, which stays
// file order itself until the index is finished.
class NameOrderList {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ObjectEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const ObjectEntry*;
        using reference = const ObjectEntry&;

        Iterator() = default;
        Iterator(const NameOrderList* list, std::size_t i) noexcept : list_(list), i_(i) {}
        reference operator*() const noexcept { return (*list_)[i_]; }
        pointer operator->() const noexcept { return &(*list_)[i_]; }
        Iterator& operator++() noexcept {
            ++i_;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator was = *this;
            ++i_;
            return was;
        }
        bool operator==(const Iterator& other) const noexcept { return i_ == other.i_; }

    private:
        const NameOrderList* list_ = nullptr;
        std::size_t i_ = 0;
    };

    explicit NameOrderList(const FileOrderList& entries) noexcept : entries_(&entries) {}
    std::size_t size() const noexcept { return entries_->size(); }
    bool empty() const noexcept { return entries_->empty(); }
    const ObjectEntry& operator[](std::size_t i) const noexcept {
        return (*entries_)[order_.empty() ? i : OrderPosition(order_[i])];
    }
    const ObjectEntry& back() const noexcept { return (*this)[size() - 1]; }
    Iterator begin() const noexcept { return {this, 0}; }
    Iterator end() const noexcept { return {this, size()}; }

private:
    friend class ObjectIndex;
    const FileOrderList* entries_;
    // File positions by name in the low 32 bits (see OrderPosition); empty: file order.
    GrowBuffer<std::uint64_t> order_;
};

// Where a walk notes the objects it writes into a report: the index on
// screen, or a store that hands them on with the lines they belong to.
class ObjectEntrySink {
public:
    virtual void AddObjectEntry(std::string_view name, std::int64_t nameLine, std::uint64_t recordOffset) = 0;
    // Notes where the last entry's section begins in the report.
    virtual void SetFirstElementLine(Section section, std::int64_t line) noexcept = 0;

protected:
    ~ObjectEntrySink() = default;
};

// The objects of the report on screen, in two orders. Both lists always
// describe the same entries: during a load they grow together in file order,
// so the name search and the object list follow the report being written; at
// the end ObjectsByName becomes the order by name.
class ObjectIndex final : public ObjectEntrySink {
public:
    FileOrderList ObjectsInFileOrder;
    NameOrderList ObjectsByName{ObjectsInFileOrder};

    ObjectIndex() = default;
    ObjectIndex(const ObjectIndex&) = delete;
    ObjectIndex& operator=(const ObjectIndex&) = delete;
    ObjectIndex(ObjectIndex&& other) noexcept;
    ObjectIndex& operator=(ObjectIndex&& other) noexcept;

    void clear() noexcept;
    void AddObjectEntry(std::string_view name, std::int64_t nameLine, std::uint64_t recordOffset = 0) override;
    void SetFirstElementLine(Section section, std::int64_t line) noexcept override;

    // Orders ObjectsByName by name (stable). From `threadFrom` entries on the
    // order is computed on a worker thread while `whileSorting` is called
    // every few milliseconds, so a window can keep painting; the lists stay
    // readable (in file order) meanwhile and must not change.
    static constexpr std::size_t kSortThreadFrom = 50000;
    void FinishObjectIndex(const std::function<void()>& whileSorting = {},
                           std::size_t threadFrom = kSortThreadFrom);
};

}  // namespace brantel
