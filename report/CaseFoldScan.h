#pragma once

#include <cstddef>
#include <string_view>

namespace brantel {

// The first offset at or after `from` where `needle` occurs in `haystack`,
// comparing ASCII letters without case; npos when there is none. Scans the
// text in place: no copy of the report is made.
std::size_t FindIgnoringAsciiCase(std::string_view haystack, std::string_view needle,
                                  std::size_t from) noexcept;

// Whether `name`, upper-cased, contains the upper-cased `needle`.
bool ContainsIgnoringAsciiCase(std::string_view name, std::string_view needle) noexcept;

}  // namespace brantel
