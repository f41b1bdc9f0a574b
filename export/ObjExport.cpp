/*
 * Turns a walk over the file's records into a Wavefront OBJ model: each record becomes an object
 * with its mesh, then its boxes and spheres as triangles. Vertices go out as they arrive, while
 * faces are held up to a limit to be grouped by surface, and shapes are held until the record
 * ends. OBJ numbers vertices through the whole output, so the running vertex count must match the
 * "v" lines exactly; a wrong count shifts the faces that follow. With several threads, a planning
 * walk first works out each run's starting vertex count and the repeated names, and the runs are
 * then formatted separately and written in order.
 */
#include "export/ObjExport.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <exception>
#include <memory>

#include "base/Failure.h"
#include "export/DataOut.h"
#include "export/ExportRuns.h"
#include "format/FileReader.h"
#include "base/Icosphere.h"
#include "report/SurfacePalette.h"

namespace brantel {
namespace {

// Indices into heldShapes_ and shapesTooMany_, which keep spheres and boxes apart so that one kind
// can outgrow its limit without the other.
constexpr std::size_t kSpheres = 0, kBoxes = 1;
// Surface values this far apart beyond one per face still go by counting.
constexpr std::uint64_t kCountedSurfaceSpan = 4096;

// Takes Spheres or Boxes only: any other section would land in the box slot.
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

// Vertex and face lines are most of the output: each is formatted in one
// piece of the buffer.
void WriteVertexLine(BufferedOutput& out, const Vec3Bits& v) {
    // Room for the longest line: three times a blank and a number, plus the letter and the line
    // end. The commit then takes only what was written.
    char* at = out.room(3 * (kShortestFloatTextMax + 1) + 2);
    *at++ = 'v';
    for (const FloatBits c : {v.x, v.y, v.z}) {
        *at++ = ' ';
        at = FormatShortestFloat(at, c);
    }
    *at++ = '\n';
    out.commit(at);
}

void WriteFaceLine(BufferedOutput& out, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    char* at = out.room(3 * (kUnsignedTextMax + 1) + 2);
    *at++ = 'f';
    for (const std::uint64_t corner : {a, b, c}) {
        *at++ = ' ';
        at = FormatUnsigned(at, corner);
    }
    *at++ = '\n';
    out.commit(at);
}

// Narrows to float first, so that the finite check and the printed text both see the value at the
// precision written.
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

// Bytes a name cannot hold as they are: blanks and controls of either code
// page, the escape itself, the line-joining backslash and the comment sign.
bool NeedsEscape(unsigned char b) noexcept {
    // The first test takes in the space and every control below it. The percent sign is escaped so
    // that an escape cannot be confused with name text: the name "a%20" becomes "a%2520", while "a
    // b" becomes "a%20b".
    return b <= 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D ||
           b == 0xA0 || b == '%' || b == '\\' || b == '#';
}

// Sets of names keep this 64-bit value instead of the text, which bounds the memory per name. The
// planner and the exporter must hash the same ObjObjectName text, or one thread and several would
// mark different records.
std::uint64_t NameHash(std::string_view name) noexcept {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The mesh points of a sphere; false when the sphere or a point is not finite.
bool SpherePoints(const CollisionSphere& sphere, std::array<Vec3Bits, 42>& points) {
    // A local static is built once even when several formatter threads arrive together. The 42 of
    // `points` is the vertex count of this mesh: with a finer one the loop would stop at 42 and
    // faces would refer to points never written.
    static const UnitSphereMesh mesh = BuildIcosphere(1);
    bool finite = IsFiniteFloatBits(sphere.radius) && Finite(sphere.center);
    if (!finite) return false;
    const double r = static_cast<double>(std::bit_cast<float>(sphere.radius));
    const double c[3] = {static_cast<double>(std::bit_cast<float>(sphere.center.x)),
                         static_cast<double>(std::bit_cast<float>(sphere.center.y)),
                         static_cast<double>(std::bit_cast<float>(sphere.center.z))};
    for (std::size_t i = 0; i < mesh.vertices.size() && i < points.size(); ++i) {
        const auto& u = mesh.vertices[i];
        points[i] = {ToFloatBits(c[0] + r * u[0]), ToFloatBits(c[1] + r * u[1]), ToFloatBits(c[2] + r * u[2])};
        finite = finite && Finite(points[i]);  // a huge radius can overflow a float
    }
    return finite;
}

}  // namespace

// Writes one section of a record whose shapes were too many to hold, reading
// the record again.
class ObjExport::ShapeRereader final : public RecordConsumer {
public:
    ShapeRereader(ObjExport& owner, Section wanted) : owner_(owner), wanted_(wanted) {}
    void recordStart(const RecordStart&) override {}
    bool showSection(Section section) override { return section == wanted_; }
    // Writes through the owner, so the vertex count and the material in use carry on as they do
    // for held shapes.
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
    // Reads the member, since the parameter has been moved from by now.
    if (!options_.materialLibrary.empty()) {
        out_.write("mtllib ");
        out_.write(options_.materialLibrary);
        out_.put('\n');
    }
}

// For one run of a larger document: vertex numbers continue from the runs before, and no "mtllib"
// line is written because the head already has it.
ObjExport::ObjExport(BufferedOutput& out, std::string path, ObjOptions options, const Run& run)
    : out_(out), path_(std::move(path)), options_(std::move(options)), verticesWritten_(run.verticesBefore),
      repeatedNames_(run.repeatedNames), recordLimit_(run.recordLimit) {}

ObjExport::~ObjExport() = default;

void ObjExport::recordStart(const RecordStart& record) {
    // Kept beyond this call because writeShapes needs the offset and index to read the record
    // again.
    record_ = record;
    // Corners in the file count from the record's own first vertex, so this is what they are
    // shifted by in writeFace.
    vertexBase_ = verticesWritten_;
    recordVertices_ = 0;
    nonFinite_.clear();
    faces_.clear();
    facesInFileOrder_ = false;
    for (auto& held : heldShapes_) held.clear();
    shapesTooMany_ = {};
    // Makes every record name its material anew. A run can then begin at any record and still give
    // the same bytes as one continuous walk.
    haveMaterial_ = false;
    out_.write("o ");
    // A record with no name is hashed under its substitute too, so a later record really called
    // "object_7" is marked as a repeat of an unnamed record 7.
    const std::string name = ObjObjectName(record.header.nameText(), record.index);
    out_.write(name);
    // A hash seen before may be another name's: the mark is then needless but harmless.
    const bool repeated = repeatedNames_
                              ? std::binary_search(repeatedNames_->begin(), repeatedNames_->end(), record.index)
                              : !objectNames_.insert(NameHash(name));
    // A second "wall" at index 5 becomes "wall%00_5". A name that spells this out itself comes out
    // as "wall%2500_5", so the mark stays distinct.
    if (repeated) {
        out_.write("%00_");
        WriteInteger(out_, record.index);
    }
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

// Mesh vertices go out at once and shapes wait for recordEnd, which keeps the record's vertices in
// one unbroken block after vertexBase_. A box written in between would shift every corner behind
// it.
void ObjExport::writeVertices(const ElementSlice& slice) {
    for (std::size_t i = 0; i < slice.size(); ++i) {
        const CollisionVertex v = slice.vertex(i);
        const Vec3Bits bits{v.x, v.y, v.z};
        const std::uint32_t index = recordVertices_++;
        ++verticesWritten_;
        if (Finite(bits)) {
            WriteVertexLine(out_, bits);
            continue;
        }
        // Written all the same, so that the indices of later vertices stay right.
        if (nonFinite_.size() <= index)
            nonFinite_.resize(std::max<std::size_t>(index + 1, nonFinite_.size() * 2));
        // The flags reach only as far as bad vertices have required, so an index past their end
        // means a finite vertex. With a first bad vertex 5 there are 6 flags; a bad vertex 6 then
        // doubles them to 12.
        nonFinite_[index] = true;
        out_.write("# vertex ");
        WriteInteger(out_, index);
        out_.write(" is not finite (");
        WritePlainVec3(out_, bits);
        out_.write("): written as 0 0 0\nv 0 0 0\n");
    }
}

// Faces written from here are checked against the vertices seen so far, so a record's vertices
// must arrive before its faces.
void ObjExport::takeFaces(const ElementSlice& slice) {
    const std::size_t n = slice.size();
    // With a limit of 100, 90 faces held and 20 arriving, the 90 are written first and the 20
    // follow, so file order holds across the switch. It lasts for this record only.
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
        // Tested before the flags because a corner beyond the vertices has no flag and would pass
        // as finite.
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
        // One bad corner drops the face, so only the first is reported. Leaving before useMaterial
        // keeps a surface used by skipped faces alone out of the material list.
        return;
    }
    useMaterial(face.surface);
    // OBJ counts vertices from 1: with 100 vertices before the record, corner 0 is written as 101.
    WriteFaceLine(out_, vertexBase_ + face.vertex1 + 1, vertexBase_ + face.vertex2 + 1, vertexBase_ + face.vertex3 + 1);
}

void ObjExport::holdShapes(const ElementSlice& slice) {
    const std::size_t slot = ShapeSlot(slice.section);
    if (shapesTooMany_[slot]) return;
    std::vector<unsigned char>& held = heldShapes_[slot];
    // The limit holds for each kind separately. A section is held whole or not at all: once it is
    // too large, the part already held is dropped and writeShapes reads all of it again.
    if (held.size() + slice.bytes.size() > options_.heldShapeBytes) {
        shapesTooMany_[slot] = true;
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<unsigned char>().swap(held);
        return;
    }
    held.insert(held.end(), slice.bytes.begin(), slice.bytes.end());
}

// The record's faces come first and its shapes after, boxes before spheres, whatever their order
// in the file. By now all mesh vertices are out, so the vertices added for shapes cannot disturb
// the corners.
void ObjExport::recordEnd(const RecordEnd& record) {
    ++records_;
    stop_.recordEnded(record);
    if (!facesInFileOrder_) writeFacesBySurface();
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

// By surface, and in file order within one, as a stable sort would give.
void ObjExport::writeFacesBySurface() {
    const auto bySurface = [](const HeldFace& a, const HeldFace& b) { return a.face.surface < b.face.surface; };
    // Faces mostly come grouped already: a look costs less than a sort.
    if (!std::is_sorted(faces_.begin(), faces_.end(), bySurface)) {
        const auto [lowest, highest] = std::minmax_element(faces_.begin(), faces_.end(), bySurface);
        const std::uint32_t low = lowest->face.surface;
        // In 64 bits because surfaces 0 and 0xFFFFFFFF span 2^32 values, which would wrap to 0 in
        // 32 bits.
        const std::uint64_t span = std::uint64_t{highest->face.surface} - low + 1;
        // The counting table grows with the span and not with the number of faces, so two faces
        // with far-apart surfaces go to the sort below instead.
        if (span <= faces_.size() + kCountedSurfaceSpan) {
            // Surface values span a narrow range in practice, where counting
            // orders the faces in linear time: a comparison sort was a tenth
            // of the export.
            surfaceStarts_.assign(static_cast<std::size_t>(span) + 1, 0);
            // Counts sit one place up, so that the running sum turns each entry into the first
            // position of its surface. For surfaces 7, 5, 7, 5 the low is 5, the counts are 0, 2,
            // 0, 2 and the sums 0, 2, 2, 4.
            for (const HeldFace& held : faces_) ++surfaceStarts_[held.face.surface - low + 1];
            for (std::size_t i = 1; i < surfaceStarts_.size(); ++i) surfaceStarts_[i] += surfaceStarts_[i - 1];
            faceOrder_.resize(faces_.size());
            // Taking faces in file order and advancing the start each time keeps equal surfaces in
            // file order. In the example, faces 1 and 3 get places 0 and 1, and faces 0 and 2 get
            // places 2 and 3.
            for (std::uint32_t i = 0; i < faces_.size(); ++i) faceOrder_[surfaceStarts_[faces_[i].face.surface - low]++] = i;
            for (const std::uint32_t i : faceOrder_) writeFace(faces_[i].face, faces_[i].index);
            return;
        }
        std::stable_sort(faces_.begin(), faces_.end(), bySurface);
    }
    for (const HeldFace& held : faces_) writeFace(held.face, held.index);
}

void ObjExport::writeShapes(Section section) {
    const std::size_t slot = ShapeSlot(section);
    if (shapesTooMany_[slot]) {
        // A reader of its own, since the walk that is calling still needs its position in the
        // file.
        FileReader again(path_);
        ShapeRereader rereader(*this, section);
        DecodeRecordAt(again, record_.offset, record_.index, rereader);
        return;
    }
    const std::vector<unsigned char>& held = heldShapes_[slot];
    const unsigned char* bytes = held.data();
    const std::size_t size = ElementSize(section);
    // Held bytes begin at element 0 and have no gaps, so the position alone gives the element's
    // index for the notes.
    for (std::size_t at = 0, index = 0; at + size <= held.size(); at += size, ++index) {
        if (section == Section::Boxes) {
            writeBox(readBox(bytes + at), static_cast<std::uint32_t>(index));
        } else {
            writeSphere(readSphere(bytes + at), static_cast<std::uint32_t>(index));
        }
    }
}

void ObjExport::writeBox(const CollisionBox& box, std::uint32_t index) {
    // Checked before anything is counted: a skipped box adds no vertices, and the planner leaves
    // it out by the same test.
    if (!Finite(box.minimum) || !Finite(box.maximum)) {
        out_.write("# box ");
        WriteInteger(out_, index);
        out_.write(" skipped: not finite\n");
        return;
    }
    useMaterial(box.surface);
    const std::uint64_t first = verticesWritten_ + 1;
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        // Corner 5 has bits 1 and 4 set, so it takes the maximum x, the minimum y and the maximum
        // z.
        WriteVertexLine(out_, {(corner & 1) ? box.maximum.x : box.minimum.x,
                               (corner & 2) ? box.maximum.y : box.minimum.y,
                               (corner & 4) ? box.maximum.z : box.minimum.z});
    }
    verticesWritten_ += 8;
    // With 10 vertices written before, the corners are 11 to 18 and the triangle {0, 4, 6} becomes
    // "f 11 15 17".
    for (const auto& t : kBoxTriangles) WriteFaceLine(out_, first + t[0], first + t[1], first + t[2]);
}

void ObjExport::writeSphere(const CollisionSphere& sphere, std::uint32_t index) {
    static const UnitSphereMesh mesh = BuildIcosphere(1);
    std::array<Vec3Bits, 42> points{};
    if (!SpherePoints(sphere, points)) {
        out_.write("# sphere ");
        WriteInteger(out_, index);
        out_.write(" skipped: not finite\n");
        return;
    }
    useMaterial(sphere.surface);
    const std::uint64_t first = verticesWritten_ + 1;
    for (const Vec3Bits& p : points) WriteVertexLine(out_, p);
    verticesWritten_ += points.size();
    // The faces index the mesh's vertices, and `points` keeps their order, so this mesh and the
    // one in SpherePoints must be built alike.
    for (const auto& t : mesh.faces) WriteFaceLine(out_, first + t[0], first + t[1], first + t[2]);
}

// Records are counted as they end, so a limit stops the walk after a whole record; a limit of 0
// means none.
bool ObjExport::stopRequested() { return out_.failed() || (recordLimit_ != 0 && records_ >= recordLimit_); }

// Empties the list but not surfaceSeen_, so surfaces handed out are not listed again: call it
// once, after the last record.
std::vector<std::uint32_t> ObjExport::takeSurfaces() {
    std::sort(surfaces_.begin(), surfaces_.end());
    return std::move(surfaces_);
}

// Called only for a shape about to be written, so the surfaces noted are exactly those the model
// uses.
void ObjExport::useMaterial(std::uint32_t surface) {
    // The material in use was noted when it began: most faces look no further.
    if (haveMaterial_ && material_ == surface) return;
    if (surfaceSeen_.insert(surface)) surfaces_.push_back(surface);
    haveMaterial_ = true;
    material_ = surface;
    out_.write("usemtl surface_");
    WriteInteger(out_, surface);
    out_.put('\n');
}

// The material names must match those useMaterial writes. A colour channel of 0 to 255 is scaled
// to 0 to 1, so 51 becomes 0.2.
void WriteMaterialLibrary(BufferedOutput& out, const std::vector<std::uint32_t>& surfaces) {
    out.write("# One diffuse colour per surface value\n");
    const std::vector<Rgb> colours = SurfaceColours(surfaces);
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const Rgb colour = colours[i];
        out.write("\nnewmtl surface_");
        WriteInteger(out, surfaces[i]);
        out.write("\nKd");
        for (const std::uint8_t channel : {colour.r, colour.g, colour.b}) {
            out.put(' ');
            WritePlainFloat(out, std::bit_cast<FloatBits>(static_cast<float>(channel) / 255.0f));
        }
        out.put('\n');
    }
}

std::string ObjObjectName(std::string_view nameBytes, std::int32_t index) {
    if (nameBytes.empty()) return "object_" + std::to_string(index);
    std::string word;
    char utf8[kUtf8PerWindows1252Byte];
    for (const char c : nameBytes) {
        // Unsigned, because a negative char would give a negative index into the hex digits for
        // bytes from 0x80 up.
        const auto b = static_cast<unsigned char>(c);
        if (NeedsEscape(b)) {
            constexpr char kHex[] = "0123456789ABCDEF";
            word += '%';
            word += kHex[b >> 4];
            word += kHex[b & 15];
        } else {
            word.append(utf8, Windows1252ToUtf8(utf8, std::string_view(&c, 1)));
        }
    }
    return word;
}

namespace {

// The first walk: runs, and what each needs of the records before it. It
// reads the shapes the model writes vertices for, and no vertex or face: the
// vertices are counted by their sections' counts (a section the file's end
// cuts short has no run after it to count for).
class ObjRunPlanner final : public RecordConsumer {
public:
    ObjRunPlanner(std::uint64_t runBytes, const ExportSections& sections) : plan_(runBytes), sections_(sections) {}

    void recordStart(const RecordStart& record) override {
        plan_.recordStart(record);
        // One entry per run: when this record opened a run, the vertices counted so far are the
        // ones before it. Totals are read only at record starts, so it does not matter that shapes
        // are counted here in another order than they are written.
        if (plan_.runs().size() > verticesBefore_.size()) verticesBefore_.push_back(vertices_);
        if (!names_.insert(NameHash(ObjObjectName(record.header.nameText(), record.index)))) {
            repeated_.push_back(record.index);
        }
    }
    void sectionStart(Section section, std::uint32_t count, std::uint64_t) override {
        // Vertices that are not finite count as well, since writeVertices writes a line for those
        // too.
        if (section == Section::Vertices && sections_.shows(section)) vertices_ += ElementsRun(count);
    }
    bool showSection(Section section) override {
        return section != Section::Faces && section != Section::Vertices && sections_.shows(section);
    }
    void elements(const ElementSlice& slice) override {
        switch (slice.section) {
            case Section::Boxes:
                for (std::size_t i = 0; i < slice.size(); ++i) {
                    const CollisionBox box = slice.box(i);
                    if (Finite(box.minimum) && Finite(box.maximum)) vertices_ += 8;
                }
                break;
            case Section::Spheres:
                for (std::size_t i = 0; i < slice.size(); ++i) {
                    std::array<Vec3Bits, 42> points;
                    if (SpherePoints(slice.sphere(i), points)) vertices_ += points.size();
                }
                break;
            case Section::Vertices:
            case Section::Faces: break;
        }
    }

    RunPlan plan_;
    ExportSections sections_;
    std::vector<std::uint64_t> verticesBefore_;  // by run
    std::uint64_t vertices_ = 0;
    FlatSet<std::uint64_t> names_;
    std::vector<std::int32_t> repeated_;  // ascending
};

// Holds references into ExportObj's locals, which must outlive the formatters. Formatting threads
// only read the plan; the results are changed solely by the actions that formatRun returns.
struct ObjRuns {
    const std::vector<RecordRun>& runs;
    const std::vector<std::uint64_t>& verticesBefore;
    const std::vector<std::int32_t>& repeatedNames;
    const std::string& path;
    const ObjOptions& options;
    // Gathered at the turns.
    FlatSet<std::uint32_t> surfaceSeen;
    std::vector<std::uint32_t> surfaces;
    ExportEnd end;
    std::exception_ptr failure;
    bool changed = false;
};

class ObjRunFormatter final : public RunFormatter {
public:
    ObjRunFormatter(ObjRuns& shared, FileReader& file) noexcept : shared_(shared), file_(file) {}

    RunEnd formatRun(std::size_t run, RunOutput& out) override {
        // Half a block: pieces this large go straight out while the run has the turn.
        constexpr std::size_t kBufferBytes = RunOutput::kBlockBytes / 2;
        const RecordRun& start = shared_.runs[run];
        const bool last = run + 1 == shared_.runs.size();
        // Lets the returned actions capture the shared state instead of the formatter itself.
        ObjRuns& shared = shared_;
        try {
            BufferedOutput buffer(out, kBufferBytes);
            ObjOptions options = shared_.options;
            options.materialLibrary.clear();  // the head is written once, before the runs
            ObjExport obj(buffer, shared_.path, std::move(options),
                          {shared_.verticesBefore[run], &shared_.repeatedNames, RunRecordLimit(shared_.runs, run)});
            // A formatter may be given runs from anywhere in the file, so its reader is placed
            // anew for each.
            file_.seek(start.offset);
            WalkRules rules;
            // Object names, group names and the search in the repeated names go by record index,
            // so the count must continue from the earlier runs.
            rules.recordsBefore = start.recordsBefore;
            const WalkResult walk = DecodeRecords(file_, obj, rules);
            buffer.flush();
            // If the records no longer match the plan, the vertex counts given to later runs are
            // wrong too, so the whole export is given up.
            if (!RunEndedAsPlanned(shared_.runs, run, walk)) return {true, [&shared] { shared.changed = true; }};
            ExportEnd end;
            if (last) end = obj.finish(walk);
            // The surfaces are moved into the action because `obj` is gone by the time it runs.
            return {last, [&shared, last, end = std::move(end), surfaces = obj.takeSurfaces()] {
                        for (const std::uint32_t surface : surfaces) {
                            if (shared.surfaceSeen.insert(surface)) shared.surfaces.push_back(surface);
                        }
                        if (last) shared.end = end;
                    }};
        } catch (...) {
            // An exception cannot cross threads by itself; it is stored and ExportObj throws it
            // again on the calling thread.
            return {true, [&shared, failure = std::current_exception()] { shared.failure = failure; }};
        }
    }

private:
    ObjRuns& shared_;
    FileReader& file_;
};

}  // namespace

ObjResult ExportObj(FileReader& file, const std::string& path, BufferedOutput& out, const ObjOptions& options,
                    unsigned threads, std::uint64_t runBytes) {
    if (threads <= 1) {
        ObjExport obj(out, path, options);
        const WalkResult walk = DecodeRecords(file, obj);
        // Braces evaluate from left to right, so finish comes before the surfaces are taken.
        return {obj.finish(walk), obj.takeSurfaces()};
    }
    const std::uint64_t start = file.position();
    ObjRunPlanner planner(runBytes, options.sections);
    DecodeRecords(file, planner);
    file.seek(start);
    std::vector<RecordRun> runs = planner.plan_.runs();
    // Without any record there is still one run, so that a last run exists to call finish and
    // supply the export's end.
    if (runs.empty()) {
        runs.push_back({start, 0});
        planner.verticesBefore_.push_back(0);
    }
    { const ObjExport head(out, path, options); }  // the "mtllib" line
    ObjRuns shared{runs, planner.verticesBefore_, planner.repeated_, path, options, {}, {}, {}, nullptr, false};
    // Declared before the formatters, which refer to these readers, so that they are destroyed
    // after them.
    std::vector<std::unique_ptr<FileReader>> twins;
    std::vector<std::unique_ptr<RunFormatter>> formatters;
    for (FileReader* reader :
         ExportReaders(file, static_cast<unsigned>(std::min<std::size_t>(threads, runs.size())), twins)) {
        formatters.push_back(std::make_unique<ObjRunFormatter>(shared, *reader));
    }
    OrderedBufferedOutput ordered(out);
    FormatRunsInOrder(runs.size(), formatters, ordered);
    if (shared.failure) std::rethrow_exception(shared.failure);
    if (shared.changed) throw Failure("file " + path + " changed while it was read");
    // Each run adds the surfaces that earlier ones lacked, so the combined list is unique but
    // unordered; sorting gives the same list as a single thread.
    std::sort(shared.surfaces.begin(), shared.surfaces.end());
    return {shared.end, std::move(shared.surfaces)};
}

}  // namespace brantel
