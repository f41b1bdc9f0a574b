#include "export/ObjExport.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "export/DataOut.h"
#include "format/FileReader.h"
#include "base/Icosphere.h"
#include "report/SurfacePalette.h"

namespace brantel {
namespace {

constexpr std::size_t kSpheres = 0, kBoxes = 1;

std::size_t ShapeSlot(Section section) noexcept {
    return section == Section::Spheres ? kSpheres : kBoxes;
}

bool Finite(const Vec3Bits& v) noexcept {
    return IsFiniteFloatBits(v.x) && IsFiniteFloatBits(v.y) && IsFiniteFloatBits(v.z);
}

void WritePlainVec3(BufferedOutput& out, const Vec3Bits& v) {
    WritePlainFloat(out, v.x);
    out.put(' ');
    WritePlainFloat(out, v.y);
    out.put(' ');
    WritePlainFloat(out, v.z);
}

FloatBits ToFloatBits(double value) noexcept {
    return std::bit_cast<FloatBits>(static_cast<float>(value));
}

// Corners of a box by index bits (x 1, y 2, z 4) and its twelve triangles,
// turned outwards when the minimum lies below the maximum.
constexpr std::array<std::array<std::uint32_t, 3>, 12> kBoxTriangles{{
    {0, 4, 6},
    {0, 6, 2},
    {1, 3, 7},
    {1, 7, 5},
    {0, 1, 5},
    {0, 5, 4},
    {2, 6, 7},
    {2, 7, 3},
    {0, 2, 3},
    {0, 3, 1},
    {4, 5, 7},
    {4, 7, 6},
}};

bool IsObjBlank(unsigned char b) noexcept {
    return b <= 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D ||
           b == 0xA0;
}

}  // namespace

// Writes one section of a record whose shapes were too many to hold, reading
// the record again.
class ObjExport::ShapeRereader final : public RecordConsumer {
public:
    ShapeRereader(ObjExport& owner, Section wanted) : owner_(owner), wanted_(wanted) {}
    void recordStart(const RecordStart&) override {}
    bool showSection(Section section) override { return section == wanted_; }
    void elements(const ElementSlice& slice) override {
        if (slice.section != wanted_) return;
        for (std::size_t i = 0; i < slice.size(); ++i) {
            const auto index = static_cast<std::uint32_t>(slice.firstIndex + i);
            if (wanted_ == Section::Boxes) {
                owner_.writeBox(slice.box(i), index);
            } else {
                owner_.writeSphere(slice.sphere(i), index);
            }
        }
    }

private:
    ObjExport& owner_;
    Section wanted_;
};

ObjExport::ObjExport(BufferedOutput& out, std::string path, ObjOptions options)
    : out_(out), path_(std::move(path)), options_(std::move(options)) {
    if (!options_.materialLibrary.empty()) {
        out_.write("mtllib ");
        out_.write(options_.materialLibrary);
        out_.put('\n');
    }
}

ObjExport::~ObjExport() = default;

void ObjExport::recordStart(const RecordStart& record) {
    record_ = record;
    vertexBase_ = verticesWritten_;
    recordVertices_ = 0;
    nonFinite_.clear();
    faces_.clear();
    facesInFileOrder_ = false;
    for (auto& held : heldShapes_) held.clear();
    shapesTooMany_ = {};
    haveMaterial_ = false;
    out_.write("o ");
    out_.write(ObjObjectName(record.header.nameText(), record.index));
    out_.put('\n');
}

void ObjExport::elements(const ElementSlice& slice) {
    switch (slice.section) {
        case Section::Vertices: writeVertices(slice); break;
        case Section::Faces: takeFaces(slice); break;
        case Section::Spheres:
        case Section::Boxes: holdShapes(slice); break;
    }
}

void ObjExport::writeVertices(const ElementSlice& slice) {
    for (std::size_t i = 0; i < slice.size(); ++i) {
        const CollisionVertex v = slice.vertex(i);
        const Vec3Bits bits{v.x, v.y, v.z};
        const std::uint32_t index = recordVertices_++;
        ++verticesWritten_;
        if (Finite(bits)) {
            out_.write("v ");
            WritePlainVec3(out_, bits);
            out_.put('\n');
            continue;
        }
        // Written all the same, so that the indices of later vertices stay right.
        if (nonFinite_.size() <= index)
            nonFinite_.resize(std::max<std::size_t>(index + 1, nonFinite_.size() * 2));
        nonFinite_[index] = true;
        out_.write("# vertex ");
        WriteInteger(out_, index);
        out_.write(" is not finite (");
        WritePlainVec3(out_, bits);
        out_.write("): written as 0 0 0\nv 0 0 0\n");
    }
}

void ObjExport::takeFaces(const ElementSlice& slice) {
    const std::size_t n = slice.size();
    if (!facesInFileOrder_ && faces_.size() + n > options_.groupedFaceLimit) {
        // Too many to hold: what was held goes out in file order, and so does the rest.
        facesInFileOrder_ = true;
        for (const HeldFace& held : faces_) writeFace(held.face, held.index);
        faces_.clear();
        faces_.shrink_to_fit();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto index = static_cast<std::uint32_t>(slice.firstIndex + i);
        if (facesInFileOrder_) {
            writeFace(slice.face(i), index);
        } else {
            faces_.push_back({slice.face(i), index});
        }
    }
}

void ObjExport::writeFace(const CollisionFace& face, std::uint32_t index) {
    for (const std::uint32_t corner : {face.vertex1, face.vertex2, face.vertex3}) {
        const bool beyond = corner >= recordVertices_;
        if (!beyond && !(corner < nonFinite_.size() && nonFinite_[corner])) continue;
        out_.write("# face ");
        WriteInteger(out_, index);
        out_.write(" skipped: corner ");
        WriteInteger(out_, corner);
        if (beyond) {
            out_.write(" beyond ");
            WriteInteger(out_, recordVertices_);
            out_.write(" vertices\n");
        } else {
            out_.write(" is a vertex that is not finite\n");
        }
        return;
    }
    useMaterial(face.surface);
    out_.put('f');
    for (const std::uint32_t corner : {face.vertex1, face.vertex2, face.vertex3}) {
        out_.put(' ');
        WriteInteger(out_, vertexBase_ + corner + 1);
    }
    out_.put('\n');
}

void ObjExport::holdShapes(const ElementSlice& slice) {
    const std::size_t slot = ShapeSlot(slice.section);
    if (shapesTooMany_[slot]) return;
    std::vector<unsigned char>& held = heldShapes_[slot];
    if (held.size() + slice.bytes.size() > options_.heldShapeBytes) {
        shapesTooMany_[slot] = true;
        std::vector<unsigned char>().swap(held);
        return;
    }
    held.insert(held.end(), slice.bytes.begin(), slice.bytes.end());
}

void ObjExport::recordEnd(const RecordEnd& record) {
    stop_.recordEnded(record);
    if (!facesInFileOrder_) {
        std::stable_sort(faces_.begin(), faces_.end(), [](const HeldFace& a, const HeldFace& b) {
            return a.face.surface < b.face.surface;
        });
        for (const HeldFace& held : faces_) writeFace(held.face, held.index);
    }
    faces_.clear();
    for (const Section section : {Section::Boxes, Section::Spheres}) {
        if (record.section(section).present == 0) continue;
        // Numbered, so that the group always differs from the one before:
        // a reader may otherwise put a record's shapes into the group of the
        // record before.
        out_.write(section == Section::Boxes ? "g boxes_" : "g spheres_");
        WriteInteger(out_, record.index);
        out_.put('\n');
        writeShapes(section);
    }
}

void ObjExport::writeShapes(Section section) {
    const std::size_t slot = ShapeSlot(section);
    if (shapesTooMany_[slot]) {
        FileReader again(path_);
        ShapeRereader rereader(*this, section);
        DecodeRecordAt(again, record_.offset, record_.index, rereader);
        return;
    }
    const std::vector<unsigned char>& held = heldShapes_[slot];
    const unsigned char* bytes = held.data();
    const std::size_t size = ElementSize(section);
    for (std::size_t at = 0, index = 0; at + size <= held.size(); at += size, ++index) {
        if (section == Section::Boxes) {
            writeBox(readBox(bytes + at), static_cast<std::uint32_t>(index));
        } else {
            writeSphere(readSphere(bytes + at), static_cast<std::uint32_t>(index));
        }
    }
}

void ObjExport::writeBox(const CollisionBox& box, std::uint32_t index) {
    if (!Finite(box.minimum) || !Finite(box.maximum)) {
        out_.write("# box ");
        WriteInteger(out_, index);
        out_.write(" skipped: not finite\n");
        return;
    }
    useMaterial(box.surface);
    const std::uint64_t first = verticesWritten_ + 1;
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        out_.write("v ");
        WritePlainVec3(
            out_, {(corner & 1) ? box.maximum.x : box.minimum.x, (corner & 2) ? box.maximum.y : box.minimum.y,
                   (corner & 4) ? box.maximum.z : box.minimum.z});
        out_.put('\n');
    }
    verticesWritten_ += 8;
    for (const auto& triangle : kBoxTriangles) {
        out_.put('f');
        for (const std::uint32_t corner : triangle) {
            out_.put(' ');
            WriteInteger(out_, first + corner);
        }
        out_.put('\n');
    }
}

void ObjExport::writeSphere(const CollisionSphere& sphere, std::uint32_t index) {
    static const UnitSphereMesh mesh = BuildIcosphere(1);
    bool finite = IsFiniteFloatBits(sphere.radius) && Finite(sphere.center);
    std::array<Vec3Bits, 42> points{};
    if (finite) {
        const double r = static_cast<double>(std::bit_cast<float>(sphere.radius));
        const double c[3] = {static_cast<double>(std::bit_cast<float>(sphere.center.x)),
                             static_cast<double>(std::bit_cast<float>(sphere.center.y)),
                             static_cast<double>(std::bit_cast<float>(sphere.center.z))};
        for (std::size_t i = 0; i < mesh.vertices.size() && i < points.size(); ++i) {
            const auto& u = mesh.vertices[i];
            points[i] = {ToFloatBits(c[0] + r * u[0]), ToFloatBits(c[1] + r * u[1]),
                         ToFloatBits(c[2] + r * u[2])};
            finite = finite && Finite(points[i]);  // a huge radius can overflow a float
        }
    }
    if (!finite) {
        out_.write("# sphere ");
        WriteInteger(out_, index);
        out_.write(" skipped: not finite\n");
        return;
    }
    useMaterial(sphere.surface);
    const std::uint64_t first = verticesWritten_ + 1;
    for (const Vec3Bits& p : points) {
        out_.write("v ");
        WritePlainVec3(out_, p);
        out_.put('\n');
    }
    verticesWritten_ += points.size();
    for (const auto& triangle : mesh.faces) {
        out_.put('f');
        for (const std::uint32_t corner : triangle) {
            out_.put(' ');
            WriteInteger(out_, first + corner);
        }
        out_.put('\n');
    }
}

void ObjExport::useMaterial(std::uint32_t surface) {
    surfaces_.insert(surface);
    if (haveMaterial_ && material_ == surface) return;
    haveMaterial_ = true;
    material_ = surface;
    out_.write("usemtl surface_");
    WriteInteger(out_, surface);
    out_.put('\n');
}

std::string MaterialLibrary(const std::set<std::uint32_t>& surfaces) {
    std::string text = "# One diffuse colour per surface value\n";
    for (const std::uint32_t surface : surfaces) {
        const Rgb colour = SurfaceColour(surface);
        char line[96];
        char* at = line;
        for (const std::uint8_t channel : {colour.r, colour.g, colour.b}) {
            *at++ = ' ';
            at = FormatShortestFloat(at, std::bit_cast<FloatBits>(static_cast<float>(channel) / 255.0f));
        }
        text += "\nnewmtl surface_" + std::to_string(surface) + "\nKd" + std::string(line, at) + "\n";
    }
    return text;
}

std::string ObjObjectName(std::string_view nameBytes, std::int32_t index) {
    if (nameBytes.empty()) return "object_" + std::to_string(index);
    std::string cleaned(nameBytes);
    for (char& c : cleaned) {
        if (IsObjBlank(static_cast<unsigned char>(c))) c = '_';
    }
    return Windows1252ToUtf8(cleaned);
}

ObjResult ExportObj(FileReader& file, const std::string& path, BufferedOutput& out,
                    const ObjOptions& options) {
    ObjExport obj(out, path, options);
    const WalkResult walk = DecodeRecords(file, obj);
    return {obj.finish(walk), obj.surfaces()};
}

}  // namespace brantel
