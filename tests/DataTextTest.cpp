#include <gtest/gtest.h>
#include <iconv.h>

#include <bit>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/DataText.h"

namespace brantel {
namespace {

std::string Shortest(std::uint32_t bits) {
    char buffer[kShortestFloatTextMax];
    return {buffer, FormatShortestFloat(buffer, bits)};
}

std::string JsonFloat(std::uint32_t bits) {
    char buffer[kShortestFloatTextMax + 2];
    return {buffer, FormatJsonFloat(buffer, bits)};
}

struct FloatCase {
    std::uint32_t bits;
    const char* plain;
    const char* json;
};

TEST(ShortestFloatText, Table) {
    const FloatCase cases[] = {
        {0x00000000, "0", "0"},
        {0x80000000, "-0", "-0"},
        {0x3F800000, "1", "1"},
        {0x3DCCCCCD, "0.1", "0.1"},
        {0x40B00000, "5.5", "5.5"},
        {0xBFA00000, "-1.25", "-1.25"},
        {0x4B800000, "16777216", "16777216"},
        {0x4B189680, "1e+07", "1e+07"},
        {0x7F7FFFFF, "3.4028235e+38", "3.4028235e+38"},
        {0x00000001, "1e-45", "1e-45"},
        {0x80800000, "-1.1754944e-38", "-1.1754944e-38"},
        {0x7F800000, "Infinity", "\"Infinity\""},
        {0xFF800000, "-Infinity", "\"-Infinity\""},
        {0x7FC00000, "NaN", "\"NaN\""},
        {0xFFC00001, "NaN", "\"NaN\""},
        {0x7F800001, "NaN", "\"NaN\""},  // signalling
        {0xFFBFFFFF, "NaN", "\"NaN\""},  // signalling, negative
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(Shortest(c.bits), c.plain);
        EXPECT_EQ(JsonFloat(c.bits), c.json);
    }
}

// Byte for byte as the library writes the shortest form, where a scaled
// method errs first: both ends of every binade (at its start the lower
// neighbour is nearer), the first subnormals, the floats nearest to decimals
// of up to three digits and their neighbours, and whole numbers near 2^24.
// The long test covers the rest.
TEST(ShortestFloatText, AgreesWithTheLibraryAtTheEdges) {
    std::vector<std::uint32_t> patterns;
    for (std::uint32_t biased = 0; biased < 0xFF; ++biased) {
        for (const std::uint32_t fraction : {0x0u, 0x1u, 0x2u, 0x3u, 0x400000u, 0x7FFFFDu, 0x7FFFFEu, 0x7FFFFFu}) {
            patterns.push_back(biased << 23 | fraction);
        }
    }
    for (std::uint32_t subnormal = 1; subnormal < 4096; ++subnormal) patterns.push_back(subnormal);
    // Where a short decimal lies on a midpoint, which way it reads back decides.
    for (int exponent = -48; exponent <= 38; ++exponent) {
        for (int digits = 1; digits < 1000; ++digits) {
            const std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
            const std::uint32_t nearest = std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr));
            if (nearest == 0 || !IsFiniteFloatBits(nearest + 1)) continue;
            for (const std::uint32_t near : {nearest - 1, nearest, nearest + 1}) patterns.push_back(near);
        }
    }
    for (std::uint32_t whole = (1u << 24) - 40; whole < (1u << 24) + 40; ++whole) {
        patterns.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(whole)));
    }
    for (const std::uint32_t magnitude : patterns) {
        for (const std::uint32_t bits : {magnitude, magnitude | 0x80000000u}) {
            char want[64];
            const char* end = std::to_chars(want, want + sizeof want, std::bit_cast<float>(bits)).ptr;
            EXPECT_EQ(Shortest(bits), std::string(want, static_cast<std::size_t>(end - want))) << std::hex << bits;
        }
    }
}

// The fewest significant digits that read back, found with printf's correctly
// rounded "%.*e".
int FewestDigits(float value) {
    for (int digits = 1; digits < 9; ++digits) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        if (std::bit_cast<std::uint32_t>(std::strtof(text, nullptr)) == std::bit_cast<std::uint32_t>(value)) {
            return digits;
        }
    }
    return 9;
}

int SignificantDigits(const std::string& text) {
    std::string digits;
    for (const char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9') digits += c;
    }
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// Reads back to the same bits; no text is shorter: a text with a point or an
// exponent has the fewest digits, and an integer text is no longer than the
// exponent form of those digits ("-167487184" against "-1.6748718e+08").
TEST(ShortestFloatText, ReadsBackAndNothingShorterDoes) {
    std::mt19937 random(12);
    for (int i = 0; i < 200'000; ++i) {
        const std::uint32_t bits =
            i < 256 ? static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(random());
        if (!IsFiniteFloatBits(bits) || (bits & 0x7FFFFFFFu) == 0) continue;
        const std::string text = Shortest(bits);
        SCOPED_TRACE(text);
        const float value = std::bit_cast<float>(bits);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), bits);
        const int fewest = FewestDigits(value);
        const bool integerText = text.find_first_of(".e") == std::string::npos;
        if (!integerText) {
            EXPECT_EQ(SignificantDigits(text), fewest);
        }
        const std::size_t exponentForm = (value < 0) + static_cast<std::size_t>(fewest) + (fewest > 1) + 4;
        EXPECT_LE(text.size(), exponentForm);
    }
}

TEST(Windows1252ToUtf8, Table) {
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"", ""},
        {"barrier 01", "barrier 01"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x80", "\u20AC"},
        {"\x9F", "\u0178"},
        {"\xA0\xE4\xFF", "\u00A0\u00E4\u00FF"},
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},  // undefined: same value
        {"Stra\xDF"
         "e \x96 \x93x\x94",
         "Stra\u00DF"
         "e \u2013 \u201Cx\u201D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.bytes;
    }
}

// Every defined byte against the C library's converter.
TEST(Windows1252ToUtf8, AgreesWithIconvOnEveryDefinedByte) {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int compared = 0;
    for (int b = 1; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        char in[1] = {static_cast<char>(b)};
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << b;
        EXPECT_EQ(Windows1252ToUtf8(std::string(1, in[0])), std::string(out, outPtr)) << b;
        ++compared;
    }
    iconv_close(cd);
    EXPECT_EQ(compared, 250);
}

TEST(JsonString, Table) {
    const struct {
        std::string utf8;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"barrier", "\"barrier\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b/c", "\"a\\\\b/c\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\0\x01\x1F\x20\x7F", 5), "\"\\u0000\\u0001\\u001f \x7F\""},
        {"\u00E4\u20AC\U0001F600", "\"\u00E4\u20AC\U0001F600\""},
        {"\x80", "\"\uFFFD\""},                                // lone continuation byte
        {"\xC0\x80", "\"\uFFFD\uFFFD\""},                      // overlong
        {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},            // surrogate
        {"\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // past U+10FFFF
        {"x\xE2\x82", "\"x\uFFFD\uFFFD\""},                    // cut short
        {"\xF5z", "\"\uFFFDz\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.utf8), c.json) << c.utf8;
    }
}

// The worst case fits the stated room.
TEST(JsonString, WorstCaseFitsTheStatedRoom) {
    const std::string controls(20, '\x01');
    EXPECT_EQ(JsonString(controls).size(), controls.size() * kJsonEscapePerByte + 2);
    const std::string euros(20, '\x80');
    EXPECT_EQ(Windows1252ToUtf8(euros).size(), euros.size() * kUtf8PerWindows1252Byte);
}

}  // namespace
}  // namespace brantel
