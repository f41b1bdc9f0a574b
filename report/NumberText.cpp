#include "report/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/DecimalDigits.h"

namespace brantel {
namespace {

// -Wpedantic rejects __int128 without the __extension__ marker.
__extension__ typedef unsigned __int128 u128;

// 10^0 .. 10^38 (10^39 is past 2^128); the largest float is below 10^39.
constexpr std::array<u128, 39> kPow10Wide = [] {
    std::array<u128, 39> powers{};
    u128 p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

constexpr std::uint64_t kMillion = 1000000;
constexpr std::uint64_t kFixedLimit = 1000000000000000000;  // 10^18
constexpr std::uint64_t kSignificandLimit = 1000000000000000;  // 10^15

inline void WritePair(char* out, std::uint64_t pair) noexcept {
    std::memcpy(out, &kDigitPairs[2 * pair], 2);
}

// Digit pairs by fixed-point multiplication rather than a division per pair:
// value * ceil(2^Shift / 10^(2 * (Pairs - 1))) holds the leading pair in its
// integer part and the rest as a binary fraction, which each multiplication by
// 100 moves on by one pair. The rounding up of the constant adds less than
// value / 2^Shift, which stays below the gap of 10^(2 - 2 * Pairs) to the next
// digit through all the pairs; tests check every value below 10^8.
template <int Pairs, int Shift>
struct PairCursor {
    static_assert(Pairs >= 2 && Pairs <= 4);
    static constexpr std::uint64_t kOne = std::uint64_t{1} << Shift;
    static constexpr std::uint64_t kScale = (kOne + kPowersOfTen[2 * (Pairs - 1)] - 1) / kPowersOfTen[2 * (Pairs - 1)];
    // Products and fractions times 100 both stay below 100 * 2^Shift.
    static_assert(Shift <= 57);

    explicit PairCursor(std::uint64_t value) noexcept : fixed(value * kScale) {}
    std::uint64_t leading() const noexcept { return fixed >> Shift; }
    std::uint64_t next() noexcept {
        fixed = (fixed & (kOne - 1)) * 100;
        return fixed >> Shift;
    }

    std::uint64_t fixed;
};

using SixDigits = PairCursor<3, 44>;
using EightDigits = PairCursor<4, 57>;

// Exactly six digits of a value below 10^6, leading zeros included.
inline char* WriteSixDigits(char* out, std::uint64_t value) noexcept {
    SixDigits digits(value);
    WritePair(out, digits.leading());
    WritePair(out + 2, digits.next());
    WritePair(out + 4, digits.next());
    return out + 6;
}

// Exactly eight digits of a value below 10^8, leading zeros included.
inline char* WriteEightDigits(char* out, std::uint64_t value) noexcept {
    EightDigits digits(value);
    WritePair(out, digits.leading());
    WritePair(out + 2, digits.next());
    WritePair(out + 4, digits.next());
    WritePair(out + 6, digits.next());
    return out + 8;
}

// The leading pair without a leading zero.
inline char* WriteLeadingPair(char* out, std::uint64_t pair) noexcept {
    if (pair < 10) {
        *out = static_cast<char>('0' + pair);
        return out + 1;
    }
    WritePair(out, pair);
    return out + 2;
}

// Below 10^4.
inline char* WriteShortUnsigned(char* out, std::uint64_t value) noexcept {
    if (value < 100) return WriteLeadingPair(out, value);
    out = WriteLeadingPair(out, value / 100);
    WritePair(out, value % 100);
    return out + 2;
}

// From 10^4 up: the leading pair, then the rest in pairs, eight digits at a
// time past 10^8.
char* WriteLongUnsigned(char* out, std::uint64_t value) noexcept {
    if (value < 1000000) {
        SixDigits digits(value);
        out = WriteLeadingPair(out, digits.leading());
        WritePair(out, digits.next());
        WritePair(out + 2, digits.next());
        return out + 4;
    }
    if (value < 100000000) {
        EightDigits digits(value);
        out = WriteLeadingPair(out, digits.leading());
        WritePair(out, digits.next());
        WritePair(out + 2, digits.next());
        WritePair(out + 4, digits.next());
        return out + 6;
    }
    const std::uint64_t high = value / 100000000;
    out = high < 10000 ? WriteShortUnsigned(out, high) : WriteLongUnsigned(out, high);
    return WriteEightDigits(out, value % 100000000);
}

inline char* WriteUnsigned(char* out, std::uint64_t value) noexcept {
    // Most numbers of a report (integer parts, corners, surfaces) are small.
    return value < 10000 ? WriteShortUnsigned(out, value) : WriteLongUnsigned(out, value);
}

inline char* WriteLiteral(char* out, const char* text, std::size_t length) noexcept {
    std::memcpy(out, text, length);
    return out + length;
}

// The integer part of a fixed text, which always has a separator and six
// decimals after it. Below 10^4, nearly every coordinate, the digit count
// costs no branch (random lengths mispredict): four digits are stored, the end
// moves by the count, and the decimals overwrite what lies past it.
inline char* WriteWholePart(char* out, std::uint64_t whole) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        if (whole < 10000) {
            std::uint16_t high = 0;
            std::uint16_t low = 0;
            std::memcpy(&high, &kDigitPairs[2 * (whole / 100)], 2);
            std::memcpy(&low, &kDigitPairs[2 * (whole % 100)], 2);
            const int count = 1 + int{whole >= 10} + int{whole >= 100} + int{whole >= 1000};
            const std::uint32_t digits = (high | std::uint32_t{low} << 16) >> (8 * (4 - count));
            std::memcpy(out, &digits, 4);
            return out + count;
        }
    }
    return WriteUnsigned(out, whole);
}

// `micros` is the magnitude in millionths, already rounded.
inline char* WriteFixed(char* out, bool negative, std::uint64_t micros, char separator) noexcept {
    *out++ = negative && micros != 0 ? '-' : ' ';  // no "-0.000000"
    const std::uint64_t whole = micros / kMillion;
    out = WriteWholePart(out, whole);
    *out++ = separator;
    return WriteSixDigits(out, micros - whole * kMillion);
}

// Magnitude `value` >= 10^18, an integer below 10^39.
char* WriteExponentForm(char* out, bool negative, u128 value, char separator) noexcept {
    std::size_t digits = 19;
    while (digits < kPow10Wide.size() && value >= kPow10Wide[digits]) ++digits;

    // Round to 15 significant digits, half away from zero. The value is exact,
    // so a remainder of half the divisor or more rounds up.
    const u128 divisor = kPow10Wide[digits - 15];
    auto significand = static_cast<std::uint64_t>(value / divisor);
    const u128 remainder = value % divisor;
    if (remainder >= divisor / 2) ++significand;
    if (significand == kSignificandLimit) {  // 9.99...95 rounds to 10.0
        significand /= 10;
        ++digits;
    }

    int kept = 15;
    while (significand % 10 == 0) {
        significand /= 10;
        --kept;
    }

    if (negative) *out++ = '-';
    // Digits go one place to the right; the first then moves in front of the separator.
    WriteDigits(out + 1, significand, kept);
    out[0] = out[1];
    if (kept > 1) {
        out[1] = separator;
        out += kept + 1;
    } else {
        out += 1;
    }
    *out++ = 'E';
    return WriteUnsigned(out, digits - 1);
}

}  // namespace

char* FormatFloatBits(char* out, std::uint32_t bits, char decimalSeparator) noexcept {
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;

    if (biased == 0xFF) {
        if (fraction == 0) return negative ? WriteLiteral(out, "-INF", 4) : WriteLiteral(out, "INF", 3);
        if ((fraction & 0x400000) != 0) return WriteLiteral(out, "NAN", 3);
        return nullptr;  // signalling
    }

    // value = mantissa * 2^exponent exactly.
    const std::uint64_t mantissa = biased != 0 ? (fraction | 0x800000) : fraction;
    const int exponent = (biased != 0 ? static_cast<int>(biased) : 1) - 150;

    if (exponent < 0) {
        // Below 2^23, with a fraction: millionths = mantissa * 10^6 / 2^shift,
        // rounded half up on the magnitude, i.e. half away from zero.
        // mantissa * 10^6 < 2^44, so any shift past 44 gives zero anyway; the
        // cut at 64 only keeps the shifts defined.
        const auto shift = static_cast<unsigned>(-exponent);
        if (shift >= 64) return WriteFixed(out, negative, 0, decimalSeparator);
        const std::uint64_t scaled = mantissa * kMillion;
        const std::uint64_t micros = (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
        return WriteFixed(out, negative, micros, decimalSeparator);
    }

    // 2^23 and more: an integer. Up to exponent 36 it is below 2^60 and fits
    // 64 bits; from 37 on it is at least 2^60 > 10^18.
    if (exponent <= 36) {
        const std::uint64_t value = mantissa << exponent;
        if (value < kFixedLimit) {
            *out++ = negative ? '-' : ' ';
            out = WriteUnsigned(out, value);
            *out++ = decimalSeparator;
            return WriteLiteral(out, "000000", 6);
        }
    }
    return WriteExponentForm(out, negative, u128{mantissa} << exponent, decimalSeparator);
}

std::size_t FloatTextLength(std::uint32_t bits) noexcept {
    // FormatFloatBits's cases, with the texts' lengths in place of the texts:
    // a sign or blank, the whole part, the separator and six decimals. Kept
    // apart: sharing the cases made the writer a tenth slower on small
    // records; the long test holds the two equal on every bit pattern.
    constexpr std::size_t kAroundWholePart = 1 + 1 + 6;
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;

    if (biased == 0xFF) {
        if (fraction == 0) return negative ? 4 : 3;
        return (fraction & 0x400000) != 0 ? 3 : 0;
    }
    const std::uint64_t mantissa = biased != 0 ? (fraction | 0x800000) : fraction;
    const int exponent = (biased != 0 ? static_cast<int>(biased) : 1) - 150;
    if (exponent < 0) {
        const auto shift = static_cast<unsigned>(-exponent);
        if (shift >= 64) return kAroundWholePart + 1;
        const std::uint64_t micros = (mantissa * kMillion + (std::uint64_t{1} << (shift - 1))) >> shift;
        return kAroundWholePart + static_cast<std::size_t>(DigitCount(micros / kMillion));
    }
    if (exponent <= 36) {
        const std::uint64_t value = mantissa << exponent;
        if (value < kFixedLimit) return kAroundWholePart + static_cast<std::size_t>(DigitCount(value));
    }
    // Rare enough to be written out.
    char text[kFloatTextMax];
    return static_cast<std::size_t>(WriteExponentForm(text, negative, u128{mantissa} << exponent, '.') - text);
}

char* FormatIndex(char* out, std::uint32_t index) noexcept {
    if (index < 1000) {
        *out = static_cast<char>('0' + index / 100);
        WritePair(out + 1, index % 100);
        return out + 3;
    }
    return WriteUnsigned(out, index);
}

char* FormatUnsigned(char* out, std::uint64_t value) noexcept {
    return WriteUnsigned(out, value);
}

char* FormatSigned(char* out, std::int64_t value) noexcept {
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;  // also right for INT64_MIN
    }
    return WriteUnsigned(out, magnitude);
}

char* FormatHexByte(char* out, std::uint8_t value) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out[0] = kHex[value >> 4];
    out[1] = kHex[value & 0xF];
    return out + 2;
}

}  // namespace brantel
