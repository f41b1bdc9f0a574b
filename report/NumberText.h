#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/DecimalDigits.h"

// The five number texts of the report. Each writer puts its text at `out`
// (no terminating zero) and returns the position just past it; the caller's
// buffer must hold the writer's maximum length. No writer allocates.
namespace brantel {

// " 0.000000" form needs at most 1 + 18 + 1 + 6 bytes; the exponent form less.
inline constexpr std::size_t kFloatTextMax = 32;
inline constexpr std::size_t kIndexTextMax = 10;
inline constexpr std::size_t kUnsignedTextMax = 20;
inline constexpr std::size_t kSignedTextMax = 20;
inline constexpr std::size_t kHexByteTextLength = 2;

// The float given by its IEEE 754 bit pattern, in the pattern
// " 0.000000;-0.000000": the exact value rounded half away from zero at six
// decimals; magnitudes from 10^18 on in exponent form ("1.15292150460685E18");
// "INF", "-INF", "NAN". A signalling not-a-number cannot be printed: the
// function then writes nothing and returns nullptr.
char* FormatFloatBits(char* out, std::uint32_t bits, char decimalSeparator) noexcept;

// An element index with at least three digits: "000", "007", "1000".
char* FormatIndex(char* out, std::uint32_t index) noexcept;

// Decimal digits only, no sign, no leading zeros.
char* FormatUnsigned(char* out, std::uint64_t value) noexcept;

// Decimal, "-" before negative values.
char* FormatSigned(char* out, std::int64_t value) noexcept;

// The lengths of the texts above, found without writing them (for a line
// whose length is wanted before its text); FloatTextLength gives 0 for a
// signalling not-a-number.
std::size_t FloatTextLength(std::uint32_t bits) noexcept;
inline std::size_t IndexTextLength(std::uint32_t index) noexcept {
    return static_cast<std::size_t>(std::max(3, DigitCount(index)));
}
inline std::size_t UnsignedTextLength(std::uint64_t value) noexcept {
    return static_cast<std::size_t>(DigitCount(value));
}

// Exactly two upper-case hexadecimal digits.
char* FormatHexByte(char* out, std::uint8_t value) noexcept;

}  // namespace brantel
