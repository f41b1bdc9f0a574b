/*
 * Turns one record's bytes into float geometry by letting the decoder call a collector that
 * appends to the result's vectors. The calls arrive as record start, section start and slices of
 * elements; appending in that order makes a vector position the element's number in its section.
 * The overload taking a path wraps the one taking a reader between two stamp checks, so geometry
 * read from a file that changed meanwhile is not handed out. A stop request leaves the decoder as
 * an exception and comes back as a status.
 */
#include "geometry/RecordGeometry.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/Failure.h"
#include "format/FileReader.h"

namespace brantel::geometry {
namespace {

// Reinterprets the stored bits without converting, so NaN and infinity survive and must be
// filtered by whoever draws or picks.
float F(FloatBits bits) noexcept { return std::bit_cast<float>(bits); }

// Thrown out of the decoder when the caller asks to stop: one record has no
// earlier point to end at.
struct ReadStopped {};

// Collects one record with every section shown.
class GeometryCollector final : public RecordConsumer {
public:
    // Progress needs a total above zero. With recordBytes 0, a file of 1000 bytes and offset 400
    // the total is 600; an offset at or past the end gives 1 instead of a wrapped subtraction.
    GeometryCollector(RecordGeometry& out, std::uint64_t fileSize, WorkControl* control, std::uint64_t offset,
                      std::uint64_t recordBytes)
        : out_(out), fileSize_(fileSize), control_(control), offset_(offset),
          recordBytes_(recordBytes != 0 ? recordBytes : fileSize > offset ? fileSize - offset : 1) {}

    void recordStart(const RecordStart& record) override {
        out_.index = record.index;
        out_.offset = record.offset;
        out_.header = record.header;
        out_.name = std::string(record.header.nameText());
    }

    void sectionStart(Section section, std::uint32_t count, std::uint64_t countOffset) override {
        out_.declared[SectionNumber(section)] = count;
        // A count larger than the rest of the file would reserve memory for
        // elements that are not there.
        const std::uint64_t left = fileSize_ > countOffset ? fileSize_ - countOffset : 0;
        // The division turns the bytes left into whole elements: 1200 bytes at 12 per element
        // would allow 100, whatever count is declared. This is only a reservation; the vectors are
        // filled by elements().
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(ElementsRun(count), left / ElementSize(section)));
        switch (section) {
            case Section::Spheres: out_.spheres.reserve(n); break;
            case Section::Boxes: out_.boxes.reserve(n); break;
            case Section::Vertices: out_.vertices.reserve(n); break;
            case Section::Faces: out_.faces.reserve(n); break;
        }
    }

    void elements(const ElementSlice& slice) override {
        if (control_) {
            if (control_->stopRequested()) throw ReadStopped{};
            // Bytes from the record's start to the end of this slice: a record at 400 and a slice
            // of 240 bytes at 500 give 340. The total is the caller's figure and may be too small,
            // hence the clamp below.
            const std::uint64_t done = slice.offset + slice.bytes.size() - offset_;
            control_->progress(std::min(done, recordBytes_), recordBytes_);
        }
        const std::size_t n = slice.size();
        switch (slice.section) {
            case Section::Spheres:
                for (std::size_t i = 0; i < n; ++i) {
                    const CollisionSphere s = slice.sphere(i);
                    out_.spheres.push_back({F(s.radius), ToVec3f(s.center), s.surface});
                }
                break;
            case Section::Boxes:
                for (std::size_t i = 0; i < n; ++i) {
                    const CollisionBox b = slice.box(i);
                    out_.boxes.push_back({ToVec3f(b.minimum), ToVec3f(b.maximum), b.surface});
                }
                break;
            case Section::Vertices:
                for (std::size_t i = 0; i < n; ++i) {
                    const CollisionVertex v = slice.vertex(i);
                    out_.vertices.push_back({F(v.x), F(v.y), F(v.z)});
                }
                break;
            case Section::Faces:
                for (std::size_t i = 0; i < n; ++i) {
                    const CollisionFace f = slice.face(i);
                    out_.faces.push_back({f.vertex1, f.vertex2, f.vertex3, f.surface});
                }
                break;
        }
    }

private:
    RecordGeometry& out_;
    std::uint64_t fileSize_;
    WorkControl* control_;
    std::uint64_t offset_, recordBytes_;
};

}  // namespace

RecordRead ReadRecordGeometry(FileReader& file, std::uint64_t offset, std::int32_t index, WorkControl* control,
                              std::uint64_t recordBytes) {
    RecordRead result;
    GeometryCollector collector(result.geometry, file.size(), control, offset, recordBytes);
    OneRecordResult one;
    try {
        one = DecodeRecordAt(file, offset, index, collector);
    } catch (const ReadStopped&) {
        // Returns a fresh result, so the elements collected before the stop are dropped.
        return {ReadStatus::Stopped, {}};
    }
    // The collector may already have written into the geometry, so it is reset rather than
    // returned half filled. A record cut short is a different case, told by outcome.
    if (one.end != WalkEnd::EndOfData) {
        result.geometry = RecordGeometry{};
        result.status = ReadStatus::NoRecord;
        return result;
    }
    result.geometry.outcome = one.outcome;
    result.status = ReadStatus::Read;
    return result;
}

// The stamp is compared before opening, to avoid decoding a file that is already different, and
// again after reading. A Failure from opening or decoding becomes CannotOpen.
RecordRead ReadRecordGeometry(const std::string& path, const FileStamp& loaded, std::uint64_t offset,
                              std::int32_t index, WorkControl* control, std::uint64_t recordBytes) {
    const auto before = StampOf(path);
    if (!before) return {ReadStatus::CannotOpen, {}};
    if (*before != loaded) return {ReadStatus::FileChanged, {}};
    RecordRead result;
    try {
        FileReader file(path);
        result = ReadRecordGeometry(file, offset, index, control, recordBytes);
    } catch (const Failure&) {
        return {ReadStatus::CannotOpen, {}};
    }
    // A stopped read carries no geometry, so the second stamp check is skipped. NoRecord does go
    // through it: if the file changed meanwhile, FileChanged is the better answer. A file that has
    // vanished has no stamp and so also counts as changed.
    if (result.status == ReadStatus::Stopped) return result;
    // Written to while we read: what we read may mix two versions.
    if (StampOf(path) != before) return {ReadStatus::FileChanged, {}};
    return result;
}

}  // namespace brantel::geometry
