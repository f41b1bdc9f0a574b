#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// What every writer of decimal numbers needs: the texts of 00 to 99 and the
// powers of ten that fit 64 bits.
namespace brantel {

inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// 10^0 to 10^19.
inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

// The digits of `value` in decimal: 1 for 0. Without a loop: a chain of
// divisions was a quarter of the shortest float's formatting.
inline int DigitCount(std::uint64_t value) noexcept {
    // width * log10(2) rounded down, by 1233 / 4096: the value has that many
    // digits, or one more once it reaches ten to that power.
    const int atLeast = (static_cast<int>(std::bit_width(value)) * 1233) >> 12;
    return std::max(1, atLeast + int{value >= kPowersOfTen[static_cast<std::size_t>(atLeast)]});
}

// Exactly `count` digits of `value` (its low-order ones), leading zeros included.
inline char* WriteDigits(char* out, std::uint64_t value, int count) noexcept {
    char* const end = out + count;
    char* p = end;
    while (count >= 2) {
        const auto pair = static_cast<std::size_t>(value % 100);
        value /= 100;
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * pair], 2);
        count -= 2;
    }
    if (count != 0) *--p = static_cast<char>('0' + value % 10);
    return end;
}

}  // namespace brantel
