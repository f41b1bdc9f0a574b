#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text for data that other programs read back (JSON, OBJ, comparison lines):
// exact floats, UTF-8 names, escaped strings. Each writer puts its text at
// `out` (no terminating zero) and returns the position just past it; the
// caller's buffer must hold the stated maximum. No writer allocates.
namespace brantel {

// "-1.17549435e-38" is the longest shortest form: sign, 9 digits, point, "e-38".
inline constexpr std::size_t kShortestFloatTextMax = 24;

// The shortest decimal text that reads back to the same 4-byte float, given by
// its bit pattern ("0.1", "-0", "1e+38", "1.4e-45"). Infinities and
// not-a-numbers of any kind become "Infinity", "-Infinity" and "NaN".
char* FormatShortestFloat(char* out, std::uint32_t bits) noexcept;

// The same as a JSON value: a number, or the non-finite words in quotes.
char* FormatJsonFloat(char* out, std::uint32_t bits) noexcept;

// As FormatJsonFloat, but a not-a-number other than the usual quiet one
// (0x7FC00000, written "NaN") keeps its bits: "NaN(0x7fc00001)", sign and
// payload in eight hex digits. Readers that want only a number still see a
// string starting with "NaN".
char* FormatExactJsonFloat(char* out, std::uint32_t bits) noexcept;

// The bits a float text stands for: a JSON number read with correct rounding
// to the nearest float, or one of "Infinity", "-Infinity", "NaN" and
// "NaN(0x........)". Nothing for anything else (also for a number beyond the
// float range, which no writer of ours produces).
std::optional<std::uint32_t> ParseExactFloat(std::string_view text) noexcept;

inline bool IsFiniteFloatBits(std::uint32_t bits) noexcept {
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// The UTF-8 bytes of a code point (1 to 4; no check that it is a scalar value).
inline constexpr std::size_t kUtf8PerCodePointMax = 4;
char* FormatUtf8(char* out, char32_t c) noexcept;

// Windows-1252 to UTF-8. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the code points of the same value, so every
// byte gives exactly one character. Needs 3 bytes of room per input byte.
inline constexpr std::size_t kUtf8PerWindows1252Byte = 3;
char* Windows1252ToUtf8(char* out, std::string_view bytes) noexcept;
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 back to Windows-1252, the reverse of Windows1252ToUtf8: every
// character it can give comes back to its byte. A character the code page
// lacks, or a malformed sequence, becomes '?' and counts in `lost`.
std::string Utf8ToWindows1252(std::string_view utf8, std::size_t& lost);

// A JSON string, quotes included: '"' and '\' escaped, control characters as
// \n, \t etc. or \u00XX. A byte that does not begin a well-formed UTF-8
// sequence becomes U+FFFD, so the output is always valid JSON. Needs 6 bytes of
// room per input byte, plus 2.
inline constexpr std::size_t kJsonEscapePerByte = 6;
char* FormatJsonString(char* out, std::string_view utf8) noexcept;
std::string JsonString(std::string_view utf8);

}  // namespace brantel
