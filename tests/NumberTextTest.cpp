/*
 * Checks the writers that turn floats, indexes, integers and bytes into text, along with the
 * functions that predict the length of such texts. Except in the loop over a hundred million
 * values, each writer runs through Capture, which returns the text together with a count of stray
 * bytes, so one call tests both content and bounds. Floats travel as raw bit patterns and are held
 * to a table of fixed texts and to test::ExactFloatText, which must first match that same table.
 * The sweeps gather their mismatches in a Sweep object and assert once at the end. Integers are
 * compared with small tables, std::to_string or a decimal counter.
 */
#include "report/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/ExactFloatText.h"

namespace brantel {
namespace {

constexpr std::uint32_t kSignBit = 0x80000000U;
// The expected texts hold only digits, letters, signs, points, commas and spaces, so a byte that
// still has this value counts as untouched. A terminating zero differs from it and is counted as a
// stray byte.
constexpr char kUnwritten = '\x7F';

std::uint32_t BitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Ten characters and the terminator, 11 bytes in all, fit the 16 of the buffer.
std::string Hex(std::uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, bits);
    return text;
}

// What a writer put into a buffer prefilled with kUnwritten; `past` counts the
// bytes it changed beyond the end it returned or beyond `limit`.
struct Written {
    // Empty when the writer returned nullptr, which is distinct from a writer that returned its
    // start and so produced an empty string.
    std::optional<std::string> text;
    std::size_t past = 0;
};

// Runs `write` on a buffer with 16 guard bytes behind the Limit, so that a small overrun lands in
// memory the test owns and can be counted. An overrun of more than 16 bytes would leave the array.
template <std::size_t Limit, typename Writer>
Written Capture(Writer write) {
    std::array<char, Limit + 16> buffer;
    buffer.fill(kUnwritten);
    char* const end = write(buffer.data());
    // A null end gives length 0, so whatever the writer touched before giving up counts as stray.
    // An end beyond Limit is cut back to it: with Limit 2 and three bytes written, length is 2,
    // the third byte counts once and the late end once more, making `past` 2.
    const std::size_t length =
        end == nullptr ? 0 : std::min(static_cast<std::size_t>(end - buffer.data()), Limit);
    Written result;
    result.past = static_cast<std::size_t>(
        std::count_if(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end(),
                      [](char c) { return c != kUnwritten; }));
    if (end != nullptr) {
        result.text = std::string(buffer.data(), length);
        // Catches a writer that returns too late an end without having changed the bytes there.
        if (end > buffer.data() + Limit) ++result.past;
    }
    return result;
}

Written WriteFloat(std::uint32_t bits, char separator) {
    return Capture<kFloatTextMax>([&](char* out) { return FormatFloatBits(out, bits, separator); });
}

// The text of `bits` with either separator, checked for staying in bounds.
std::optional<std::string> FloatText(std::uint32_t bits, char separator = '.') {
    const Written written = WriteFloat(bits, separator);
    // A failed EXPECT does not leave the function, so the caller still gets the text and can
    // report how it differs.
    EXPECT_EQ(written.past, 0U) << Hex(bits) << " wrote out of bounds";
    return written.text;
}

// ---------------------------------------------------------------- float text

struct FloatCase {
    // A pattern rather than a float value, so that NaN payloads, the sign of zero and neighbouring
    // floats are stated exactly.
    std::uint32_t bits;
    // In fixed notation the first character is a minus or a space. The exponent form, INF and NAN
    // have no such space for positive values.
    const char* expected;
};

// Expected texts worked out from the exact binary values in arbitrary-precision decimals.
constexpr FloatCase kFloatCases[] = {
    // rounding at the sixth decimal
    {0x3C000000, " 0.007813"},    // 0.0078125, a tie: away from zero
    {0xBC000000, "-0.007813"},
    {0x3CC00000, " 0.023438"},    // 3/128
    {0xBF7E0000, "-0.992188"},    // -127/128
    {0x3B800000, " 0.003906"},    // 0.00390625
    {0x3DCCCCCD, " 0.100000"},    // nearest 0.1, a little above it
    {0x42F6E979, " 123.456001"},  // nearest 123.456 = 123.45600128...
    {0x4640E6B6, " 12345.677734"},
    {0x3FC00000, " 1.500000"},
    {0xBFC00000, "-1.500000"},
    {0x3E800000, " 0.250000"},
    {0x3F800001, " 1.000000"},    // 1.00000011920928955078125
    {0x3F7FFFFF, " 1.000000"},    // largest below 1 rounds up into the integer
    {0xBF7FFFFF, "-1.000000"},
    {0x3F7FFFF8, " 1.000000"},    // 0.999999523...
    {0x3EFFFFFE, " 0.500000"},    // 0.4999999404...
    {0x35C9539C, " 0.000002"},    // 0.0000015000000530...
    {0x3627C5AC, " 0.000002"},    // 0.0000024999999368...
    // zero and the values that round to it: never a minus sign
    {0x00000000, " 0.000000"},
    {0x80000000, " 0.000000"},
    {0x00000001, " 0.000000"},    // smallest subnormal
    {0x80000001, " 0.000000"},
    {0x007FFFFF, " 0.000000"},    // largest subnormal
    {0x807FFFFF, " 0.000000"},
    {0x30800000, " 0.000000"},    // 2^-30
    {0x35000000, " 0.000000"},    // 2^-21 = 0.000000476...
    {0x35800000, " 0.000001"},    // 2^-20 = 0.000000953...
    // the floats around 0.0000005
    {0x350637BC, " 0.000000"},    // 4.99999941...e-7
    {0x350637BD, " 0.000000"},    // 4.99999998...e-7, nearest to 5e-7
    {0x350637BE, " 0.000001"},    // 5.00000055...e-7
    {0xB50637BD, " 0.000000"},
    {0xB50637BE, "-0.000001"},
    {0x358637BD, " 0.000001"},    // nearest 1e-6
    // 2^23 .. 2^24: the last fractions, then integers
    {0x4AFFFFFF, " 8388607.500000"},
    {0xCAFFFFFF, "-8388607.500000"},
    {0x4B000000, " 8388608.000000"},
    {0x4B000001, " 8388609.000000"},
    {0x4B7FFFFF, " 16777215.000000"},
    {0x4B800000, " 16777216.000000"},
    {0x4B800001, " 16777218.000000"},
    {0x41200000, " 10.000000"},
    {0x49742400, " 1000000.000000"},
    // around 10^18
    {0x5D000000, " 576460752303423488.000000"},  // 2^59
    {0x5D5E0B6B, " 999999984306749440.000000"},  // largest below 10^18
    {0xDD5E0B6B, "-999999984306749440.000000"},
    {0x5D5E0B6C, "1.00000005302623E18"},         // smallest at or above 10^18
    {0xDD5E0B6C, "-1.00000005302623E18"},
    {0x5D800000, "1.15292150460685E18"},         // 2^60
    {0x5F800000, "1.84467440737096E19"},         // 2^64
    {0x7F000000, "1.70141183460469E38"},         // 2^127
    {0x7F7FFFFF, "3.40282346638529E38"},         // largest float
    {0xFF7FFFFF, "-3.40282346638529E38"},
    {0x60AD78EC, "1.00000002004088E20"},         // nearest 10^20
    {0xE0AD78EC, "-1.00000002004088E20"},
    {0x5E5E0B6B, "3.999999937227E18"},           // trailing zeros dropped
    {0x7D1F4828, "1.323261925E37"},
    // not numbers
    {0x7F800000, "INF"},
    {0xFF800000, "-INF"},
    {0x7FC00000, "NAN"},
    {0xFFC00000, "NAN"},
    {0x7FC00001, "NAN"},
    {0x7FFFFFFF, "NAN"},
    {0xFFFFFFFF, "NAN"},
    {0x7FE00000, "NAN"},
};

TEST(FloatText, KnownValues) {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(Hex(c.bits));
        // An empty optional is unequal to every string, so a nullptr from the writer fails here
        // too.
        EXPECT_EQ(FloatText(c.bits), c.expected);
        EXPECT_EQ(FloatTextLength(c.bits), std::string_view(c.expected).size());
        // The reference must agree too, or the sweeps below prove nothing.
        EXPECT_EQ(test::ExactFloatText(c.bits, '.'), c.expected);
    }
}

TEST(FloatText, SeparatorReplacesOnlyThePoint) {
    EXPECT_EQ(FloatText(0x3FC00000, ','), " 1,500000");
    EXPECT_EQ(FloatText(0x5D800000, ','), "1,15292150460685E18");
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(Hex(c.bits));
        std::string expected = c.expected;
        // Each text has at most one point. INF and NAN have none and must come out the same with
        // either separator.
        std::replace(expected.begin(), expected.end(), '.', ',');
        EXPECT_EQ(FloatText(c.bits, ','), expected);
        EXPECT_EQ(test::ExactFloatText(c.bits, ','), expected);
    }
}

TEST(FloatText, SignallingNanWritesNothing) {
    // Each payload is nonzero and below 0x400000: zero would make an infinity, and that bit would
    // make the NaN quiet, which is written as NAN. With the sign set, payload 1 gives 0xFF800001.
    for (const std::uint32_t payload : {0x000001U, 0x000002U, 0x200000U, 0x3FFFFFU, 0x155555U}) {
        for (const std::uint32_t sign : {0U, kSignBit}) {
            const std::uint32_t bits = sign | 0x7F800000U | payload;
            SCOPED_TRACE(Hex(bits));
            // Goes past FloatText to keep the count of stray bytes: with no text returned, a
            // single changed byte makes `past` nonzero.
            const Written written = WriteFloat(bits, '.');
            EXPECT_FALSE(written.text.has_value());
            EXPECT_EQ(written.past, 0U);
            EXPECT_EQ(FloatTextLength(bits), 0U);
            EXPECT_FALSE(test::ExactFloatText(bits, '.').has_value());
        }
    }
}

TEST(FloatText, PowersOfTwoMatchReference) {
    for (int exponent = -30; exponent <= 127; ++exponent) {
        // The biased exponent goes above 23 zero fraction bits: -30 gives 97, or 0x61, and so
        // 0x30800000. At 127 the field is 254, one short of the value that marks infinities and
        // NaNs.
        const auto bits = static_cast<std::uint32_t>(exponent + 127) << 23;
        SCOPED_TRACE("2^" + std::to_string(exponent));
        EXPECT_EQ(FloatText(bits), test::ExactFloatText(bits, '.'));
        EXPECT_EQ(FloatText(bits | kSignBit), test::ExactFloatText(bits | kSignBit, '.'));
    }
}

// ------------------------------------------- sweeps against the reference

// Differences between FormatFloatBits and the reference, and between
// FloatTextLength and the reference's length, the first few spelt out.
class Sweep {
public:
    // Compares one pattern without a test assertion, so a sweep with many failures still ends in
    // one readable message. The lowest bit picks the separator, which lets a run of neighbouring
    // patterns exercise both.
    void Check(std::uint32_t bits) {
        const char separator = (bits & 1U) != 0 ? ',' : '.';
        const Written written = WriteFloat(bits, separator);
        const std::optional<std::string> expected = test::ExactFloatText(bits, separator);
        const std::size_t length = FloatTextLength(bits);
        ++checked_;
        // When the reference has no text, the writer must return nullptr, leave the buffer alone
        // and have a predicted length of 0.
        if (written.text == expected && written.past == 0 && length == (expected ? expected->size() : 0)) return;
        // Each failure is counted, but only the first ten add a line to the report.
        if (++failures_ <= 10) {
            report_ += Hex(bits) + ": got \"" + written.text.value_or("nullptr") + "\" of length " +
                       std::to_string(length) + ", want \"" + expected.value_or("nullptr") + "\"" +
                       (written.past != 0 ? " (wrote out of bounds)" : "") + "\n";
        }
    }

    // Every `step`-th pattern of [first, last] and its negation.
    void BothSigns(std::uint32_t first, std::uint32_t last, std::uint32_t step = 1) {
        // The counter has 64 bits because a 32-bit one would wrap to 0 after 0xFFFFFFFF and the
        // loop would not end for that `last`. The range includes `last`, and `step` must not be 0.
        for (std::uint64_t bits = first; bits <= last; bits += step) {
            Check(static_cast<std::uint32_t>(bits));
            // Flipping the bit, rather than setting it, also yields the opposite sign for a
            // pattern that is already negative.
            Check(static_cast<std::uint32_t>(bits) ^ kSignBit);
        }
    }

    // Needs bounds that are not negative, where a larger float has a larger pattern. For negative
    // floats the order turns round: -2 is 0xC0000000 and -1 is 0xBF800000, so the range from -2 to
    // -1 would be empty.
    void BothSigns(float low, float high) { BothSigns(BitsOf(low), BitsOf(high)); }

    std::uint64_t checked() const { return checked_; }
    std::uint64_t failures() const { return failures_; }
    const std::string& report() const { return report_; }

private:
    std::uint64_t checked_ = 0;
    std::uint64_t failures_ = 0;
    std::string report_;
};

// A macro, so that a failure is reported at the line of the test that used it. The first check
// keeps a sweep over an empty range from passing.
#define EXPECT_SWEEP_CLEAN(sweep)                                                     \
    do {                                                                               \
        EXPECT_GT((sweep).checked(), 0U);                                              \
        EXPECT_EQ((sweep).failures(), 0U) << "of " << (sweep).checked() << ":\n" << (sweep).report(); \
    } while (false)

TEST(FloatTextSweep, AroundOne) {
    Sweep sweep;
    // Crosses 1, where the spacing of floats doubles from 2^-24 to 2^-23 and where values just
    // below round up into the integer part.
    sweep.BothSigns(0.99F, 1.01F);
    EXPECT_SWEEP_CLEAN(sweep);
}

TEST(FloatTextSweep, AroundHalfAMillionth) {
    Sweep sweep;
    sweep.BothSigns(4.9e-7F, 5.1e-7F);
    EXPECT_SWEEP_CLEAN(sweep);
}

TEST(FloatTextSweep, BelowAMillionthIncludingSubnormals) {
    Sweep sweep;
    // About 900,000 patterns for each sign. The odd step flips the lowest bit every time, so both
    // separators are met.
    sweep.BothSigns(0U, BitsOf(1e-6F), 997);
    sweep.BothSigns(0U, 0x7FFFU);  // the smallest subnormals, all of them
    EXPECT_SWEEP_CLEAN(sweep);
}

TEST(FloatTextSweep, TiesAtTheSixthDecimal) {
    // Exactly the odd multiples of 2^-7 end in 5 at the seventh decimal.
    Sweep sweep;
    // Below 2^20 every n fits a float's 24-bit significand, and dividing by a power of two only
    // changes the exponent. The last n, 1048575, gives 8191.9921875, which must become
    // 8191.992188.
    for (std::uint32_t n = 1; n < (1U << 20); n += 2) {
        const float tie = static_cast<float>(n) / 128.0F;  // exact
        sweep.Check(BitsOf(tie));
        sweep.Check(BitsOf(-tie));
    }
    EXPECT_SWEEP_CLEAN(sweep);
}

// Where the integer part gains a digit.
TEST(FloatTextSweep, AroundEachPowerOfTen) {
    Sweep sweep;
    float power = 1.0F;
    // Powers of ten up to 10^10 are exact as floats, so repeated multiplication gathers no
    // rounding error.
    for (int k = 0; k <= 8; ++k, power *= 10.0F) {
        const std::uint32_t bits = BitsOf(power);
        // 4096 patterns to each side: close to 0.000244 below 1, but 32768 around 10^8, where
        // neighbours are 8 apart.
        sweep.BothSigns(bits - (1U << 12), bits + (1U << 12));
    }
    EXPECT_SWEEP_CLEAN(sweep);
}

TEST(FloatText, IntegerPartsAtDigitCountBoundaries) {
    // Just below 10 floats are 2^-20 apart, about 0.00000095, which is more than half a millionth,
    // so no float there rounds up to 10.000000. Below 1 the spacing is 2^-24 and the last few do
    // round up.
    constexpr FloatCase kCases[] = {
        {0x41100000, " 9.000000"},      {0x41200000, " 10.000000"},    {0x42C60000, " 99.000000"},
        {0x42C80000, " 100.000000"},    {0x4479C000, " 999.000000"},   {0x447A0000, " 1000.000000"},
        {0x461C3C00, " 9999.000000"},   {0xC61C4000, "-10000.000000"}, {0x497423F0, " 999999.000000"},
        {0x49742400, " 1000000.000000"},
        // the floats just below 10 and 10^4 lie too far below to round up to them
        {0x411FFFFF, " 9.999999"},      // 9.99999904...
        {0x461C3FFF, " 9999.999023"},   // 9999.9990234375
        {0xC61C3FFF, "-9999.999023"},
    };
    for (const FloatCase& c : kCases) {
        SCOPED_TRACE(Hex(c.bits));
        EXPECT_EQ(FloatText(c.bits), c.expected);
        EXPECT_EQ(test::ExactFloatText(c.bits, '.'), c.expected);
    }
}

TEST(FloatTextSweep, AroundTwoToThe23And24) {
    Sweep sweep;
    // Neighbours are 0.5 apart below 2^23, 1 apart from there to 2^24 and 2 apart above it, so the
    // two ranges cover the end of the fractions and the first skipped integers.
    const std::uint32_t two23 = BitsOf(8388608.0F);
    const std::uint32_t two24 = BitsOf(16777216.0F);
    sweep.BothSigns(two23 - (1U << 16), two23 + (1U << 16));
    sweep.BothSigns(two24 - (1U << 18), two24 + (1U << 18));
    EXPECT_SWEEP_CLEAN(sweep);
}

TEST(FloatTextSweep, AroundTenToThe18) {
    Sweep sweep;
    // The nearest float to 10^18 is 999999984306749440, still in fixed notation; the next pattern
    // up already takes the exponent form. The sweep therefore covers the change between the two.
    const std::uint32_t below = BitsOf(1e18F);
    sweep.BothSigns(below - (1U << 18), below + (1U << 18));
    EXPECT_SWEEP_CLEAN(sweep);
}

TEST(FloatTextSweep, RandomPatterns) {
    std::mt19937 random(20240601);  // fixed: a failure must reproduce
    Sweep sweep;
    // The generator yields 32 bits a call, so every pattern can occur. About one in 256 has the
    // exponent of infinities and NaNs, some 1,170 of these.
    for (int i = 0; i < 300000; ++i) sweep.Check(static_cast<std::uint32_t>(random()));
    EXPECT_SWEEP_CLEAN(sweep);
}

// ------------------------------------------------------------ integer texts

template <typename Value>
struct IntegerCase {
    Value value;
    const char* expected;
};

TEST(IndexText, AtLeastThreeDigits) {
    constexpr IntegerCase<std::uint32_t> kCases[] = {
        {0, "000"},       {7, "007"},       {42, "042"},         {100, "100"},
        {999, "999"},     {1000, "1000"},   {12345, "12345"},    {1000000, "1000000"},
        {4294967295U, "4294967295"},
    };
    for (const auto& c : kCases) {
        const Written written = Capture<kIndexTextMax>([&](char* out) { return FormatIndex(out, c.value); });
        EXPECT_EQ(written.text, c.expected);
        EXPECT_EQ(written.past, 0U);
        EXPECT_EQ(IndexTextLength(c.value), std::string_view(c.expected).size());
    }
}

// Digit-count boundaries: every 10^k - 1, 10^k and 10^k + 1 that fits, and the ends of the range.
std::vector<std::uint64_t> UnsignedProbes() {
    std::vector<std::uint64_t> probes{0, 1, 9, std::numeric_limits<std::uint64_t>::max(),
                                      std::numeric_limits<std::uint64_t>::max() - 1};
    for (std::uint64_t p = 10;; p *= 10) {
        // At p = 10^19 the last probe exceeds 64 bits and wraps to 1553255926290448391, which is
        // still a usable value.
        probes.insert(probes.end(), {p - 1, p, p + 1, 2 * p + 7});
        // Tested before the multiplication, since p * 10 would wrap: 10^18 passes, while 10^19 is
        // above a tenth of the maximum and ends the loop after its probes are in.
        if (p > std::numeric_limits<std::uint64_t>::max() / 10) break;
    }
    return probes;
}

TEST(UnsignedText, DigitsOnly) {
    constexpr IntegerCase<std::uint64_t> kCases[] = {
        {0, "0"}, {7, "7"}, {4294967295U, "4294967295"}, {18446744073709551615U, "18446744073709551615"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Capture<kUnsignedTextMax>([&](char* out) { return FormatUnsigned(out, c.value); }).text,
                  c.expected);
    }
    for (const std::uint64_t value : UnsignedProbes()) {
        const Written written = Capture<kUnsignedTextMax>([&](char* out) { return FormatUnsigned(out, value); });
        EXPECT_EQ(written.text, std::to_string(value));
        EXPECT_EQ(written.past, 0U) << value;
        EXPECT_EQ(UnsignedTextLength(value), std::to_string(value).size()) << value;
        // The cast keeps the low 32 bits, so 10^10 is tested as 1410065408. The minimum of 3
        // stands for the zero padding: 7 has one digit but an index text of three.
        EXPECT_EQ(IndexTextLength(static_cast<std::uint32_t>(value)),
                  std::max<std::size_t>(3, std::to_string(static_cast<std::uint32_t>(value)).size()))
            << value;
    }
}

// Every value with up to eight digits, against a decimal counter: the pair
// writers take each digit count by its own path.
TEST(UnsignedText, EveryValueBelowTenToTheEight) {
    // Kept equal to `value` in decimal by the carry at the end of the loop; both must advance
    // together, also after a mismatch.
    std::string expected = "0";
    std::string mismatches;
    char buffer[kUnsignedTextMax];
    for (std::uint64_t value = 0; value < 100000000; ++value) {
        // The buffer is reused without clearing, so only the returned end separates this text from
        // bytes left by earlier values.
        const std::string_view text(buffer, static_cast<std::size_t>(FormatUnsigned(buffer, value) - buffer));
        const bool same = text == expected && UnsignedTextLength(value) == expected.size();
        // The list stops growing at about 200 characters while the loop runs on.
        if (!same && mismatches.size() < 200) mismatches += std::to_string(value) + " ";
        // Adds one by hand. Trailing nines become zeros and `digit` stops just after the digit to
        // raise: 1299 becomes 1200 and then 1300.
        std::size_t digit = expected.size();
        while (digit > 0 && expected[digit - 1] == '9') expected[--digit] = '0';
        // Nothing but nines, as in 99: the digits are now 00 and a leading 1 makes 100.
        if (digit == 0) expected.insert(expected.begin(), '1');
        else ++expected[digit - 1];
    }
    EXPECT_EQ(mismatches, "");
}

TEST(SignedText, MinusBeforeNegatives) {
    constexpr IntegerCase<std::int64_t> kCases[] = {
        {0, "0"},
        {-1, "-1"},
        {-2147483648LL, "-2147483648"},
        {3000000000LL, "3000000000"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : kCases) {
        const Written written = Capture<kSignedTextMax>([&](char* out) { return FormatSigned(out, c.value); });
        EXPECT_EQ(written.text, c.expected);
        EXPECT_EQ(written.past, 0U);
    }
    for (const std::uint64_t probe : UnsignedProbes()) {
        // Larger probes have no signed counterpart. The lowest int64 value is not reached here, as
        // its magnitude is one above the maximum, so the table covers it.
        if (probe > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) continue;
        for (const std::int64_t value : {static_cast<std::int64_t>(probe), -static_cast<std::int64_t>(probe)}) {
            EXPECT_EQ(Capture<kSignedTextMax>([&](char* out) { return FormatSigned(out, value); }).text,
                      std::to_string(value));
        }
    }
}

TEST(HexByteText, TwoUpperCaseDigits) {
    EXPECT_EQ(Capture<kHexByteTextLength>([](char* out) { return FormatHexByte(out, 0x0A); }).text, "0A");
    // The counter is wider than a byte, because a std::uint8_t could not exceed 0xFF and the loop
    // would not end.
    for (unsigned value = 0; value <= 0xFF; ++value) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", value);
        const Written written = Capture<kHexByteTextLength>(
            [&](char* out) { return FormatHexByte(out, static_cast<std::uint8_t>(value)); });
        EXPECT_EQ(written.text, expected);
        EXPECT_EQ(written.past, 0U);
    }
}

}  // namespace
}  // namespace brantel
