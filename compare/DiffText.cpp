/*
 * Puts the findings into words, one line for each. For a changed pair, DescribeChange() builds a
 * list of items in file order, each with its finished text, and ChangedLine() joins them behind
 * the name and the indexes. The helpers before them turn header fields, elements and record ends
 * into text. They take their words from DiffWords, so a caller of DescribeChange() can exchange
 * the wording, while ChangedLine() keeps the defaults.
 */
#include "compare/DiffText.h"

#include <cstdio>

#include "base/DataText.h"

namespace brantel {
namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

std::string Vec3Text(const Vec3Bits& v) { return FloatText(v.x) + ' ' + FloatText(v.y) + ' ' + FloatText(v.z); }

std::string IdText(const std::array<std::uint8_t, 4>& id) {
    // Four two-digit bytes and three spaces make 11 characters; the terminating zero takes the
    // twelfth.
    char text[12];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", id[0], id[1], id[2], id[3]);
    return text;
}

std::string FieldText(HeaderField field, const RecordData& r) {
    const CollisionHeader& h = r.header;
    switch (field) {
        case HeaderField::Size: return Number(h.size);
        case HeaderField::Id: return IdText(h.id);
        case HeaderField::Radius: return FloatText(h.radius);
        case HeaderField::Center: return Vec3Text(h.center);
        case HeaderField::Minimum: return Vec3Text(h.minimum);
        case HeaderField::Maximum: return Vec3Text(h.maximum);
        case HeaderField::UnknownValue: return std::to_string(r.unknownValue);
    }
    return {};
}

// Everything of an element but its surface value.
std::string GeometryText(Section section, const unsigned char* p) {
    switch (section) {
        case Section::Spheres: {
            const CollisionSphere s = readSphere(p);
            return FloatText(s.radius) + ' ' + Vec3Text(s.center);
        }
        case Section::Boxes: {
            const CollisionBox b = readBox(p);
            return Vec3Text(b.minimum) + ' ' + Vec3Text(b.maximum);
        }
        case Section::Vertices: {
            const CollisionVertex v = readVertex(p);
            return Vec3Text({v.x, v.y, v.z});
        }
        case Section::Faces: {
            const CollisionFace f = readFace(p);
            return Number(f.vertex1) + ' ' + Number(f.vertex2) + ' ' + Number(f.vertex3);
        }
    }
    return {};
}

// Names only the part that changed; index i has to exist in both records. If the element word is
// "face", a new corner and a new surface read "face 12: 1 2 3 -> 1 2 4, surface 5 -> 7", and a new
// surface alone reads "face 12 surface 5 -> 7".
std::string ElementText(Section s, std::uint32_t i, const RecordData& a, const RecordData& b, const DiffWords& w) {
    const unsigned char* x = a.element(s, i);
    const unsigned char* y = b.element(s, i);
    const ElementChange change = ElementChangeOf(s, x, y);
    std::string text = std::string(w.elements[SectionNumber(s)]) + ' ' + Number(i);
    if (change.geometry) text += ": " + GeometryText(s, x) + " -> " + GeometryText(s, y);
    if (change.surface) {
        // The surface value is read from the last four bytes of the element, whatever its section.
        const std::size_t at = ElementSize(s) - 4;
        text += change.geometry ? ", " : " ";
        text += std::string(w.surface) + ' ' + Number(readU32le(x + at)) + " -> " + Number(readU32le(y + at));
    }
    return text;
}

std::string ReachText(const RecordReach& reach, const DiffWords& w) {
    switch (reach.kind) {
        case RecordReach::Kind::Complete: return std::string(w.complete);
        case RecordReach::Kind::InSection:
            // The strings from Number() last until the end of this statement, and FillIn() has
            // copied them into its result by then.
            return FillIn(w.cutInSection,
                          {w.sections[SectionNumber(reach.section)], Number(reach.present), Number(reach.count)});
        case RecordReach::Kind::BeforeField:
            // Index 6 is the word for unknownValue, the last one in fields.
            return FillIn(w.cutBefore, {reach.beforeUnknownValue ? w.fields[6] : w.sections[SectionNumber(reach.section)]});
    }
    return {};
}

void AddSection(std::vector<DiffItem>& items, Section s, const RecordData& a, const RecordData& b,
                const RecordDiff& diff, const DiffWords& w, std::size_t perSection) {
    const SectionDiff& sd = diff.section(s);
    if (sd.countDiffers) {
        items.push_back({DiffItem::Kind::Count, s, 0,
                         std::string(w.sections[SectionNumber(s)]) + ' ' + Number(a.section(s).count) + " -> " +
                             Number(b.section(s).count)});
    }
    // With 13 changed elements and a limit of 10, ten are listed and one more item says "and 3
    // more". A limit of 0 leaves only that last item.
    const std::size_t shown = std::min(perSection, sd.changed.size());
    for (std::size_t k = 0; k < shown; ++k) {
        items.push_back({DiffItem::Kind::Element, s, sd.changed[k], ElementText(s, sd.changed[k], a, b, w)});
    }
    if (shown < sd.changed.size()) {
        items.push_back({DiffItem::Kind::More, s, 0, FillIn(w.more, {Number(sd.changed.size() - shown)})});
    }
}

std::string Index(std::int32_t index) { return '#' + std::to_string(index); }

}  // namespace

std::string FloatText(FloatBits bits) {
    char text[kShortestFloatTextMax];
    std::string result(text, FormatShortestFloat(text, bits));
    // A value that is not finite is a not-a-number when its fraction bits are not all zero:
    // 0x7FC00001 leaves 0x00400001 under the mask. An infinity leaves 0 and gets no suffix.
    if (!IsFiniteFloatBits(bits) && (bits & 0x007FFFFFu) != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "(0x%08X)", static_cast<unsigned>(bits));
        result += hex;
    }
    return result;
}

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // The digit after a percent sign becomes a slot counted from 0, so %2 gives 1. A character
        // below '1' wraps round to a huge number, and the last character of the pattern gets
        // values.size(). Both fail the test below, so such a percent sign is copied as it stands.
        const std::size_t slot = i + 1 < pattern.size() ? static_cast<std::size_t>(pattern[i + 1] - '1') : values.size();
        if (c == '%' && slot < values.size()) {
            // Only the pattern is scanned, so a percent sign inside a value is never taken for a
            // slot.
            text += values.begin()[slot];
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

std::vector<DiffItem> DescribeChange(const RecordData& a, const RecordData& b, bool moved, const RecordDiff& diff,
                                     const DiffWords& w, std::size_t perSection) {
    std::vector<DiffItem> items;
    // Items that belong to no section carry Spheres as a filler; kind tells whether section has a
    // meaning.
    if (moved) items.push_back({DiffItem::Kind::Moved, Section::Spheres, 0, std::string(w.moved)});
    auto field = [&](HeaderField f) {
        items.push_back({DiffItem::Kind::Field, Section::Spheres, 0,
                         std::string(w.fields[static_cast<std::size_t>(f)]) + ' ' + FieldText(f, a) + " -> " +
                             FieldText(f, b)});
    };
    // unknownValue is held back here and added after the spheres in the loop below, to keep the
    // order of the file.
    for (const HeaderField f : diff.fields) {
        if (f != HeaderField::UnknownValue) field(f);
    }
    for (const Section s : kSectionsInFileOrder) {
        AddSection(items, s, a, b, diff, w, perSection);
        if (s == Section::Spheres) {
            for (const HeaderField f : diff.fields) {
                if (f == HeaderField::UnknownValue) field(f);
            }
        }
    }
    if (diff.reachDiffers) {
        items.push_back({DiffItem::Kind::End, Section::Spheres, 0,
                         std::string(w.end) + ' ' + ReachText(ReachOf(a), w) + " -> " + ReachText(ReachOf(b), w)});
    }
    return items;
}

std::string QuotedName(std::string_view name) {
    std::string text = "'";
    for (const char c : name) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass
        // for a control character.
        const auto byte = static_cast<unsigned char>(c);
        // Escaping the quote and the backslash keeps the end of the name and the escapes
        // themselves unambiguous: a'b becomes 'a\x27b'.
        if (byte < 0x20 || byte == 0x7F || c == '\'' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            // Windows-1252 has one byte per character, so converting byte by byte cannot split
            // one.
            text += Windows1252ToUtf8(std::string_view(&c, 1));
        }
    }
    return text + "'";
}

std::string RemovedLine(const RecordEntry& before) { return "- " + QuotedName(before.name) + " (" + Index(before.index) + ")"; }

std::string AddedLine(const RecordEntry& after) { return "+ " + QuotedName(after.name) + " (" + Index(after.index) + ")"; }

std::string ChangedLine(const RecordData& a, const RecordData& b, bool moved, const RecordDiff& diff) {
    const std::string name = QuotedName(a.header.nameText());
    if (!diff.any()) return "> " + name + " moved " + Index(a.index) + " -> " + Index(b.index);
    std::string line = "~ " + name + " (" + Index(a.index) + " -> " + Index(b.index) + "): ";
    bool first = true;
    // The default limit of ten elements per section applies here, so a line can leave out elements
    // that the JSON document lists.
    for (const DiffItem& item : DescribeChange(a, b, moved, diff)) {
        if (!first) line += "; ";
        line += item.text;
        first = false;
    }
    return line;
}

std::string TrailingBytesNote(const TrailingBytes& a, const TrailingBytes& b) {
    auto bytes = [](const TrailingBytes& t) { return Number(t.length) + " bytes at offset " + Number(t.offset); };
    return "# bytes after the last record differ: " + bytes(a) + " -> " + bytes(b);
}

}  // namespace brantel
