// The shortest text of a float, byte for byte as std::to_chars writes it
// without a format: the fewest significant digits that read back to the same
// float, the candidate nearest the value among those (a tie to the even one),
// and fixed notation unless scientific is shorter. Ours because to_chars was
// more than half of an OBJ export's CPU; a long test holds the two equal on
// every bit pattern.
//
// The digits: the value and the midpoints to its neighbours are scaled by the
// power of ten that leaves the interval between the midpoints one to ten units
// wide. Then the interval holds a multiple of ten units (one digit fewer) or
// a whole unit (the nearest to the value is taken). The scaling multiplies by
// 64 bits of the reciprocal power, rounded up, and keeps the product rounded
// to odd: for 24-bit significands that is exact enough to decide every
// comparison with a whole number, as the long test shows on every float.

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "base/DataText.h"
#include "base/DecimalDigits.h"

namespace brantel {
namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kFractionMask = 0x007FFFFFu;
constexpr std::uint32_t kHiddenBit = 0x00800000u;
constexpr int kFractionBits = 23;
constexpr int kExponentBias = 127;
constexpr std::uint32_t kMaxFiniteBiasedExponent = 254;
// A float is c * 2^q; the smallest q is that of the subnormals.
constexpr int kMinBinaryExponent = 1 - kExponentBias - kFractionBits;

// q of a finite float by its exponent field (the subnormals' is 0).
constexpr int BinaryExponent(std::uint32_t biased) noexcept {
    return biased == 0 ? kMinBinaryExponent : static_cast<int>(biased) + kMinBinaryExponent - 1;
}

// floor(log10(2^q)), floor(log10(3/4 * 2^q)) and floor(log2(10^e)), exact for
// every exponent a float has.
constexpr int FloorLog10Pow2(int q) noexcept {
    return static_cast<int>((std::int64_t{q} * 661'971'961'083) >> 41);
}
constexpr int FloorLog10ThreeQuartersPow2(int q) noexcept {
    return static_cast<int>((std::int64_t{q} * 661'971'961'083 - 274'743'187'321) >> 41);
}
constexpr int FloorLog2Pow10(int e) noexcept { return static_cast<int>((std::int64_t{e} * 913'124'641'741) >> 38); }

constexpr int kMinDecimalExponent = FloorLog10Pow2(kMinBinaryExponent);               // -45
constexpr int kMaxDecimalExponent = FloorLog10Pow2(BinaryExponent(kMaxFiniteBiasedExponent));  // 31

constexpr u128 PowerOfFive(int n) noexcept {
    u128 power = 1;
    for (int i = 0; i < n; ++i) power *= 5;
    return power;
}

// 10^-k times the power of two that puts it in [2^125, 2^126), rounded down.
constexpr u128 ScaledReciprocal(int k) noexcept {
    const int twos = 125 - FloorLog2Pow10(-k);
    if (k <= 0) {
        // 10^n = 5^n 2^n, and 5^45 fits: the product is exact.
        return PowerOfFive(-k) << (twos - k);
    }
    // 2^(twos - k) / 5^k, one quotient bit at a time.
    const u128 divisor = PowerOfFive(k);
    u128 quotient = 0;
    u128 rest = 0;
    for (int bit = twos - k; bit >= 0; --bit) {
        rest = 2 * rest + (bit == twos - k ? 1 : 0);
        quotient = 2 * quotient + (rest >= divisor ? 1 : 0);
        if (rest >= divisor) rest -= divisor;
    }
    return quotient;
}

// By decimal exponent: each reciprocal's floor plus one, cut to its high 63
// bits. One more (ScaleFor) makes it a bound from above.
constexpr auto kReciprocals = [] {
    std::array<std::uint64_t, kMaxDecimalExponent - kMinDecimalExponent + 1> table{};
    for (int k = kMinDecimalExponent; k <= kMaxDecimalExponent; ++k) {
        table[static_cast<std::size_t>(k - kMinDecimalExponent)] =
            static_cast<std::uint64_t>((ScaledReciprocal(k) + 1) >> 63);
    }
    return table;
}();
static_assert(kReciprocals[-kMinDecimalExponent] == std::uint64_t{1} << 62, "10^0 is exactly 2^125 at its scale");

// reciprocal * shifted / 2^95, rounded to odd: the low bit says whether
// anything was cut.
std::uint32_t ScaleRoundedToOdd(std::uint64_t reciprocal, std::uint64_t shifted) noexcept {
    const auto high = static_cast<std::uint64_t>((u128{reciprocal} * shifted) >> 64);
    return static_cast<std::uint32_t>((high >> 31) | (((high & 0xFFFFFFFFu) + 0xFFFFFFFFu) >> 32));
}

struct Decimal {
    std::uint64_t digits;  // no trailing zero
    int exponent;          // value = digits * 10^exponent
};

Decimal WithoutTrailingZeros(std::uint32_t digits, int exponent) noexcept {
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    return {digits, exponent};
}

// How the floats c * 2^q are scaled to units of 10^k.
struct Scale {
    std::uint64_t reciprocal;  // of 10^k, rounded up
    int k;
    // Of the quarter units before the product, which then comes out as
    // quarters of 10^k times 2^31.
    int shift;
};

constexpr Scale ScaleFor(int q, int k) noexcept {
    return {kReciprocals[static_cast<std::size_t>(k - kMinDecimalExponent)] + 1, k, q + FloorLog2Pow10(-k) + 33};
}

// By biased exponent, for every significand but a power of two's: one look-up
// in place of two products and their shifts took 6 % off the time.
constexpr auto kScales = [] {
    std::array<Scale, kMaxFiniteBiasedExponent + 1> table{};
    for (std::uint32_t biased = 0; biased <= kMaxFiniteBiasedExponent; ++biased) {
        const int q = BinaryExponent(biased);
        table[biased] = ScaleFor(q, FloorLog10Pow2(q));
    }
    return table;
}();

// The shortest decimal of c * 2^q (c > 0), whose exponent field is `biased`.
Decimal ShortestDecimal(int q, std::uint32_t c, std::uint32_t biased) noexcept {
    // Even significands read their midpoints back as themselves.
    const std::uint32_t outside = c & 1;
    // In quarter units: the value and the midpoints, the lower one nearer just
    // above a power of two.
    const std::uint64_t value = std::uint64_t{c} << 2;
    const std::uint64_t upper = value + 2;
    std::uint64_t lower = value - 2;
    Scale scale = kScales[biased];
    if (c == kHiddenBit && q != kMinBinaryExponent) {
        lower = value - 1;
        scale = ScaleFor(q, FloorLog10ThreeQuartersPow2(q));
    }
    const auto [reciprocal, k, shift] = scale;
    const std::uint32_t scaledValue = ScaleRoundedToOdd(reciprocal, value << shift);
    const std::uint32_t scaledLower = ScaleRoundedToOdd(reciprocal, lower << shift);
    const std::uint32_t scaledUpper = ScaleRoundedToOdd(reciprocal, upper << shift);
    // A whole number of units at or below the value lies inside when the
    // lower midpoint does not pass it; one above the value, the upper.
    const auto insideFromBelow = [&](std::uint32_t units) { return scaledLower + outside <= units << 2; };
    const auto insideFromAbove = [&](std::uint32_t units) { return (units << 2) + outside <= scaledUpper; };

    const std::uint32_t down = scaledValue >> 2;
    if (down >= 10) {
        // The multiples of ten units around the value, one digit fewer; the
        // interval is under ten units wide, so at most one lies inside.
        const auto tensDown = static_cast<std::uint32_t>(10 * ((std::uint64_t{down} * 1'717'986'919) >> 34));
        const bool tensDownIn = insideFromBelow(tensDown);
        if (tensDownIn != insideFromAbove(tensDown + 10)) {
            return WithoutTrailingZeros(tensDownIn ? tensDown : tensDown + 10, k);
        }
    }
    // The whole units around it: the one inside, or the nearer, a tie to the even one.
    const std::uint32_t up = down + 1;
    const bool downIn = insideFromBelow(down);
    if (downIn != insideFromAbove(up)) return WithoutTrailingZeros(downIn ? down : up, k);
    const std::uint32_t middle = (down + up) << 1;
    const bool takeDown = scaledValue < middle || (scaledValue == middle && down % 2 == 0);
    return WithoutTrailingZeros(takeDown ? down : up, k);
}

// The n digits of a number below 10^9 (n <= 9) as characters in a word, the
// first in the lowest byte: eight by halving lanes of a 64-bit word (four
// digits per 32 bits, two per 16, one per byte), with no chain of divisions
// and no trip through memory, whose reload at another offset would stall.
u128 DigitText(std::uint64_t n, int count) noexcept {
    const std::uint64_t first = n / 100'000'000;
    const std::uint64_t eight = n - first * 100'000'000;
    const std::uint64_t high4 = (eight * 109'951'163) >> 40;  // eight / 10^4
    std::uint64_t lanes = high4 | ((eight - high4 * 10'000) << 32);
    const std::uint64_t hundreds = ((lanes * 5243) >> 19) & 0x0000007F'0000007Full;  // / 100 per lane
    lanes = (lanes << 16) - hundreds * ((100 << 16) - 1);
    const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F'000F000Full;  // / 10 per lane
    lanes = (lanes << 8) - tens * ((10 << 8) - 1);
    lanes += 0x30303030'30303030ull;
    const u128 nine = (u128{lanes} << 8) | ('0' + first);
    return nine >> (8 * (9 - count));
}

// Writes the low bytes of a word of characters, eight or sixteen at a time;
// the caller's room covers the excess, which later writes overwrite or leave
// past the end.
void Store8(char* out, u128 text) noexcept {
    const auto word = static_cast<std::uint64_t>(text);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, 8);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(word >> (8 * i));
    }
}

void Store16(char* out, u128 text) noexcept {
    Store8(out, text);
    Store8(out + 8, text >> 64);
}

}  // namespace

char* FormatShortestFloat(char* out, std::uint32_t bits) noexcept {
    if (!IsFiniteFloatBits(bits)) {
        const std::string_view word =
            (bits & kFractionMask) != 0 ? "NaN" : ((bits & kSignBit) ? "-Infinity" : "Infinity");
        std::memcpy(out, word.data(), word.size());
        return out + word.size();
    }
    // Without a branch: signs come in no order a predictor could learn.
    *out = '-';
    out += bits >> 31;
    const std::uint32_t biased = (bits >> kFractionBits) & 0xFFu;
    const std::uint32_t fraction = bits & kFractionMask;
    if (biased == 0 && fraction == 0) {
        *out++ = '0';
        return out;
    }
    const int q = BinaryExponent(biased);
    const std::uint32_t c = biased == 0 ? fraction : (fraction | kHiddenBit);
    Decimal d{};
    if (q < 0 && q > -kFractionBits - 1 && (c & ((std::uint32_t{1} << -q) - 1)) == 0) {
        // A whole number below 2^24: no other whole number is as near.
        d = WithoutTrailingZeros(c >> -q, 0);
    } else {
        d = ShortestDecimal(q, c, biased);
    }

    const int n = DigitCount(d.digits);  // at most nine: enough for any float
    const int scientificExponent = d.exponent + n - 1;
    const int magnitude = scientificExponent < 0 ? -scientificExponent : scientificExponent;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 4;  // "e+dd": below 10^39, above 10^-46
    const int fixedLength = d.exponent >= 0 ? n + d.exponent : (-d.exponent < n ? n + 1 : 2 - d.exponent);
    if (d.exponent >= 0 && fixedLength <= scientificLength) {
        // The whole number the float is, digit for digit: of the texts that
        // long, the nearest. Fixed wins only below 10^14 or so.
        const std::uint64_t whole = q >= 0 ? std::uint64_t{c} << q : c >> -q;
        return WriteDigits(out, whole, DigitCount(whole));
    }

    // The pieces below go out eight or sixteen bytes at a time, whatever
    // their length, and are overwritten in part; nothing goes past 18 bytes.
    const u128 text = DigitText(d.digits, n);
    if (fixedLength > scientificLength) {
        out[0] = static_cast<char>(text);
        out[1] = '.';
        Store8(out + 2, text >> 8);
        out += n > 1 ? n + 1 : 1;
        out[0] = 'e';
        out[1] = scientificExponent < 0 ? '-' : '+';
        std::memcpy(out + 2, &kDigitPairs[2 * static_cast<std::size_t>(magnitude)], 2);
        return out + 4;
    }
    const int fractionDigits = -d.exponent;
    if (fractionDigits < n) {
        const int before = n - fractionDigits;
        Store8(out, text);
        out[before] = '.';
        Store8(out + before + 1, text >> (8 * before));
        return out + n + 1;
    }
    std::memcpy(out, "0.000000", 8);  // at most three zeros before the digits, or scientific is shorter
    out += 2 + (fractionDigits - n);
    Store16(out, text);
    return out + n;
}

}  // namespace brantel
