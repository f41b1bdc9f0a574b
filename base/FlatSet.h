#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace brantel {

// A set of unsigned integers in one flat table: a value costs two to four
// slots of its own width, where a node-based set spends some fifty bytes.
// For what grows with the data (distinct surface values, hashes of names).
template <typename T>
class FlatSet {
    static_assert(std::is_unsigned_v<T>);

public:
    // True when `value` was not in the set yet.
    bool insert(T value) {
        if (value == kEmpty) return !std::exchange(hasEmpty_, true);
        if ((size_ + 1) * 2 > capacity_) grow();
        T* slot = find(slots_.get(), capacity_, value);
        if (*slot == value) return false;
        *slot = value;
        ++size_;
        return true;
    }
    bool contains(T value) const noexcept {
        if (value == kEmpty) return hasEmpty_;
        return capacity_ != 0 && *find(slots_.get(), capacity_, value) == value;
    }
    std::size_t size() const noexcept { return size_ + (hasEmpty_ ? 1 : 0); }

private:
    static constexpr T kEmpty = 0;

    static std::size_t spread(T value) noexcept {
        // Multiplicative hashing: counts and hashes alike spread over the table.
        const std::uint64_t h = std::uint64_t{value} * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
    static T* find(T* table, std::size_t capacity, T value) noexcept {
        const std::size_t mask = capacity - 1;
        for (std::size_t i = spread(value) & mask;; i = (i + 1) & mask) {
            if (table[i] == value || table[i] == kEmpty) return table + i;
        }
    }
    void grow() {
        const std::size_t capacity = capacity_ ? capacity_ * 2 : 64;
        auto table = std::make_unique<T[]>(capacity);  // zeroed: every slot empty
        for (std::size_t i = 0; i < capacity_; ++i) {
            if (slots_[i] != kEmpty) *find(table.get(), capacity, slots_[i]) = slots_[i];
        }
        slots_ = std::move(table);
        capacity_ = capacity;
    }

    std::unique_ptr<T[]> slots_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;  // besides the empty marker's value
    bool hasEmpty_ = false;
};

}  // namespace brantel
