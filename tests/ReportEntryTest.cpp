#include "report/ReportEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace brantel {
namespace {

TEST(ReportEntry, APaddedTextGivesItsOwnBytesOnlyWhateverItsLength) {
    // Around the padded room, and past it, where the text is copied as it is.
    const std::size_t lengths[] = {0, 1, 9, PaddedText::kRoom - 1, PaddedText::kRoom, PaddedText::kRoom + 1, 40};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
        const PaddedText padded(text);
        char room[kEntryCapacity];
        std::fill(std::begin(room), std::end(room), '#');
        ReportEntry entry(room);
        entry.text("<").text(padded).text(">").text(padded).unsignedText(7);
        EXPECT_EQ(entry.view(), "<" + text + ">" + text + "7");
    }
}

}  // namespace
}  // namespace brantel
