/*
 * Checks the records of a collision file while DecodeRecords walks it and calls back for the
 * header, the sections, their elements and the end. The callbacks build on each other: recordStart
 * sets the bounds the elements are compared with, and the start of the vertex section sets the
 * count and offset the faces rely on. Problems gather in held_ with the labels of the current
 * record_, and flush sorts them and hands them to the sink when the record ends. Bytes after the
 * last record are reported in the same way, under an empty record.
 */
#include "check/FileCheck.h"

#include <algorithm>
#include <cstdio>

#include "format/FileReader.h"
#include "export/WalkStop.h"

namespace brantel {
namespace {

constexpr const char* kAxes[] = {"x", "y", "z"};

std::string ElementWords(Section section, std::uint32_t index) {
    const char* kind = section == Section::Spheres    ? "sphere "
                       : section == Section::Boxes    ? "box "
                       : section == Section::Vertices ? "vertex "
                                                      : "face ";
    return kind + std::to_string(index);
}

std::string Number(double value) {
    char text[32];
    // Six significant digits with sign, point and exponent, as in "-1.23457e+308", stay far below
    // 32 characters, so n is the length really written.
    const int n = std::snprintf(text, sizeof text, "%.6g", value);
    return {text, static_cast<std::size_t>(n)};
}

}  // namespace

// ownNames_ is built from the member path_, because the parameter has been moved from by then;
// path_ must therefore stay declared before it. The sink and a given names table are kept by
// reference and must outlive the check.
FileCheck::FileCheck(ProblemSink& sink, std::string path, std::uint64_t fileSize, EarlierNames* names)
    : sink_(sink), path_(std::move(path)), fileSize_(fileSize), ownNames_(path_), names_(names ? *names : ownNames_) {}

FileCheck::~FileCheck() = default;

const MappedFile& FileCheck::file() {
    // Mapped at the first call, so a file whose faces find their corners among the held vertices
    // is not opened a second time here.
    if (!mapped_) mapped_ = std::make_unique<MappedFile>(path_);
    return *mapped_;
}

// Labels the problem from record_, which must already describe the record the problem belongs to.
// Past the limit the text is thrown away, and just the number of such problems and the offset of
// the first are kept for flush.
void FileCheck::add(std::uint64_t offset, std::string where, std::string text) {
    if (held_.size() >= kMaxHeldProblems) {
        if (dropped_++ == 0) firstDroppedOffset_ = offset;
        return;
    }
    Problem p;
    p.offset = offset;
    p.record = record_.index;
    p.recordOffset = record_.offset;
    p.name = std::string(record_.header.nameText());
    p.where = std::move(where);
    p.text = std::move(text);
    held_.push_back(std::move(p));
}

void FileCheck::addElement(const ElementSlice& slice, std::size_t i, std::uint64_t offset, std::string text) {
    // i counts within the slice, firstIndex places the slice within its section: element 3 of a
    // slice that starts at 500 is reported as 503.
    const auto index = static_cast<std::uint32_t>(slice.firstIndex + i);
    add(offset, ElementWords(slice.section, index), std::move(text));
    // Once something was dropped, add stored nothing, and held_.back() is an earlier problem whose
    // element must not be overwritten.
    if (dropped_ == 0) {
        held_.back().inElement = true;
        held_.back().section = slice.section;
        held_.back().element = index;
    }
}

// Clears what belongs to the record before, above all the vertices, so that a face cannot be
// checked against corners of another record. record_ is set first because add reads it.
void FileCheck::recordStart(const RecordStart& record) {
    record_ = record;
    held_.clear();
    dropped_ = 0;
    vertexCount_ = 0;
    vertices_.clear();
    ++records_;
    // 0 means that no earlier record has this name.
    if (const std::int32_t seen = names_.firstWithName(record)) {
        add(record.offset + header_field::kName, "name", "the same name as object " + std::to_string(seen));
    }
    checkHeader(record.header, record.offset);
    bounds_ = RecordBounds::Of(record.header);
}

void FileCheck::checkHeader(const CollisionHeader& h, std::uint64_t offset) {
    if (!IsFiniteFloatBits(h.radius)) {
        add(offset + header_field::kRadius, "radius", "not finite (" + NonFiniteWords(h.radius) + ")");
    } else if (ToDouble(h.radius) < 0) {
        add(offset + header_field::kRadius, "radius", "negative (" + FloatWords(h.radius) + ")");
    }
    const Vec3Bits* fields[] = {&h.center, &h.minimum, &h.maximum};
    const char* names[] = {"center", "minimum", "maximum"};
    for (std::size_t f = 0; f < 3; ++f) {
        const FloatBits axes[] = {fields[f]->x, fields[f]->y, fields[f]->z};
        for (std::size_t a = 0; a < 3; ++a) {
            // Center, minimum and maximum lie one after another from kCenter on, in the order of
            // fields: the z of maximum (f = 2, a = 2) is two vectors and two floats further.
            const std::uint64_t at = offset + header_field::kCenter + kVec3Size * f + kFloatSize * a;
            if (!IsFiniteFloatBits(axes[a])) {
                add(at, names[f], std::string(kAxes[a]) + " not finite (" + NonFiniteWords(axes[a]) + ")");
            } else if (f == 1) {
                // The pair is compared once, at the minimum, and only where both values are
                // finite; a maximum that is not finite gets its own report when f is 2.
                const FloatBits high[] = {h.maximum.x, h.maximum.y, h.maximum.z};
                if (IsFiniteFloatBits(high[a]) && ToDouble(axes[a]) > ToDouble(high[a])) {
                    add(at, names[f],
                        "exceeds maximum on " + std::string(kAxes[a]) + " (" + FloatWords(axes[a]) + " > " +
                            FloatWords(high[a]) + ")");
                }
            }
        }
    }
}

void FileCheck::sectionStart(Section section, std::uint32_t count, std::uint64_t countOffset) {
    const std::string where(WordsOf(section).count);
    // A count with the top bit set, such as 4294967295, is -1 when read as signed. It is reported
    // as such, and the comparison with the file size is left out, as no elements are going to be
    // read.
    if (count != ElementsRun(count)) {
        add(countOffset, where,
            std::to_string(count) + " is negative as a signed count: no elements are read");
    } else {
        // Widened before multiplying, since a large count times the element size does not fit 32
        // bits. The result is compared with the rest of the whole file, so a count that merely
        // runs into the next record passes here.
        const std::uint64_t needed = std::uint64_t{count} * ElementSize(section);
        const std::uint64_t start = countOffset + kCountSize;
        // A count field at the very end leaves start at or past the file size; the test gives 0
        // there instead of a wrapped difference.
        const std::uint64_t left = fileSize_ > start ? fileSize_ - start : 0;
        if (needed > left) {
            add(countOffset, where,
                std::to_string(count) + " " + std::string(WordsOf(section).plural) + " need " + std::to_string(needed) +
                    " bytes, the file holds " + std::to_string(left) + " more");
        }
    }
    // Kept for the faces, which come after the vertices: the count bounds their corners, and the
    // offset lets vertexAt find vertices that are not held.
    if (section == Section::Vertices) {
        vertexCount_ = ElementsRun(count);
        verticesOffset_ = countOffset + kCountSize;
    }
}

void FileCheck::elements(const ElementSlice& slice) {
    for (std::size_t i = 0; i < slice.size(); ++i) {
        switch (slice.section) {
            case Section::Spheres: checkSphere(slice, i); break;
            case Section::Boxes: checkBox(slice, i); break;
            case Section::Vertices: checkVertex(slice, i); break;
            case Section::Faces: checkFace(slice, i); break;
        }
    }
}

void FileCheck::checkSphere(const ElementSlice& slice, std::size_t i) {
    const CollisionSphere s = slice.sphere(i);
    const std::uint64_t at = slice.offsetOf(i);
    bool usable = true;
    if (!IsFiniteFloatBits(s.radius)) {
        addElement(slice, i, at, "radius not finite (" + NonFiniteWords(s.radius) + ")");
        usable = false;
    } else if (ToDouble(s.radius) < 0) {
        addElement(slice, i, at, "radius negative (" + FloatWords(s.radius) + ")");
        // A negative radius would turn the enclosing box below inside out, with c - r above c + r,
        // so such a sphere is not compared with the bounds.
        usable = false;
    }
    const FloatBits axes[] = {s.center.x, s.center.y, s.center.z};
    for (std::size_t a = 0; a < 3; ++a) {
        if (IsFiniteFloatBits(axes[a])) continue;
        addElement(slice, i, at + element_field::kSphereCenter + kFloatSize * a,
                   "center " + std::string(kAxes[a]) + " not finite (" + NonFiniteWords(axes[a]) + ")");
        usable = false;
    }
    if (!usable) return;
    const Point c = ToPoint(s.center);
    const double r = ToDouble(s.radius);
    // Compares the box around the sphere. A center x of 9 with radius 2 reaches 11; against a
    // maximum of 10 that is 1 beyond, reported if the tolerance is smaller. A result of 0 means
    // inside and skips the report.
    if (const double d = bounds_.beyondBox({c[0] - r, c[1] - r, c[2] - r}, {c[0] + r, c[1] + r, c[2] + r})) {
        addElement(slice, i, at, "outside the record's minimum/maximum box by " + Number(d));
    }
    if (const double d = bounds_.beyondSphere(c, r)) {
        addElement(slice, i, at, "outside the record's bounding sphere by " + Number(d));
    }
}

void FileCheck::checkBox(const ElementSlice& slice, std::size_t i) {
    const CollisionBox b = slice.box(i);
    const std::uint64_t at = slice.offsetOf(i);
    const FloatBits low[] = {b.minimum.x, b.minimum.y, b.minimum.z};
    const FloatBits high[] = {b.maximum.x, b.maximum.y, b.maximum.z};
    bool usable = true;
    for (std::size_t a = 0; a < 3; ++a) {
        if (!IsFiniteFloatBits(low[a])) {
            addElement(slice, i, at + element_field::kBoxMinimum + kFloatSize * a,
                       "minimum " + std::string(kAxes[a]) + " not finite (" + NonFiniteWords(low[a]) + ")");
            usable = false;
        } else if (IsFiniteFloatBits(high[a]) && ToDouble(low[a]) > ToDouble(high[a])) {
            // Swapped corners leave the box usable, unlike a value that is not finite: its extent
            // is still known and can be compared below.
            addElement(slice, i, at + element_field::kBoxMinimum + kFloatSize * a,
                       "minimum exceeds maximum on " + std::string(kAxes[a]) + " (" + FloatWords(low[a]) +
                           " > " + FloatWords(high[a]) + ")");
        }
    }
    for (std::size_t a = 0; a < 3; ++a) {
        if (IsFiniteFloatBits(high[a])) continue;
        addElement(slice, i, at + element_field::kBoxMaximum + kFloatSize * a,
                   "maximum " + std::string(kAxes[a]) + " not finite (" + NonFiniteWords(high[a]) + ")");
        usable = false;
    }
    if (!usable) return;
    const Point lo = ToPoint(b.minimum), hi = ToPoint(b.maximum);
    // Puts the corners in order on each axis, so that a box from 5 to 2 is compared as one from 2
    // to 5 and its swap is not also reported as lying outside.
    const Point low3{std::min(lo[0], hi[0]), std::min(lo[1], hi[1]), std::min(lo[2], hi[2])};
    const Point high3{std::max(lo[0], hi[0]), std::max(lo[1], hi[1]), std::max(lo[2], hi[2])};
    if (const double d = bounds_.beyondBox(low3, high3)) {
        addElement(slice, i, at, "outside the record's minimum/maximum box by " + Number(d));
    }
    // If the corner farthest from the center is inside the sphere, the whole box is, so one point
    // with radius 0 decides.
    if (const double d = bounds_.beyondSphere(bounds_.farthestCorner(low3, high3), 0)) {
        addElement(slice, i, at, "outside the record's bounding sphere by " + Number(d));
    }
}

void FileCheck::checkVertex(const ElementSlice& slice, std::size_t i) {
    const CollisionVertex v = slice.vertex(i);
    const std::uint64_t at = slice.offsetOf(i);
    const Vec3Bits bits{v.x, v.y, v.z};
    // Held before the finite test, and even when that fails, because vertexAt uses the position in
    // vertices_ as the vertex index; leaving one out would shift those after it.
    if (vertices_.size() < kMaxHeldVertices) vertices_.push_back(bits);
    const FloatBits axes[] = {v.x, v.y, v.z};
    bool usable = true;
    for (std::size_t a = 0; a < 3; ++a) {
        if (IsFiniteFloatBits(axes[a])) continue;
        addElement(slice, i, at + kFloatSize * a,
                   std::string(kAxes[a]) + " not finite (" + NonFiniteWords(axes[a]) + ")");
        usable = false;
    }
    if (!usable) return;
    const Point p = ToPoint(bits);
    // A point is a box whose two corners are the same.
    if (const double d = bounds_.beyondBox(p, p)) {
        addElement(slice, i, at, "outside the record's minimum/maximum box by " + Number(d));
    }
    if (const double d = bounds_.beyondSphere(p, 0)) {
        addElement(slice, i, at, "outside the record's bounding sphere by " + Number(d));
    }
}

// Tests from the plainest fault to the finest: corners out of range, a vertex used twice, then no
// area. A face that fails one of the first two does not reach the area test.
void FileCheck::checkFace(const ElementSlice& slice, std::size_t i) {
    const CollisionFace f = slice.face(i);
    const std::uint64_t at = slice.offsetOf(i);
    const std::uint32_t corners[] = {f.vertex1, f.vertex2, f.vertex3};
    bool inRange = true;
    for (std::size_t c = 0; c < 3; ++c) {
        // Corners count from 0, so with 8 vertices the last good one is 7. The report numbers the
        // three corners from 1.
        if (corners[c] < vertexCount_) continue;
        addElement(slice, i, at + element_field::kFaceCorners + element_field::kFaceCornerSize * c,
                   "corner " + std::to_string(c + 1) + " is " + std::to_string(corners[c]) +
                       ", at or beyond the vertex count " + std::to_string(vertexCount_));
        inRange = false;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        // Goes through the pairs 0-1, 1-2 and 2-0; min and max below turn the last into "corners 1
        // and 3". The first equal pair ends the check, so three equal corners give one report.
        const std::size_t d = (c + 1) % 3;
        if (corners[c] != corners[d]) continue;
        addElement(slice, i, at,
                   "corners " + std::to_string(std::min(c, d) + 1) + " and " +
                       std::to_string(std::max(c, d) + 1) + " are the same vertex " +
                       std::to_string(corners[c]));
        return;
    }
    Vec3Bits v[3];
    // inRange comes first, so vertexAt is not asked for a vertex past the count. A corner that
    // cannot be read, as in a cut file, ends the check without a report.
    if (!inRange || !vertexAt(corners[0], v[0]) || !vertexAt(corners[1], v[1]) ||
        !vertexAt(corners[2], v[2])) {
        return;
    }
    if (!IsFinite(v[0]) || !IsFinite(v[1]) || !IsFinite(v[2])) return;  // reported at the vertex
    // Different indices may still hold the same position; the cross product is then 0 and the face
    // is reported here.
    if (HasNoArea(ToPoint(v[0]), ToPoint(v[1]), ToPoint(v[2]))) {
        addElement(slice, i, at, "zero area: its corners lie on one line");
    }
}

bool FileCheck::vertexAt(std::uint32_t index, Vec3Bits& vertex) {
    if (index < vertices_.size()) {
        vertex = vertices_[index];
        return true;
    }
    // Beyond what is held: from the file, mapped, so that a face costs no call.
    unsigned char bytes[kVertexSize];
    // The index is widened first, since its product with the vertex size can pass 32 bits.
    if (!file().copy(verticesOffset_ + std::uint64_t{index} * kVertexSize, kVertexSize, bytes)) return false;
    vertex = readVec3le(bytes);
    return true;
}

void FileCheck::unknownValue(std::int32_t value, std::uint64_t offset) {
    if (value != 0) add(offset, "unknownValue", std::to_string(value) + ", not 0");
}

void FileCheck::recordEnd(const RecordEnd& record) {
    checkCutField(record);
    // The length follows from the counts, so the size field is compared only if the unknown value
    // and the counts of the four sections were all read.
    bool allCounts = record.unknownValueRead;
    std::uint64_t length = kEmptyRecordSize;
    for (const Section s : kSectionsInFileOrder) {
        const SectionInfo& info = record.section(s);
        allCounts = allCounts && info.read;
        length += std::uint64_t{ElementsRun(info.count)} * ElementSize(s);
    }
    // The size field leaves out kSizeFieldExcludes bytes of the record, hence the sum here and the
    // difference in the text. Adding in 64 bits keeps a size near the 32-bit limit from wrapping.
    if (allCounts && std::uint64_t{record_.header.size} + kSizeFieldExcludes != length) {
        add(record.offset + header_field::kSize, "size",
            std::to_string(record_.header.size) + ", but the record is " + std::to_string(length) +
                " bytes long (size " + std::to_string(length - kSizeFieldExcludes) + " expected)");
    }
    // Comes last, so that the cut field and the size, found only now, are sorted in with the rest.
    flush();
}

void FileCheck::checkCutField(const RecordEnd& record) {
    if (record.outcome != RecordOutcome::UnreadableField) return;
    // The field the file ended in follows the last field that was read.
    std::uint64_t at = record.offset + kHeaderSize;
    std::string_view field = WordsOf(Section::Spheres).count;
    const SectionInfo& spheres = record.section(Section::Spheres);
    // With the sphere count read, the next field is the unknown value, which lies behind the
    // spheres themselves.
    if (spheres.read) {
        at = spheres.elementsOffset() + std::uint64_t{ElementsRun(spheres.count)} * kSphereSize;
        field = "unknownValue";
    }
    if (record.unknownValueRead) {
        at = record.unknownValueOffset + kUnknownValueSize;
        field = WordsOf(Section::Boxes).count;
        const Section later[] = {Section::Boxes, Section::Vertices, Section::Faces};
        // Steps over each section whose count was read. If that holds for the boxes but not the
        // vertices, one step moves past the boxes and names the vertex count. Faces are not
        // stepped over, as no field follows them.
        for (std::size_t k = 0; k + 1 < 3 && record.section(later[k]).read; ++k) {
            const SectionInfo& info = record.section(later[k]);
            at = info.elementsOffset() + std::uint64_t{ElementsRun(info.count)} * ElementSize(later[k]);
            field = WordsOf(later[k + 1]).count;
        }
    }
    // Counts can place the field past the end of the file; the reported offset is held to the file
    // size.
    add(std::min(at, fileSize_), std::string(field), "the file ends inside this field");
}

void FileCheck::trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) {
    // An empty record keeps the problem from being put down to the last record walked.
    record_ = RecordStart{};
    record_.index = 0;
    add(offset, "file",
        why == WalkEnd::BadTag
            ? "no record tag COLL at this record position; the " + std::to_string(length) +
                  " bytes from here on are not read"
            : std::to_string(length) + " bytes after the last record are too few for a record");
    // No recordEnd follows to send this problem on.
    flush();
}

void FileCheck::flush() {
    // Problems are not found in file order: the size field sits in the header but is checked after
    // the elements. The stable sort leaves problems at one offset in the order they were found.
    std::stable_sort(held_.begin(), held_.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
    for (const Problem& p : held_) {
        sink_.problem(p);
        ++reported_;
    }
    if (dropped_ > 0) {
        Problem more;
        // Not before the last one listed, so that the lines stay in file order.
        more.offset =
            held_.empty() ? firstDroppedOffset_ : std::max(firstDroppedOffset_, held_.back().offset);
        more.record = record_.index;
        more.recordOffset = record_.offset;
        more.name = std::string(record_.header.nameText());
        more.where = "record";
        more.text = std::to_string(dropped_) + " more problems in this record are not listed";
        sink_.problem(more);
        // The dropped problems count, the line that sums them up does not: 100000 held and 5
        // dropped make 100005 problems in 100001 calls to the sink.
        reported_ += dropped_;
    }
    held_.clear();
    dropped_ = 0;
}

void FileCheck::keepAlive() {
    if (control_ && file_) control_->progress(file_->position(), fileSize_);
}

bool FileCheck::stopRequested() {
    // records_ goes up when a record starts, so with a limit of 2 this turns true once the second
    // has begun. The sink and the limit are asked first because they hold without a control too.
    if (sink_.broken() || (recordLimit_ != 0 && records_ >= recordLimit_)) return true;
    if (!control_) return false;
    keepAlive();
    return control_->stopRequested();
}

std::uint64_t CheckFile(FileReader& file, const std::string& path, ProblemSink& sink, WorkControl* control) {
    FileCheck check(sink, path, file.size());
    // Set before the walk, which asks for progress and stopping through it; a null control leaves
    // both out.
    check.setControl(control, &file);
    DecodeRecords(file, check);
    return check.problems();
}

}  // namespace brantel
