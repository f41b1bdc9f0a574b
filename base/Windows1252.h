#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Names in collision files and the report are 8-bit text in Windows-1252. The
// five bytes that code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// keep the code point of their own value, so every byte is one character and
// every text converts back to the same bytes.
namespace brantel {

namespace windows1252_detail {
// 0x80..0x9F; every other byte is the code point of its own value.
inline constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};
}  // namespace windows1252_detail

constexpr char16_t Windows1252ToUnicode(std::uint8_t byte) noexcept {
    return byte >= 0x80 && byte < 0xA0 ? windows1252_detail::kHighControls[byte - 0x80u] : char16_t{byte};
}

// The byte for a code point, or nothing where the code page lacks it.
constexpr std::optional<std::uint8_t> UnicodeToWindows1252(char32_t c) noexcept {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    const auto& high = windows1252_detail::kHighControls;
    for (std::size_t i = 0; i < high.size(); ++i) {
        if (high[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

}  // namespace brantel
