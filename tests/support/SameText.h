#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace brantel::testing {

// Equal texts, or where they part, shown from the start of the line they part
// in: a diff of texts this long would take minutes and print megabytes.
inline ::testing::AssertionResult SameText(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(g - got.begin());
    const std::size_t lineStart = expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
    return ::testing::AssertionFailure() << "texts of " << got.size() << " and " << expected.size()
                                         << " bytes part at byte " << at << ": \"" << got.substr(lineStart, 100)
                                         << "\" against \"" << expected.substr(lineStart, 100) << "\"";
}

}  // namespace brantel::testing
