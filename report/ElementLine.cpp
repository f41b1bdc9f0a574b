#include "report/ElementLine.h"

#include "locale/MessageCatalogue.h"

namespace brantel {
namespace {

constexpr Msg kErrorLines[kSectionCount] = {Msg::ErrReadSphere, Msg::ErrReadBox, Msg::ErrReadVertex,
                                            Msg::ErrReadFace};

template <Section Kind>
std::size_t writeLine(char* out, const unsigned char* element, std::uint32_t index, char sep, int language) {
    ReportEntry entry(out);
    std::uint32_t surface = 0;
    try {
        FormatElementLine<Kind>(entry, element, index, sep, surface);
    } catch (const BadFloat&) {
        entry.cutTo(0);
        entry.text(ElementErrorLine(Kind, language));
    }
    return entry.size();
}

}  // namespace

std::string_view ElementErrorLine(Section section, int language) {
    return MessageCatalogue(kErrorLines[SectionNumber(section)], language);
}

std::size_t WriteElementLine(char* out, Section section, const unsigned char* element, std::uint32_t index,
                             char sep, int language) {
    switch (section) {
        case Section::Spheres: return writeLine<Section::Spheres>(out, element, index, sep, language);
        case Section::Boxes: return writeLine<Section::Boxes>(out, element, index, sep, language);
        case Section::Vertices: return writeLine<Section::Vertices>(out, element, index, sep, language);
        case Section::Faces: return writeLine<Section::Faces>(out, element, index, sep, language);
    }
    return 0;
}

std::bitset<256> ElementLineBytes(Section section, char sep, int language) {
    std::bitset<256> bytes;
    const auto add = [&](std::string_view text) {
        for (const char c : text) bytes.set(static_cast<unsigned char>(c));
    };
    // The fixed texts of FormatElementLine, the number texts' digits, signs,
    // exponent and special values, the separator and the line break.
    add("SBVF :;|[]");
    add("0123456789-EINFA");
    add({&sep, 1});
    add("\r\n");
    add(ElementErrorLine(section, language));
    return bytes;
}

}  // namespace brantel
