#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "format/CollisionDecoder.h"
#include "report/ReportEntry.h"

// One element's line of the report, written once for the builder, its helper
// thread and the lines a report keeps by reference and writes again when shown.
namespace brantel {

// The line of the element whose bytes start at `element`, without its CR LF.
// Throws BadFloat when a float cannot be printed; the line is then
// ElementErrorLine's. Returns true, with `surface` set, for the kinds that
// carry a surface value. Inlined, so that the entry's end stays in a register
// across the calls that write its numbers (a fifth of a large file's time).
// An EntryLength for `entry` measures the line instead.
template <Section Kind, class Entry>
[[gnu::always_inline]] inline bool FormatElementLine(Entry& entry, const unsigned char* element, std::uint32_t index,
                                                     char sep, std::uint32_t& surface) {
    if constexpr (Kind == Section::Spheres) {
        const CollisionSphere s = readSphere(element);
        entry.text("S ").indexText(index).text(": ").floatText(s.radius, sep);
        entry.text(" | ").vec3(s.center, sep).text("  |  [").unsignedText(s.surface).text("]");
        surface = s.surface;
        return true;
    } else if constexpr (Kind == Section::Boxes) {
        const CollisionBox b = readBox(element);
        entry.text("B ").indexText(index).text(": ").vec3(b.minimum, sep);
        entry.text("  |  ").vec3(b.maximum, sep).text("  |  [").unsignedText(b.surface).text("]");
        surface = b.surface;
        return true;
    } else if constexpr (Kind == Section::Vertices) {
        const CollisionVertex v = readVertex(element);
        entry.text("V ").indexText(index).text(": ").floatText(v.x, sep);
        entry.text("; ").floatText(v.y, sep).text("; ").floatText(v.z, sep);
        return false;  // vertices carry no surface value
    } else {
        const CollisionFace f = readFace(element);
        entry.text("F ").indexText(index).text(": ").unsignedText(f.vertex1);
        entry.text("; ").unsignedText(f.vertex2).text("; ").unsignedText(f.vertex3);
        entry.text("  |  [").unsignedText(f.surface).text("]");
        surface = f.surface;
        return true;
    }
}

// What writing one element's line gave.
struct WrittenElementLine {
    std::size_t length = 0;
    bool errorLine = false;  // the element's error line, in place of its own
    bool hasSurface = false;
    std::uint32_t surface = 0;
};

// The element's line as FormatElementLine writes it, or its error line when a
// float cannot be printed, at `out` (kEntryCapacity bytes), without CR LF.
template <Section Kind>
WrittenElementLine WriteElementLineOf(char* out, const unsigned char* element, std::uint32_t index, char sep,
                                      int language);

// The longest line FormatElementLine writes: a box's, all floats at their longest.
inline constexpr std::size_t kMaxElementLineLength = 2 + kIndexTextMax + 2 + 6 * kFloatTextMax + 4 * 2 + 5 + 6 +
                                                     kUnsignedTextMax + 1;

// The line in place of an element of `section` that cannot be printed or was
// cut off by the end of the file, in the language.
std::string_view ElementErrorLine(Section section, int language);

// The line of element `index` of `section` (bytes at `element`), or its
// error line (and then `errorLine` set, when given), without CR LF, at `out`
// (kEntryCapacity bytes); returns its length.
std::size_t WriteElementLine(char* out, Section section, const unsigned char* element, std::uint32_t index,
                             char sep, int language, bool* errorLine = nullptr);

template <Section Kind>
WrittenElementLine WriteElementLineOf(char* out, const unsigned char* element, std::uint32_t index, char sep,
                                      int language) {
    ReportEntry entry(out);
    WrittenElementLine written;
    try {
        written.hasSurface = FormatElementLine<Kind>(entry, element, index, sep, written.surface);
    } catch (const BadFloat&) {
        entry.cutTo(0);
        entry.text(ElementErrorLine(Kind, language));
        written.errorLine = true;
        written.hasSurface = false;
    }
    written.length = entry.size();
    return written;
}

// What WriteElementLineOf would give, the line's bytes aside, without writing it.
template <Section Kind>
WrittenElementLine MeasureElementLineOf(const unsigned char* element, std::uint32_t index, char sep, int language) {
    EntryLength entry;
    WrittenElementLine measured;
    try {
        measured.hasSurface = FormatElementLine<Kind>(entry, element, index, sep, measured.surface);
        measured.length = entry.size();
    } catch (const BadFloat&) {
        measured.length = ElementErrorLine(Kind, language).size();
        measured.errorLine = true;
        measured.hasSurface = false;
    }
    return measured;
}

// Every byte a line FormatElementLine writes may hold, and the line break: a
// search for text with any other byte need not write such lines to look at
// them. Error lines have bytes of their own.
std::bitset<256> ElementLineBytes(Section section, char sep);

}  // namespace brantel
