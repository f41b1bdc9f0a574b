#include "ReportBuilder.h"

#include <string>

#include "Failure.h"
#include "MessageCatalogue.h"
#include "ObjectIndex.h"
#include "ReportEntry.h"

namespace brantel {
namespace {

constexpr std::string_view kInvalidFloat = "Invalid floating point operation";

struct SectionTexts {
    Msg countLabel;
    Msg errorLine;
};

constexpr SectionTexts kSectionTexts[kSectionCount] = {
    {Msg::LabelSphereCount, Msg::ErrReadSphere},
    {Msg::LabelBoxCount, Msg::ErrReadBox},
    {Msg::LabelVertexCount, Msg::ErrReadVertex},
    {Msg::LabelFaceCount, Msg::ErrReadFace},
};

const SectionTexts& textsOf(Section section) { return kSectionTexts[SectionNumber(section)]; }

// The line of element i of a slice; throws BadFloat when a float cannot be printed.
void formatElement(ReportEntry& entry, const ElementSlice& slice, std::size_t i, char sep) {
    const std::uint32_t index = slice.firstIndex + static_cast<std::uint32_t>(i);
    switch (slice.section) {
        case Section::Spheres: {
            const CollisionSphere s = slice.sphere(i);
            entry.text("S ").indexText(index).text(": ").floatText(s.radius, sep);
            entry.text(" | ").vec3(s.center, sep).text("  |  [").unsignedText(s.surface).text("]");
            return;
        }
        case Section::Boxes: {
            const CollisionBox b = slice.box(i);
            entry.text("B ").indexText(index).text(": ").vec3(b.minimum, sep);
            entry.text("  |  ").vec3(b.maximum, sep).text("  |  [").unsignedText(b.surface).text("]");
            return;
        }
        case Section::Vertices: {
            const CollisionVertex v = slice.vertex(i);
            entry.text("V ").indexText(index).text(": ").floatText(v.x, sep);
            entry.text("; ").floatText(v.y, sep).text("; ").floatText(v.z, sep);
            return;
        }
        case Section::Faces: {
            const CollisionFace f = slice.face(i);
            entry.text("F ").indexText(index).text(": ").unsignedText(f.vertex1);
            entry.text("; ").unsignedText(f.vertex2).text("; ").unsignedText(f.vertex3);
            entry.text("  |  [").unsignedText(f.surface).text("]");
            return;
        }
    }
}

// Vertices carry no surface value.
bool surfaceOf(const ElementSlice& slice, std::size_t i, std::uint32_t& surface) {
    switch (slice.section) {
        case Section::Spheres: surface = slice.sphere(i).surface; return true;
        case Section::Boxes: surface = slice.box(i).surface; return true;
        case Section::Faces: surface = slice.face(i).surface; return true;
        case Section::Vertices: return false;
    }
    return false;
}

}  // namespace

void ReportBuilder::recordStart(const RecordStart& record) {
    out_.AddLine("\r\n---------------\r\n");
    ++records_;
    header_ = record.header;
    firstLineSeen_ = {};
    {
        ReportEntry entry;
        entry.signedText(records_).text(". ").text({header_.tag.data(), 4}).text(" (");
        entry.unsignedText(header_.size).text(" + 8 Byte)");
        out_.AddLine(entry.view());
    }
    const std::string_view name = header_.nameText();
    {
        ReportEntry entry;
        entry.text("Name: ").text(name);
        const std::int64_t nameLine = out_.AddLine(entry.view());
        if (objects_) objects_->AddObjectEntry(name, nameLine, record.offset);
    }
    {
        ReportEntry entry;
        entry.text("ID: ");
        for (const std::uint8_t b : header_.id) entry.hexByte(b).text(" ");
        entry.text("\r\n");
        out_.AddLine(entry.view());
    }
    try {
        headerLines(header_, host_.decimalSeparator());
    } catch (const BadFloat&) {
        // Not caught by the load: it ends after the lines already written.
        throw Failure(std::string(kInvalidFloat));
    }
}

void ReportBuilder::headerLines(const CollisionHeader& header, char sep) {
    const int language = host_.languageIndex();
    ReportEntry radius;
    radius.text(MessageCatalogue(Msg::LabelRadius, language)).floatText(header.radius, sep);
    out_.AddLine(radius.view());
    const std::pair<Msg, const Vec3Bits*> vectors[] = {
        {Msg::LabelCenter, &header.center}, {Msg::LabelMinimum, &header.minimum}, {Msg::LabelMaximum, &header.maximum}};
    for (const auto& [label, value] : vectors) {
        ReportEntry entry;
        entry.text(MessageCatalogue(label, language)).vec3(*value, sep);
        out_.AddLine(entry.view());
    }
}

void ReportBuilder::sectionStart(Section section, std::uint32_t count, std::uint64_t) {
    ReportEntry entry;
    entry.text("\r\n=> ").text(MessageCatalogue(textsOf(section).countLabel, host_.languageIndex()));
    out_.AddLine(entry.unsignedText(count).view());
}

bool ReportBuilder::showSection(Section section) {
    const SectionOptions options = host_.sectionOptions();
    switch (section) {
        case Section::Spheres: return options.showSpheres;
        case Section::Boxes: return options.showBoxes;
        case Section::Vertices:
        case Section::Faces: return options.showVertexFace;
    }
    return true;
}

void ReportBuilder::addElementLine(Section section, std::string_view entry) {
    const std::int64_t line = out_.AddLine(entry);
    bool& seen = firstLineSeen_[SectionNumber(section)];
    if (!seen) {
        seen = true;
        if (objects_) objects_->SetFirstElementLine(section, line);
    }
}

void ReportBuilder::elementLine(const ElementSlice& slice, std::size_t i, char sep) {
    ReportEntry entry;
    try {
        formatElement(entry, slice, i, sep);
    } catch (const BadFloat&) {
        addElementLine(slice.section, MessageCatalogue(textsOf(slice.section).errorLine, host_.languageIndex()));
        return;
    }
    addElementLine(slice.section, entry.view());
    std::uint32_t surface = 0;
    if (values_ && surfaceOf(slice, i, surface)) AddSurfaceValue(*values_, surface);
}

void ReportBuilder::elements(const ElementSlice& slice) {
    const char sep = host_.decimalSeparator();
    for (std::size_t i = 0; i < slice.size(); ++i) elementLine(slice, i, sep);
}

void ReportBuilder::missingElements(Section section, std::uint32_t, std::uint32_t count) {
    const std::string_view error = MessageCatalogue(textsOf(section).errorLine, host_.languageIndex());
    const std::uint32_t lines = count < kMaxMissingElementLines ? count : kMaxMissingElementLines;
    for (std::uint32_t i = 0; i < lines; ++i) addElementLine(section, error);
}

void ReportBuilder::unknownValue(std::int32_t value, std::uint64_t) {
    if (value == 0) return;
    ReportEntry text;
    text.text(header_.nameText()).text("\r\nUnknown value is not 0 but ").signedText(value).text(" !!!");
    host_.warn(text.view());
}

void ReportBuilder::recordEnd(const RecordEnd& end) {
    if (end.outcome != RecordOutcome::Complete && end.outcome != RecordOutcome::CutShort) return;
    host_.progressPosition(end.endOffset);
    host_.processEvents();
}

void ReportBuilder::trailingBytes(std::uint64_t, std::uint64_t, WalkEnd why) {
    out_.AddLine("\r\n---------------\r\n");
    const Msg line = why == WalkEnd::BadTag ? Msg::ErrNoCollisionData : Msg::ErrReadCollision;
    out_.AddLine(MessageCatalogue(line, host_.languageIndex()));
}

}  // namespace brantel
