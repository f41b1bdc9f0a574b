#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compare/CollisionDiff.h"

// The findings as lines of text (UTF-8):
//   - 'name' (#3)                   only in the old file
//   + 'name' (#3)                   only in the new file
//   > 'name' moved #2 -> #5         only its place changed
//   ~ 'name' (#2 -> #5): item; item the data differ ("moved" first when it also moved)
//   # ...                           a note, not a difference
namespace brantel {

// The words of the items, so that the window can show them in its language.
// The command line uses the defaults, which scripts may rely on.
struct DiffWords {
    std::array<std::string_view, 7> fields{"size", "id", "radius", "center", "minimum", "maximum", "unknownValue"};
    std::array<std::string_view, kSectionCount> sections{kSectionWords[0].plural, kSectionWords[1].plural,
                                                         kSectionWords[2].plural, kSectionWords[3].plural};
    std::array<std::string_view, kSectionCount> elements{kSectionWords[0].element, kSectionWords[1].element,
                                                         kSectionWords[2].element, kSectionWords[3].element};
    std::string_view surface = "surface";
    std::string_view moved = "moved";
    std::string_view more = "and %1 more";
    std::string_view end = "end";
    std::string_view complete = "complete";
    std::string_view cutInSection = "cut in %1 at %2 of %3";
    std::string_view cutBefore = "cut before %1";
};

// One item of a "~" line. Element items name their element, for a view that
// shows it.
struct DiffItem {
    enum class Kind : std::uint8_t { Moved, Field, Count, Element, More, End };
    Kind kind = Kind::Field;
    Section section = Section::Spheres;  // Count, Element, More
    std::uint32_t element = 0;           // Element
    std::string text;
};

inline constexpr std::size_t kElementItemsPerSection = 10;

// The items of a changed pair in file order: "moved", the header fields, per
// section its count and at most `perSection` changed elements followed by
// "and N more" (unknownValue between spheres and boxes), then the end.
std::vector<DiffItem> DescribeChange(const RecordData& before, const RecordData& after, bool moved,
                                     const RecordDiff& diff, const DiffWords& words = {},
                                     std::size_t perSection = kElementItemsPerSection);

// A record name for a line: Windows-1252 decoded to UTF-8, between single
// quotes; quotes, backslashes and control characters as \xHH.
std::string QuotedName(std::string_view name);

// The lines, each without its line end.
std::string RemovedLine(const RecordEntry& before);
std::string AddedLine(const RecordEntry& after);
std::string ChangedLine(const RecordData& before, const RecordData& after, bool moved, const RecordDiff& diff);
std::string TrailingBytesNote(const TrailingBytes& before, const TrailingBytes& after);

// A float by its bits as the JSON export writes it; a not-a-number also with
// its bits, which tell one from another: "NaN(0x7FC00001)".
std::string FloatText(FloatBits bits);

// `pattern` with %1, %2, %3 replaced.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace brantel
