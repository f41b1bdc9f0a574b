/*
 * Picks the line template for a section known only at run time, so callers holding it as plain
 * data get the lines that the templates write. The byte set is worked out apart from them, by
 * hand: a literal added to FormatElementLine must be added here too, or a search may pass over
 * lines that hold it.
 */
#include "report/ElementLine.h"

#include "locale/MessageCatalogue.h"

namespace brantel {
namespace {

// Indexed by SectionNumber, so the entries must stand in that numbering's order.
constexpr Msg kErrorLines[kSectionCount] = {Msg::ErrReadSphere, Msg::ErrReadBox, Msg::ErrReadVertex,
                                            Msg::ErrReadFace};

}  // namespace

std::string_view ElementErrorLine(Section section, int language) {
    return MessageCatalogue(kErrorLines[SectionNumber(section)], language);
}

std::size_t WriteElementLine(char* out, Section section, const unsigned char* element, std::uint32_t index,
                             char sep, int language, bool* errorLine) {
    WrittenElementLine written;
    switch (section) {
        case Section::Spheres: written = WriteElementLineOf<Section::Spheres>(out, element, index, sep, language); break;
        case Section::Boxes: written = WriteElementLineOf<Section::Boxes>(out, element, index, sep, language); break;
        case Section::Vertices: written = WriteElementLineOf<Section::Vertices>(out, element, index, sep, language); break;
        case Section::Faces: written = WriteElementLineOf<Section::Faces>(out, element, index, sep, language); break;
    }
    if (errorLine) *errorLine = written.errorLine;
    return written.length;
}

std::bitset<256> ElementLineBytes(Section section, char sep) {
    std::bitset<256> bytes;
    const auto add = [&](std::string_view text) {
        // Where char is signed, a byte above 0x7F would otherwise become a huge index, and set
        // would throw.
        for (const char c : text) bytes.set(static_cast<unsigned char>(c));
    };
    // FormatElementLine's fixed texts and number texts, and the line break.
    add("0123456789 :\r\n");
    switch (section) {
        case Section::Spheres: add("S;|[]"); break;
        case Section::Boxes: add("B;|[]"); break;
        case Section::Vertices: add("V;"); break;
        // Leaves before the separator is added: a face's numbers are all unsigned.
        case Section::Faces: add("F;|[]"); return bytes;  // no floats
    }
    // A float's sign, separator, exponent and special values.
    add("-EINFA");
    add({&sep, 1});
    return bytes;
}

}  // namespace brantel
