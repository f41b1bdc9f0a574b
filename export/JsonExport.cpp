#include "export/JsonExport.h"

#include "export/DataOut.h"
#include "format/FileReader.h"

namespace brantel {
namespace {

void WriteJsonText(BufferedOutput& out, std::string_view utf8) {
    char* at = out.room(utf8.size() * kJsonEscapePerByte + 2);
    out.commit(FormatJsonString(at, utf8));
}

// The name's bytes are Windows-1252.
void WriteJsonName(BufferedOutput& out, std::string_view bytes) {
    char utf8[kNameFieldSize * kUtf8PerWindows1252Byte];
    const char* end = Windows1252ToUtf8(utf8, bytes);
    WriteJsonText(out, std::string_view(utf8, static_cast<std::size_t>(end - utf8)));
}

const char* ArrayKey(Section section) noexcept {
    switch (section) {
        case Section::Spheres: return ", \"spheres\": [";
        case Section::Boxes: return ", \"boxes\": [";
        case Section::Vertices: return ", \"vertices\": [";
        case Section::Faces: return ", \"faces\": [";
    }
    return "";
}

}  // namespace

JsonExport::JsonExport(BufferedOutput& out, std::string_view fileName, std::uint64_t fileSize,
                       ExportSections sections)
    : out_(out), sections_(sections) {
    out_.write("{\"file\": ");
    WriteJsonText(out_, fileName);
    out_.write(", \"size\": ");
    WriteInteger(out_, fileSize);
    out_.write(",\n \"objects\": [");
}

void JsonExport::recordStart(const RecordStart& record) {
    out_.write(firstRecord_ ? "\n  {\"index\": " : ",\n  {\"index\": ");
    firstRecord_ = false;
    sectionWritten_ = {};
    unknownValueWritten_ = false;
    const CollisionHeader& h = record.header;
    WriteInteger(out_, record.index);
    out_.write(", \"offset\": ");
    WriteInteger(out_, record.offset);
    out_.write(", \"size\": ");
    WriteInteger(out_, h.size);
    out_.write(", \"name\": ");
    WriteJsonName(out_, h.nameText());
    out_.write(", \"id\": [");
    for (std::size_t i = 0; i < h.id.size(); ++i) {
        if (i) out_.write(", ");
        WriteInteger(out_, unsigned{h.id[i]});
    }
    out_.write("], \"radius\": ");
    WriteJsonFloat(out_, h.radius);
    out_.write(", \"center\": ");
    WriteJsonVec3(out_, h.center);
    out_.write(", \"minimum\": ");
    WriteJsonVec3(out_, h.minimum);
    out_.write(", \"maximum\": ");
    WriteJsonVec3(out_, h.maximum);
}

void JsonExport::sectionStart(Section section, std::uint32_t, std::uint64_t) {
    closeArray();
    if (!sections_.shows(section)) return;
    out_.write(ArrayKey(section));
    arrayOpen_ = true;
    firstElement_ = true;
    sectionWritten_[SectionNumber(section)] = true;
}

void JsonExport::closeArray() {
    if (!arrayOpen_) return;
    out_.put(']');
    arrayOpen_ = false;
}

void JsonExport::elements(const ElementSlice& slice) {
    for (std::size_t i = 0; i < slice.size(); ++i) {
        out_.write(firstElement_ ? "\n   " : ",\n   ");
        firstElement_ = false;
        writeElement(slice, i);
    }
}

void JsonExport::writeElement(const ElementSlice& slice, std::size_t i) {
    switch (slice.section) {
        case Section::Spheres: {
            const CollisionSphere s = slice.sphere(i);
            out_.write("{\"radius\": ");
            WriteJsonFloat(out_, s.radius);
            out_.write(", \"center\": ");
            WriteJsonVec3(out_, s.center);
            out_.write(", \"surface\": ");
            WriteInteger(out_, s.surface);
            out_.put('}');
            break;
        }
        case Section::Boxes: {
            const CollisionBox b = slice.box(i);
            out_.write("{\"minimum\": ");
            WriteJsonVec3(out_, b.minimum);
            out_.write(", \"maximum\": ");
            WriteJsonVec3(out_, b.maximum);
            out_.write(", \"surface\": ");
            WriteInteger(out_, b.surface);
            out_.put('}');
            break;
        }
        case Section::Vertices: {
            const CollisionVertex v = slice.vertex(i);
            WriteJsonVec3(out_, {v.x, v.y, v.z});
            break;
        }
        case Section::Faces: {
            const CollisionFace f = slice.face(i);
            out_.write("{\"vertices\": [");
            WriteInteger(out_, f.vertex1);
            out_.write(", ");
            WriteInteger(out_, f.vertex2);
            out_.write(", ");
            WriteInteger(out_, f.vertex3);
            out_.write("], \"surface\": ");
            WriteInteger(out_, f.surface);
            out_.put('}');
            break;
        }
    }
}

void JsonExport::unknownValue(std::int32_t value, std::uint64_t) {
    closeArray();
    out_.write(", \"unknownValue\": ");
    WriteInteger(out_, value);
    unknownValueWritten_ = true;
}

void JsonExport::recordEnd(const RecordEnd& record) {
    closeArray();
    stop_.recordEnded(record);
    // A record cut short still has every key its shown sections would have had.
    if (!unknownValueWritten_) out_.write(", \"unknownValue\": null");
    for (const Section s : kSectionsInFileOrder) {
        if (sections_.shows(s) && !sectionWritten_[SectionNumber(s)]) {
            out_.write(ArrayKey(s));
            out_.put(']');
        }
    }
    out_.write(record.outcome == RecordOutcome::Complete ? ", \"truncated\": false}"
                                                         : ", \"truncated\": true}");
}

ExportEnd JsonExport::finish(const WalkResult& walk) {
    const ExportEnd end = stop_.end(walk);
    out_.write(firstRecord_ ? "],\n \"outcome\": " : "\n ],\n \"outcome\": ");
    out_.write(end.complete ? "\"complete\"" : "\"stopped\"");
    out_.write(", \"message\": ");
    if (end.complete) {
        out_.write("null");
    } else {
        WriteJsonText(out_, end.message);
    }
    out_.write("}\n");
    return end;
}

ExportEnd ExportJson(FileReader& file, std::string_view shownName, BufferedOutput& out,
                     ExportSections sections) {
    JsonExport json(out, shownName, file.size(), sections);
    const WalkResult walk = DecodeRecords(file, json);
    return json.finish(walk);
}

}  // namespace brantel
