#include "support/ExactFloatText.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace brantel::test {
namespace {

// A natural number in base 10^9, least significant limb first. Limbs of nine
// decimal digits keep the schoolbook arithmetic quick enough for a sweep over
// every float, while each limb still converts straight to its digits.
using Limbs = std::vector<std::uint32_t>;
constexpr std::uint64_t kLimbBase = 1000000000;

Limbs Times(const Limbs& number, std::uint32_t factor) {
    Limbs product;
    product.reserve(number.size() + 1);
    std::uint64_t carry = 0;
    for (const std::uint32_t limb : number) {
        const std::uint64_t column = std::uint64_t{limb} * factor + carry;
        product.push_back(static_cast<std::uint32_t>(column % kLimbBase));
        carry = column / kLimbBase;
    }
    for (; carry != 0; carry /= kLimbBase) product.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
    return product;
}

// Decimal digits as characters, most significant first, no leading zeros
// (a single "0" for zero).
std::string ToDigits(const Limbs& number) {
    std::string digits(9 * number.size(), '0');
    std::size_t end = digits.size();
    for (const std::uint32_t limb : number) {
        std::uint32_t rest = limb;
        for (std::size_t j = 0; j < 9; ++j, rest /= 10) digits[end - 1 - j] = static_cast<char>('0' + rest % 10);
        end -= 9;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return digits;
}

// base^0 .. base^(count - 1), each by multiplying the previous one.
std::vector<Limbs> PowersOf(std::uint32_t base, std::size_t count) {
    std::vector<Limbs> powers{Limbs{1}};
    while (powers.size() < count) powers.push_back(Times(powers.back(), base));
    return powers;
}

// The float's exact value is digits * 10^-fractionDigits, with at least one
// digit before the point and no leading zeros before it other than a lone 0.
struct Decimal {
    std::string digits;
    std::size_t fractionDigits = 0;

    std::size_t IntegerDigits() const { return digits.size() - fractionDigits; }
};

// m * 2^e: for e >= 0 that is the integer m * 2^e; for e < 0 it is
// m * 5^-e / 10^-e, whose decimal digits are those of m * 5^-e.
Decimal ExactValue(std::uint32_t mantissa, int exponent) {
    static const std::vector<Limbs> kTwos = PowersOf(2, 128);
    static const std::vector<Limbs> kFives = PowersOf(5, 160);
    Decimal value;
    if (exponent >= 0) {
        value.digits = ToDigits(Times(kTwos.at(static_cast<std::size_t>(exponent)), mantissa));
    } else {
        value.fractionDigits = static_cast<std::size_t>(-exponent);
        value.digits = ToDigits(Times(kFives.at(value.fractionDigits), mantissa));
        if (value.digits.size() <= value.fractionDigits) {
            value.digits.insert(0, value.fractionDigits + 1 - value.digits.size(), '0');
        }
    }
    return value;
}

// Adds one in the last place; returns false when the digits overflow (all nines).
bool AddOneInLastPlace(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] < '9') {
            ++digits[i];
            return true;
        }
        digits[i] = '0';
    }
    return false;
}

std::string FixedText(bool negative, Decimal value, char separator) {
    if (value.fractionDigits < 7) {
        value.digits.append(7 - value.fractionDigits, '0');
        value.fractionDigits = 7;
    }
    const std::size_t integerDigits = value.IntegerDigits();

    // Keep six decimals; the seventh decides: 5 or more (ties included) rounds
    // the magnitude up, which is half away from zero.
    std::string kept = value.digits.substr(0, integerDigits + 6);
    if (value.digits[integerDigits + 6] >= '5' && !AddOneInLastPlace(kept)) kept.insert(0, 1, '1');

    // A value that rounds to zero takes no minus sign.
    const bool zero = kept.find_first_not_of('0') == std::string::npos;

    // Drop leading zeros of the integer part but keep its last digit.
    const std::size_t leadingZeros = std::min(kept.find_first_not_of('0'), kept.size() - 7);
    std::string text(1, negative && !zero ? '-' : ' ');
    text.append(kept, leadingZeros, kept.size() - 6 - leadingZeros);
    text += separator;
    text.append(kept, kept.size() - 6);
    return text;
}

std::string ExponentText(bool negative, const Decimal& value, char separator) {
    // The digits start with a non-zero one here, as the value is at least 1.
    long exponent = static_cast<long>(value.IntegerDigits()) - 1;

    std::string significant = value.digits;
    if (significant.size() < 16) significant.append(16 - significant.size(), '0');
    const bool roundUp = significant[15] >= '5';
    significant.resize(15);
    if (roundUp && !AddOneInLastPlace(significant)) {
        // 9.99...9 became 10.00...0
        significant[0] = '1';
        ++exponent;
    }
    significant.erase(significant.find_last_not_of('0') + 1);  // the first digit is not 0

    std::string text = negative ? "-" : "";
    text += significant[0];
    if (significant.size() > 1) text += separator + significant.substr(1);
    return text + 'E' + std::to_string(exponent);
}

}  // namespace

std::optional<std::string> ExactFloatText(std::uint32_t bits, char decimalSeparator) {
    const bool negative = (bits & 0x80000000U) != 0;
    const std::uint32_t exponentField = (bits >> 23) & 0xFFU;
    const std::uint32_t mantissaField = bits & 0x7FFFFFU;

    if (exponentField == 0xFF) {
        if (mantissaField == 0) return negative ? "-INF" : "INF";
        if ((mantissaField & 0x400000U) != 0) return "NAN";
        return std::nullopt;
    }

    // Normal: (2^23 + field) * 2^(exponentField - 127 - 23).
    // Subnormal: field * 2^(1 - 127 - 23).
    Decimal value = exponentField == 0
        ? ExactValue(mantissaField, 1 - 127 - 23)
        : ExactValue(mantissaField + 0x800000U, static_cast<int>(exponentField) - 127 - 23);

    // 10^18 and more: 19 or more digits before the point (no leading zeros there).
    return value.IntegerDigits() >= 19 ? ExponentText(negative, value, decimalSeparator)
                                       : FixedText(negative, std::move(value), decimalSeparator);
}

}  // namespace brantel::test
