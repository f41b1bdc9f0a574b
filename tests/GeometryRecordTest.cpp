/*
 * Builds collision records in memory, writes them to temporary files and checks what comes back
 * when one record is read by its byte offset. Reads go through a path with a stamp, which refuses
 * a file that no longer matches, or through an open reader without a stamp. The fixture's tests
 * share a file of three records, while the later ones write a file of a single record with a cut
 * end, an odd count or bad numbers. The last test carries the record on to the draw counts, the
 * triangle mesh and the picker.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/CollisionFileBuilder.h"
#include "geometry/DrawStats.h"
#include "format/FileReader.h"
#include "geometry/MeshBuffers.h"
#include "geometry/Picker.h"
#include "geometry/RecordGeometry.h"
#include "support/TempFolder.h"

namespace brantel::geometry {
namespace {

namespace t = brantel::testing;

t::RecordSpec Second() {
    t::RecordSpec r;
    r.name = "second_object_name!!";  // 20 bytes, no zero
    r.id = {1, 2, 3, 4};
    r.radius = 9.5f;
    r.center = {1, 2, 3};
    r.minimum = {-1, -2, -3};
    r.maximum = {4, 5, 6};
    r.spheres = {{2, {1, 1, 1}, 11}, {0.5f, {-1, 0, 2}, 12}};
    r.unknownValue = 7;
    r.boxes = {{{0, 0, 0}, {1, 2, 3}, 13}};
    r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
    // The last face names corner 9 although there are four vertices, and has the largest 32-bit
    // surface value. Reading must hand both on unchanged, since corners are judged later, when the
    // draw counts are made.
    r.faces = {{0, 1, 2, 14}, {1, 3, 2, 15}, {0, 1, 9, 4294967295u}};
    return r;
}

void ExpectSecond(const RecordGeometry& g) {
    EXPECT_EQ(g.name, "second_object_name!!");
    EXPECT_EQ(g.header.id, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(g.radius(), 9.5f);
    EXPECT_EQ(g.center(), (Vec3f{1, 2, 3}));
    EXPECT_EQ(g.minimum(), (Vec3f{-1, -2, -3}));
    EXPECT_EQ(g.maximum(), (Vec3f{4, 5, 6}));
    // The sizes are asserted before indexing. A failed assertion leaves this helper only, and the
    // calling test goes on.
    ASSERT_EQ(g.spheres.size(), 2u);
    EXPECT_EQ(g.spheres[1].radius, 0.5f);
    EXPECT_EQ(g.spheres[1].center, (Vec3f{-1, 0, 2}));
    EXPECT_EQ(g.spheres[1].surface, 12u);
    ASSERT_EQ(g.boxes.size(), 1u);
    EXPECT_EQ(g.boxes[0].minimum, (Vec3f{0, 0, 0}));
    EXPECT_EQ(g.boxes[0].maximum, (Vec3f{1, 2, 3}));
    EXPECT_EQ(g.boxes[0].surface, 13u);
    ASSERT_EQ(g.vertices.size(), 4u);
    EXPECT_EQ(g.vertices[3], (Vec3f{1, 1, 0.5f}));
    ASSERT_EQ(g.faces.size(), 3u);
    EXPECT_EQ(g.faces[1].a, 1u);
    EXPECT_EQ(g.faces[1].b, 3u);
    EXPECT_EQ(g.faces[1].c, 2u);
    EXPECT_EQ(g.faces[2].c, 9u);
    EXPECT_EQ(g.faces[2].surface, 4294967295u);
}

class GeometryRecord : public ::testing::Test {
protected:
    // The middle record has a neighbour on each side, so a read that starts or ends in the wrong
    // place picks up foreign bytes. The encoded bytes are kept for tests that alter the file and
    // put it back.
    void SetUp() override {
        path_ = folder_.file("objects.col");
        bytes_ = t::encodeRecords({t::barrierRecord(), Second(), t::barrierRecord()});
        t::writeFile(path_, bytes_);
    }
    std::uint64_t secondOffset() const { return t::recordLength(t::barrierRecord()); }
    // Throws when the file has no stamp, so a test that removes the file must take its stamp
    // first.
    FileStamp stamp() const { return StampOf(path_).value(); }

    t::TempFolder folder_;
    std::string path_;
    std::string bytes_;
};

TEST_F(GeometryRecord, ReadsTheRecordAtItsOffset) {
    // The index 2 is the caller's own numbering, from 1, and comes back in the geometry; the
    // position is set by the offset alone.
    const RecordRead read = ReadRecordGeometry(path_, stamp(), secondOffset(), 2);
    ASSERT_EQ(read.status, ReadStatus::Read);
    EXPECT_EQ(read.geometry.index, 2);
    EXPECT_EQ(read.geometry.offset, secondOffset());
    EXPECT_EQ(read.geometry.outcome, RecordOutcome::Complete);
    ExpectSecond(read.geometry);
}

TEST_F(GeometryRecord, ReadsTheFirstAndLastRecordsToo) {
    FileReader file(path_);
    const RecordRead first = ReadRecordGeometry(file, 0, 1);
    ASSERT_EQ(first.status, ReadStatus::Read);
    EXPECT_EQ(first.geometry.name, "barrier");
    EXPECT_EQ(first.geometry.faces.size(), 1u);
    EXPECT_EQ(first.geometry.faces[0].surface, 12u);
    // The same reader again, further on and then back: every read seeks.
    const std::uint64_t third = secondOffset() + t::recordLength(Second());
    EXPECT_EQ(ReadRecordGeometry(file, third, 3).geometry.name, "barrier");
    ExpectSecond(ReadRecordGeometry(file, secondOffset(), 2).geometry);
}

TEST_F(GeometryRecord, NoRecordWhereTheOffsetMissesATag) {
    FileReader file(path_);
    // One byte past a record's start, four bytes before it, exactly at the end of the file, and
    // far beyond the end.
    for (const std::uint64_t offset : {secondOffset() + 1, secondOffset() - 4, std::uint64_t{bytes_.size()},
                                       std::uint64_t{bytes_.size()} + 1000}) {
        const RecordRead read = ReadRecordGeometry(file, offset, 2);
        EXPECT_EQ(read.status, ReadStatus::NoRecord) << offset;
        EXPECT_TRUE(read.geometry.faces.empty());
        EXPECT_TRUE(read.geometry.name.empty());
    }
}

TEST_F(GeometryRecord, AChangedFileIsNotRead) {
    const FileStamp loaded = stamp();
    // Same size, other bytes, later time.
    std::string changed = bytes_;
    changed[secondOffset() + 8] = 'X';
    t::writeFile(path_, changed);
    // Both writes may fall within one tick of the file system's clock. With the size equal, the
    // time is all that tells the files apart, so it is moved on explicitly.
    std::filesystem::last_write_time(path_, std::filesystem::last_write_time(path_) + std::chrono::seconds(5));
    EXPECT_EQ(ReadRecordGeometry(path_, loaded, secondOffset(), 2).status, ReadStatus::FileChanged);
    // Other size, with the time set back to that of the load.
    const auto loadedTime = std::chrono::file_clock::from_sys(
        std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(loaded.modified)));
    t::writeFile(path_, bytes_ + "COLL");
    std::filesystem::last_write_time(path_, loadedTime);
    // Makes sure the time survived the conversion exactly; otherwise the next check could pass
    // because of the time and not the four added bytes.
    EXPECT_EQ(StampOf(path_)->modified, loaded.modified);
    EXPECT_EQ(ReadRecordGeometry(path_, loaded, secondOffset(), 2).status, ReadStatus::FileChanged);
    // Back as it was: readable again.
    t::writeFile(path_, bytes_);
    // Rewriting gave the file a new time, which alone would still count as a change.
    std::filesystem::last_write_time(path_, loadedTime);
    EXPECT_EQ(ReadRecordGeometry(path_, loaded, secondOffset(), 2).status, ReadStatus::Read);
}

TEST_F(GeometryRecord, AMissingFileCannotBeOpened) {
    const FileStamp loaded = stamp();
    std::filesystem::remove(path_);
    EXPECT_FALSE(StampOf(path_));
    EXPECT_EQ(ReadRecordGeometry(path_, loaded, secondOffset(), 2).status, ReadStatus::CannotOpen);
    EXPECT_FALSE(StampOf(folder_.path() + "/none/at/all.col"));
}

TEST(GeometryRecordEnds, FileEndingInsideTheFacesKeepsWhatIsThere) {
    t::TempFolder folder;
    const std::string path = folder.file("cut.col");
    const std::string bytes = t::encodeRecords({Second()});
    // A face takes 16 bytes and the faces come last. Cutting 21 bytes leaves the first face whole
    // and 11 bytes of the second, which is dropped, so one face remains.
    t::writeFile(path, bytes.substr(0, bytes.size() - 16 - 5));  // the last face and 5 bytes of the one before
    // The stamp is taken after the cut, so the short file matches it and the loss shows in the
    // outcome, not as a changed file.
    const RecordRead read = ReadRecordGeometry(path, StampOf(path).value(), 0, 1);
    ASSERT_EQ(read.status, ReadStatus::Read);
    EXPECT_EQ(read.geometry.outcome, RecordOutcome::CutShort);
    EXPECT_EQ(read.geometry.vertices.size(), 4u);
    EXPECT_EQ(read.geometry.faces.size(), 1u);
}

TEST(GeometryRecordEnds, AHugeCountInAShortFileReservesOnlyWhatIsThere) {
    t::TempFolder folder;
    const std::string path = folder.file("count.col");
    t::RecordSpec r = Second();
    // Replaces the written count while three faces follow. Reserving for 2147483647 faces of 16
    // bytes would ask for about 34 GB.
    r.faceCount = 0x7FFFFFFFu;
    t::writeFile(path, t::encodeRecords({r}));
    FileReader file(path);
    const RecordRead read = ReadRecordGeometry(file, 0, 1);
    ASSERT_EQ(read.status, ReadStatus::Read);
    EXPECT_EQ(read.geometry.outcome, RecordOutcome::CutShort);
    EXPECT_EQ(read.geometry.faces.size(), 3u);
    EXPECT_LT(read.geometry.faces.capacity(), 16u);
}

TEST(GeometryRecordEnds, ACountOfTwoToThe31RunsNoElements) {
    t::TempFolder folder;
    const std::string path = folder.file("signed.col");
    t::RecordSpec r = Second();
    r.spheres.clear();
    // As a signed 32-bit number this is -2147483648, so a loop counting up to it never runs. No
    // sphere bytes are written, so the boxes follow directly.
    r.sphereCount = 0x80000000u;
    t::writeFile(path, t::encodeRecords({r}));
    FileReader file(path);
    const RecordRead read = ReadRecordGeometry(file, 0, 1);
    ASSERT_EQ(read.status, ReadStatus::Read);
    EXPECT_TRUE(read.geometry.spheres.empty());
    // The sections after it are where the file has them.
    ASSERT_EQ(read.geometry.boxes.size(), 1u);
    EXPECT_EQ(read.geometry.boxes[0].surface, 13u);
    EXPECT_EQ(read.geometry.faces.size(), 3u);
}

// From the file to what is drawn and picked: non-finite values and corners
// past the vertex count are left out and counted, and nothing else is lost.
TEST(GeometryRecordEnds, BadCoordinatesFromTheFileAreSkippedAndCounted) {
    t::TempFolder folder;
    const std::string path = folder.file("bad.col");
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    t::RecordSpec r;
    r.name = "bad";
    r.minimum = {nan, 0, 0};
    r.spheres = {{inf, {0, 0, 0}, 1}, {1, {0, 0, 5}, 1}};
    r.boxes = {{{0, -inf, 0}, {1, 1, 1}, 2}};
    r.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {nan, 1, 1}, {1, inf, 1}};
    // Of five vertices, 3 and 4 are not finite. Face 0 is drawn, faces 1 and 2 touch a bad vertex,
    // and faces 3 and 4 name corners beyond the last index, 4.
    r.faces = {{0, 1, 2, 3}, {0, 1, 3, 3}, {4, 1, 2, 3}, {0, 1, 5, 3}, {4294967295u, 0, 1, 3}};
    t::writeFile(path, t::encodeRecords({r}));
    const RecordRead read = ReadRecordGeometry(path, StampOf(path).value(), 0, 1);
    ASSERT_EQ(read.status, ReadStatus::Read);
    const DrawStats stats = ComputeDrawStats(read.geometry);
    EXPECT_EQ(stats.drawnFaces(), 1u);
    EXPECT_EQ(stats.facesWithNonFiniteCorner, 2u);
    EXPECT_EQ(stats.facesBeyondVertexCount, 2u);
    EXPECT_EQ(stats.nonFiniteVertices, 2u);
    EXPECT_EQ(stats.nonFiniteSpheres, 1u);
    EXPECT_EQ(stats.nonFiniteBoxes, 1u);
    EXPECT_FALSE(stats.headerBoundsFinite);
    EXPECT_EQ(BuildTriangleMesh(read.geometry, stats).indices, (std::vector<std::uint32_t>{0, 1, 2}));
    const Picker picker(read.geometry);
    // At (1, 1) the ray passes the sphere of radius 1 at a distance of about 1.41 and meets face 0
    // at height 0, 10 away.
    EXPECT_EQ(picker.pick({{1, 1, 10}, {0, 0, -1}}), (Pick{PickKind::Face, 0, 10}));
    // Here the sphere's top at height 6 comes first, 4 away. It is still number 1, as the skipped
    // sphere before it keeps its place in the numbering.
    EXPECT_EQ(picker.pick({{0, 0, 10}, {0, 0, -1}}), (Pick{PickKind::Sphere, 1, 4}));
}

}  // namespace
}  // namespace brantel::geometry
