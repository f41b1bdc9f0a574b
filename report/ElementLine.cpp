#include "report/ElementLine.h"

#include "locale/MessageCatalogue.h"

namespace brantel {
namespace {

constexpr Msg kErrorLines[kSectionCount] = {Msg::ErrReadSphere, Msg::ErrReadBox, Msg::ErrReadVertex,
                                            Msg::ErrReadFace};

template <Section Kind>
std::size_t writeLine(char* out, const unsigned char* element, std::uint32_t index, char sep, int language,
                      bool* errorLine) {
    ReportEntry entry(out);
    std::uint32_t surface = 0;
    bool failed = false;
    try {
        FormatElementLine<Kind>(entry, element, index, sep, surface);
    } catch (const BadFloat&) {
        entry.cutTo(0);
        entry.text(ElementErrorLine(Kind, language));
        failed = true;
    }
    if (errorLine) *errorLine = failed;
    return entry.size();
}

}  // namespace

std::string_view ElementErrorLine(Section section, int language) {
    return MessageCatalogue(kErrorLines[SectionNumber(section)], language);
}

std::size_t WriteElementLine(char* out, Section section, const unsigned char* element, std::uint32_t index,
                             char sep, int language, bool* errorLine) {
    switch (section) {
        case Section::Spheres: return writeLine<Section::Spheres>(out, element, index, sep, language, errorLine);
        case Section::Boxes: return writeLine<Section::Boxes>(out, element, index, sep, language, errorLine);
        case Section::Vertices: return writeLine<Section::Vertices>(out, element, index, sep, language, errorLine);
        case Section::Faces: return writeLine<Section::Faces>(out, element, index, sep, language, errorLine);
    }
    return 0;
}

std::bitset<256> ElementLineBytes(Section section, char sep) {
    std::bitset<256> bytes;
    const auto add = [&](std::string_view text) {
        for (const char c : text) bytes.set(static_cast<unsigned char>(c));
    };
    // FormatElementLine's fixed texts and number texts, and the line break.
    add("0123456789 :\r\n");
    switch (section) {
        case Section::Spheres: add("S;|[]"); break;
        case Section::Boxes: add("B;|[]"); break;
        case Section::Vertices: add("V;"); break;
        case Section::Faces: add("F;|[]"); return bytes;  // no floats
    }
    // A float's sign, separator, exponent and special values.
    add("-EINFA");
    add({&sep, 1});
    return bytes;
}

}  // namespace brantel
