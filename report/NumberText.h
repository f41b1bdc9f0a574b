#pragma once

#include <cstddef>
#include <cstdint>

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

// Exactly two upper-case hexadecimal digits.
char* FormatHexByte(char* out, std::uint8_t value) noexcept;

}  // namespace brantel
