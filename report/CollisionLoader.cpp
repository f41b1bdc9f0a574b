#include "CollisionLoader.h"

#include <cstring>
#include <new>

#include "CollisionFormat.h"
#include "Failure.h"
#include "FileReader.h"
#include "MessageCatalogue.h"
#include "NumberText.h"
#include "Paths.h"

namespace brantel {
namespace {

constexpr std::string_view kStreamReadError = "Stream read error";
constexpr std::string_view kInvalidFloat = "Invalid floating point operation";
// How many elements of a long section pass between two keepAlive calls.
constexpr std::uint32_t kKeepAliveEvery = 16384;

// Failures of a float conversion inside an element.
struct BadFloat {};

// Assembles one report entry in a fixed buffer; no allocation per line.
class Line {
public:
    Line& text(std::string_view s) noexcept {
        std::memcpy(end_, s.data(), s.size());
        end_ += s.size();
        return *this;
    }
    Line& unsignedText(std::uint64_t v) noexcept {
        end_ = FormatUnsigned(end_, v);
        return *this;
    }
    Line& signedText(std::int64_t v) noexcept {
        end_ = FormatSigned(end_, v);
        return *this;
    }
    Line& indexText(std::uint32_t v) noexcept {
        end_ = FormatIndex(end_, v);
        return *this;
    }
    Line& hexByte(std::uint8_t v) noexcept {
        end_ = FormatHexByte(end_, v);
        return *this;
    }
    // Throws BadFloat for a signalling not-a-number.
    Line& floatText(FloatBits bits, char separator) {
        char* next = FormatFloatBits(end_, bits, separator);
        if (!next) throw BadFloat{};
        end_ = next;
        return *this;
    }
    Line& vec3(const Vec3Bits& v, char separator) {
        return floatText(v.x, separator).text("; ").floatText(v.y, separator).text("; ").floatText(
            v.z, separator);
    }
    std::string_view view() const noexcept { return {buffer_, static_cast<std::size_t>(end_ - buffer_)}; }

private:
    // The longest entry, a box line, stays well below this.
    char buffer_[512];
    char* end_ = buffer_;
};

class Load {
public:
    Load(Session& session, const std::string& currentFile, LoadHost& host)
        : session_(session), report_(session.report), currentFile_(currentFile), host_(host) {}

    LoadResult run();

private:
    std::string_view msg(Msg key) { return MessageCatalogue(key, host_.languageIndex()); }
    bool readRecord(FileReader& file, SurfaceValues& values);
    // A count or unknownValue: a short read here ends the load.
    static const unsigned char* readField(FileReader& file);
    void countLine(Msg label, std::uint32_t count);

    template <std::size_t Size, typename Element, typename Show>
    void elements(FileReader& file, std::uint32_t count, Msg errorLine, Element (*decode)(const unsigned char*),
                  Show show);

    Session& session_;
    ReportText& report_;
    const std::string& currentFile_;
    LoadHost& host_;
    std::int32_t records_ = 0;
};

const unsigned char* Load::readField(FileReader& file) {
    const unsigned char* p = file.read(kCountSize);
    if (!p) throw Failure(std::string(kStreamReadError));
    return p;
}

void Load::countLine(Msg label, std::uint32_t count) {
    Line line;
    line.text("\r\n=> ").text(msg(label)).unsignedText(count);
    report_.AddLine(line.view());
}

template <std::size_t Size, typename Element, typename Show>
void Load::elements(FileReader& file, std::uint32_t count, Msg errorLine,
                    Element (*decode)(const unsigned char*), Show show) {
    // The count is taken as signed: 2^31 and more run no element at all.
    if (count == 0 || count > 0x7FFFFFFFu) return;
    std::uint32_t missing = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i != 0 && i % kKeepAliveEvery == 0) host_.keepAlive();
        const unsigned char* p = file.read(Size);
        if (p) {
            const Element element = decode(p);
            Line line;
            try {
                show(line, i, element);
                continue;
            } catch (const BadFloat&) {
            }
        } else if (++missing > kMaxMissingElementLines) {
            // The file has ended: every further element would fail the same way.
            return;
        }
        report_.AddLine(msg(errorLine));
    }
}

bool Load::readRecord(FileReader& file, SurfaceValues& values) {
    report_.AddLine("\r\n---------------\r\n");

    const unsigned char* raw = file.read(kHeaderSize);
    if (!raw) {
        report_.AddLine(msg(Msg::ErrReadCollision));
        return false;
    }
    const CollisionHeader header = readHeader(raw);
    if (!header.hasTag()) {
        report_.AddLine(msg(Msg::ErrNoCollisionData));
        return false;
    }
    ++records_;
    const char sep = host_.decimalSeparator();
    {
        Line line;
        line.signedText(records_).text(". ").text({header.tag.data(), 4}).text(" (");
        line.unsignedText(header.size).text(" + 8 Byte)");
        report_.AddLine(line.view());
    }
    const std::string_view name = header.nameText();
    {
        Line line;
        line.text("Name: ").text(name);
        const std::int64_t nameLine = report_.AddLine(line.view());
        session_.objects.AddObjectEntry(name, nameLine);
    }
    {
        Line line;
        line.text("ID: ");
        for (const std::uint8_t b : header.id) line.hexByte(b).text(" ");
        line.text("\r\n");
        report_.AddLine(line.view());
    }
    // A signalling not-a-number in the header is not caught: the load fails.
    try {
        Line radius;
        radius.text(msg(Msg::LabelRadius)).floatText(header.radius, sep);
        report_.AddLine(radius.view());
        Line center;
        center.text(msg(Msg::LabelCenter)).vec3(header.center, sep);
        report_.AddLine(center.view());
        Line minimum;
        minimum.text(msg(Msg::LabelMinimum)).vec3(header.minimum, sep);
        report_.AddLine(minimum.view());
        Line maximum;
        maximum.text(msg(Msg::LabelMaximum)).vec3(header.maximum, sep);
        report_.AddLine(maximum.view());
    } catch (const BadFloat&) {
        throw Failure(std::string(kInvalidFloat));
    }

    const std::uint32_t sphereCount = readU32le(readField(file));
    countLine(Msg::LabelSphereCount, sphereCount);
    if (host_.sectionOptions().showSpheres) {
        elements<kSphereSize>(file, sphereCount, Msg::ErrReadSphere, readSphere,
                              [&](Line& line, std::uint32_t i, const CollisionSphere& s) {
                                  line.text("S ").indexText(i).text(": ").floatText(s.radius, sep);
                                  line.text(" | ").vec3(s.center, sep).text("  |  [");
                                  line.unsignedText(s.surface).text("]");
                                  report_.AddLine(line.view());
                                  AddSurfaceValue(values, s.surface);
                              });
    } else {
        file.skip(std::uint64_t{sphereCount} * kSphereSize);
    }

    if (const std::int32_t value = readI32le(readField(file)); value != 0) {
        Line text;
        text.text(name).text("\r\nUnknown value is not 0 but ").signedText(value).text(" !!!");
        host_.warn(text.view());
    }

    const std::uint32_t boxCount = readU32le(readField(file));
    countLine(Msg::LabelBoxCount, boxCount);
    if (host_.sectionOptions().showBoxes) {
        elements<kBoxSize>(file, boxCount, Msg::ErrReadBox, readBox,
                           [&](Line& line, std::uint32_t i, const CollisionBox& b) {
                               line.text("B ").indexText(i).text(": ").vec3(b.minimum, sep);
                               line.text("  |  ").vec3(b.maximum, sep).text("  |  [");
                               line.unsignedText(b.surface).text("]");
                               report_.AddLine(line.view());
                               AddSurfaceValue(values, b.surface);
                           });
    } else {
        file.skip(std::uint64_t{boxCount} * kBoxSize);
    }

    const std::uint32_t vertexCount = readU32le(readField(file));
    countLine(Msg::LabelVertexCount, vertexCount);
    if (host_.sectionOptions().showVertexFace) {
        elements<kVertexSize>(file, vertexCount, Msg::ErrReadVertex, readVertex,
                              [&](Line& line, std::uint32_t i, const CollisionVertex& v) {
                                  line.text("V ").indexText(i).text(": ").floatText(v.x, sep);
                                  line.text("; ").floatText(v.y, sep).text("; ").floatText(v.z, sep);
                                  report_.AddLine(line.view());
                              });
    } else {
        file.skip(std::uint64_t{vertexCount} * kVertexSize);
    }

    const std::uint32_t faceCount = readU32le(readField(file));
    countLine(Msg::LabelFaceCount, faceCount);
    if (host_.sectionOptions().showVertexFace) {
        elements<kFaceSize>(file, faceCount, Msg::ErrReadFace, readFace,
                            [&](Line& line, std::uint32_t i, const CollisionFace& f) {
                                line.text("F ").indexText(i).text(": ").unsignedText(f.vertex1);
                                line.text("; ").unsignedText(f.vertex2).text("; ");
                                line.unsignedText(f.vertex3).text("  |  [");
                                line.unsignedText(f.surface).text("]");
                                report_.AddLine(line.view());
                                AddSurfaceValue(values, f.surface);
                            });
    } else {
        file.skip(std::uint64_t{faceCount} * kFaceSize);
    }

    host_.progressPosition(file.position());
    host_.processEvents();
    return true;
}

LoadResult Load::run() {
    LoadResult result;
    report_.ClearText();
    session_.search.SearchText.clear();
    report_.AddLine(currentFile_);
    report_.AddLine(msg(Msg::PleaseWait));

    bool batchBegun = false;
    try {
        // Opened or not, the report the entries pointed into is gone.
        session_.objects.clear();
        const auto file = std::make_unique<FileReader>(currentFile_);
        host_.progressStart(file->size());
        SurfaceValues values;
        host_.processEvents();

        report_.BeginBatch();
        batchBegun = true;
        report_.DeleteLine(1);
        {
            Line size;
            size.signedText(static_cast<std::int64_t>(file->size())).text(" Byte\r\n");
            report_.AddLine(size.view());
        }

        bool complete = true;
        try {
            while (file->position() < file->size()) {
                if (!readRecord(*file, values)) {
                    complete = false;
                    result.outcome = LoadOutcome::StoppedAtBadRecord;
                    break;
                }
                if (host_.stopRequested()) {
                    complete = false;
                    result.outcome = LoadOutcome::Stopped;
                    break;
                }
            }
        } catch (...) {
            // Whatever ended the load, the object lists describe the report.
            session_.objects.FinishObjectIndex();
            throw;
        }
        if (complete) {
            const SectionOptions options = host_.sectionOptions();
            if (options.showVertexFace && options.showBoxes && options.showSpheres &&
                options.surfaceSummary) {
                AppendSurfaceSummary(report_, values, FileNameOf(currentFile_));
            }
        }
        session_.objects.FinishObjectIndex();
    } catch (const Failure& failure) {
        result.outcome = LoadOutcome::Failed;
        result.failure = failure.what();
    } catch (const std::bad_alloc&) {
        result.outcome = LoadOutcome::Failed;
        result.failure = "Out of memory";
    }

    Line count;
    count.signedText(records_).text(" ").text(msg(Msg::LabelObjectCount));
    report_.ReplaceLine(2, count.view());
    if (batchBegun) report_.EndBatch();
    report_.SetSelectionStart(0);
    result.records = records_;
    return result;
}

}  // namespace

LoadResult LoadCollisionFile(Session& session, const std::string& currentFile, LoadHost& host) {
    session.loading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{session.loading};
    return Load(session, currentFile, host).run();
}

}  // namespace brantel
