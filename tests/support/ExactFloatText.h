#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brantel::test {

// The text FormatFloatBits must give, worked out the slow and obvious way: the
// float's full decimal expansion, rounded digit by digit with the schoolbook
// rules. It shares no code or method with the fast writer, so the two can be
// compared. nullopt for a signalling NaN.
std::optional<std::string> ExactFloatText(std::uint32_t bits, char decimalSeparator);

}  // namespace brantel::test
