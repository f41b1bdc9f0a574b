/*
 * Turns floats, code points and strings into text for JSON and back, handling floats as bit
 * patterns so that a not-a-number can keep its payload. The pointer writers chain, each taking the
 * output position and returning the new one. Utf8SequenceLength judges input for both
 * FormatJsonString and Utf8ToWindows1252, which replace a malformed byte and move on by one, so
 * they always reach the end. JsonString and the string form of Windows1252ToUtf8 allocate the
 * worst case, then cut to the length written.
 */
#include "base/DataText.h"

#include "base/Windows1252.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace brantel {
namespace {

constexpr std::uint32_t kQuietNaN = 0x7FC00000u;

char* Copy(char* out, std::string_view text) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

// The lead byte carries the length and the top bits, each later byte six more: U+00E9 becomes C3
// A9, from 0xC0 | 3 and 0x80 | 0x29.
char* FormatUtf8(char* out, char32_t c) noexcept {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8SequenceLength(std::string_view s) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Reads the first byte unchecked, so `s` must not be empty; both callers test their index
    // first.
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;   // no overlong forms
        if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The size test must come first, as the second byte may lie past the end.
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

char* FormatJsonFloat(char* out, std::uint32_t bits) noexcept {
    // JSON has no literal for infinities or not-a-numbers, hence the quoted words.
    if (IsFiniteFloatBits(bits)) return FormatShortestFloat(out, bits);
    *out++ = '"';
    out = FormatShortestFloat(out, bits);
    *out++ = '"';
    return out;
}

char* FormatExactJsonFloat(char* out, std::uint32_t bits) noexcept {
    // A zero mantissa here means an infinity. The sign counts as part of the pattern, so
    // 0xFFC00000 is not the usual quiet one and is written "NaN(0xffc00000)".
    if (IsFiniteFloatBits(bits) || (bits & 0x007FFFFFu) == 0 || bits == kQuietNaN) return FormatJsonFloat(out, bits);
    static constexpr char kHex[] = "0123456789abcdef";
    out = Copy(out, "\"NaN(0x");
    // Highest digit first with leading zeros kept, which gives the fixed width ParseExactFloat
    // relies on.
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = kHex[(bits >> shift) & 0xFu];
    return Copy(out, ")\"");
}

std::optional<std::uint32_t> ParseExactFloat(std::string_view text) noexcept {
    if (text == "Infinity") return 0x7F800000u;
    if (text == "-Infinity") return 0xFF800000u;
    if (text == "NaN") return kQuietNaN;
    // 15 is the 6 characters of the prefix, 8 hex digits and the closing parenthesis at index 14.
    if (text.starts_with("NaN(0x") && text.size() == 15 && text.back() == ')') {
        std::uint32_t bits = 0;
        const char* end = text.data() + 14;
        const auto [at, error] = std::from_chars(text.data() + 6, end, bits, 16);
        // The pattern must really be a not-a-number: "NaN(0x7f800000)" holds the bits of infinity
        // and gives nothing.
        const bool isNaN = !IsFiniteFloatBits(bits) && (bits & 0x007FFFFFu) != 0;
        if (error == std::errc{} && at == end && isNaN) return bits;
        return std::nullopt;
    }
    // JSON's grammar, narrower than what from_chars takes ("nan", "1.", "inf").
    const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') return std::nullopt;
        // Refuses "1." and "1.e5"; a leading point as in ".5" has already failed the first-digit
        // test.
        if (c == '.' && (i + 1 == digits.size() || digits[i + 1] < '0' || digits[i + 1] > '9')) return std::nullopt;
    }
    float value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches what the character test lets through: for "1e+" from_chars stops after the 1, short
    // of the end.
    if (error != std::errc{} || at != text.data() + text.size()) return std::nullopt;
    return std::bit_cast<std::uint32_t>(value);
}

// Adds to `lost` without resetting it, so the caller sets the starting value. Each character
// yields one byte, so the result is never longer than the input.
std::string Utf8ToWindows1252(std::string_view utf8, std::size_t& lost) {
    std::string bytes;
    bytes.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t length = Utf8SequenceLength(utf8.substr(i));
        if (length == 0) {
            bytes.push_back('?');
            ++lost;
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: 7, 5, 4 or 3 for lengths 1 to 4. For C3 A9 that
        // is 3, and 3 << 6 | 0x29 gives U+00E9.
        char32_t c = static_cast<unsigned char>(utf8[i]) & (length == 1 ? 0x7Fu : length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (std::size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += length;
        if (const auto byte = UnicodeToWindows1252(c)) {
            bytes.push_back(static_cast<char>(*byte));
        } else {
            bytes.push_back('?');
            ++lost;
        }
    }
    return bytes;
}

char* Windows1252ToUtf8(char* out, std::string_view bytes) noexcept {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *out++ = c;
        } else {
            out = FormatUtf8(out, Windows1252ToUnicode(b));
        }
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string text(bytes.size() * kUtf8PerWindows1252Byte, '\0');
    text.resize(static_cast<std::size_t>(Windows1252ToUtf8(text.data(), bytes) - text.data()));
    return text;
}

char* FormatJsonString(char* out, std::string_view utf8) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x80) {
            const std::size_t length = Utf8SequenceLength(utf8.substr(i));
            if (length == 0) {
                // Takes three bytes of output, within the six allowed per input byte.
                out = FormatUtf8(out, 0xFFFD);
                ++i;
            } else {
                out = Copy(out, utf8.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        // Each `continue` resumes the outer loop; only bytes without a short escape reach the code
        // below.
        switch (b) {
            case '"': out = Copy(out, "\\\""); continue;
            case '\\': out = Copy(out, "\\\\"); continue;
            case '\b': out = Copy(out, "\\b"); continue;
            case '\f': out = Copy(out, "\\f"); continue;
            case '\n': out = Copy(out, "\\n"); continue;
            case '\r': out = Copy(out, "\\r"); continue;
            case '\t': out = Copy(out, "\\t"); continue;
            default: break;
        }
        if (b < 0x20) {
            out = Copy(out, "\\u00");
            *out++ = kHex[b >> 4];
            *out++ = kHex[b & 0xF];
        } else {
            *out++ = static_cast<char>(b);
        }
    }
    *out++ = '"';
    return out;
}

std::string JsonString(std::string_view utf8) {
    // The extra 2 is for the quotes, so even an empty input has room for its "".
    std::string text(utf8.size() * kJsonEscapePerByte + 2, '\0');
    text.resize(static_cast<std::size_t>(FormatJsonString(text.data(), utf8) - text.data()));
    return text;
}

}  // namespace brantel
