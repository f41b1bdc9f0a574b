/*
 * Runs the collision record decoder over built, generated and example files and checks what a
 * consumer gets to see. Most tests encode RecordSpec values to bytes, hand them to a FileReader,
 * let DecodeRecords drive a RecordConsumer, and compare the calls it received with the returned
 * WalkResult. EventLog turns those calls into text lines, while smaller consumers keep just the
 * values or starts that one test needs. Other tests set two paths against each other: a
 * starts-only walk against a full one, a disk reader against a memory reader, and the report
 * loader against the decoder. Offsets in the expected text are worked out from the 192-byte
 * barrier record.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "format/CollisionDecoder.h"
#include "report/CollisionLoader.h"
#include "format/FileReader.h"
#include "report/NumberText.h"
#include "support/SyntheticCollisionFile.h"
#include "support/CollisionFileBuilder.h"
#include "support/ReportCases.h"
#include "support/TempFolder.h"
#include "support/TestLoadHost.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::RecordSpec;
using ::testing::ElementsAre;

// Indexed by SectionNumber, so the order here must match that numbering or the event lines name
// the wrong section.
const char* const kSectionNames[] = {"spheres", "boxes", "vertices", "faces"};

// Writes every call as one line, so a test compares the whole walk at once.
class EventLog final : public RecordConsumer {
public:
    std::vector<std::string> events;
    bool showAll = true;
    bool hideBoxes = false;
    // How many polls of stopRequested answer false before one answers true; a negative value means
    // no stop is asked for.
    int stopAfter = -1;
    int keepAlives = 0;
    // Element indices seen per section, to check that slices join up.
    std::vector<std::uint32_t> nextIndex = std::vector<std::uint32_t>(kSectionCount, 0);
    // Summed over the whole walk and, unlike nextIndex, not reset at a record start.
    std::vector<std::uint64_t> totals = std::vector<std::uint64_t>(kSectionCount, 0);

    // Element indices begin again at 0 in each record, so the expected next indices are cleared
    // here; otherwise the check in elements would fail from the second record on.
    void recordStart(const RecordStart& r) override {
        nextIndex.assign(kSectionCount, 0);
        add("start " + std::to_string(r.index) + " @" + std::to_string(r.offset) + " " +
            std::string(r.header.nameText()));
    }
    void sectionStart(Section s, std::uint32_t count, std::uint64_t at) override {
        add(std::string(name(s)) + " " + std::to_string(count) + " @" + std::to_string(at));
    }
    bool showSection(Section s) override { return showAll && !(hideBoxes && s == Section::Boxes); }
    // Checks that a slice begins where the previous one of its section ended, then folds it into
    // the last event when it carries on the same run. Slices 0+100 and 100+50 starting at offset
    // 136 leave the single line "elements 0+150 @136".
    void elements(const ElementSlice& slice) override {
        std::uint32_t& next = nextIndex[SectionNumber(slice.section)];
        EXPECT_EQ(slice.firstIndex, next);
        next += static_cast<std::uint32_t>(slice.size());
        totals[SectionNumber(slice.section)] += slice.size();
        // Slices join up into one event: where a long section is cut depends on
        // the reader's buffer, not on the file.
        const bool continues = joined_ && events.back() == joinedEvent() && joinedSection_ == slice.section;
        // A run carries on only while its own line is still the last event, so anything logged in
        // between starts a new line. joined_ is tested first because events may still be empty,
        // and back() on an empty vector is undefined.
        if (!continues) {
            joinedSection_ = slice.section;
            joinedFirst_ = slice.firstIndex;
            joinedCount_ = 0;
            joinedOffset_ = slice.offset;
            // An empty placeholder, filled in below once the slice has been counted; a continued
            // run overwrites its existing line in the same way.
            events.emplace_back();
        }
        joinedCount_ += slice.size();
        events.back() = joinedEvent();
        joined_ = true;
    }
    void missingElements(Section s, std::uint32_t first, std::uint32_t count) override {
        add(std::string(name(s)) + " missing " + std::to_string(first) + "+" + std::to_string(count));
    }
    void unknownValue(std::int32_t v, std::uint64_t at) override {
        add("unknown " + std::to_string(v) + " @" + std::to_string(at));
    }
    // Outcomes are written as enum numbers, so renumbering RecordOutcome breaks the expected
    // strings. In the tests below 0 is a complete record, 1 one with elements cut off and 2 one
    // with an unreadable field.
    void recordEnd(const RecordEnd& end) override {
        add("end " + std::to_string(end.index) + " outcome " + std::to_string(static_cast<int>(end.outcome)) +
            " @" + std::to_string(end.endOffset));
    }
    void keepAlive() override { ++keepAlives; }
    // Counts down once per poll. With stopAfter 1 the first poll lowers it to 0 and answers false,
    // the second lowers it to -1 and answers true; after that the first condition fails and the
    // answer is false again.
    bool stopRequested() override { return stopAfter >= 0 && --stopAfter < 0; }
    void trailingBytes(std::uint64_t at, std::uint64_t length, WalkEnd why) override {
        add("trailing " + std::to_string(length) + " @" + std::to_string(at) + " why " +
            std::to_string(static_cast<int>(why)));
    }

private:
    static const char* name(Section s) { return kSectionNames[SectionNumber(s)]; }
    // Builds the line from the joined fields alone, so comparing it with the last event tells
    // whether that event is still the open run.
    std::string joinedEvent() const {
        return std::string(name(joinedSection_)) + " elements " + std::to_string(joinedFirst_) + "+" +
               std::to_string(joinedCount_) + " @" + std::to_string(joinedOffset_);
    }
    bool joined_ = false;
    Section joinedSection_ = Section::Spheres;
    std::uint32_t joinedFirst_ = 0;
    std::size_t joinedCount_ = 0;
    std::uint64_t joinedOffset_ = 0;
    void add(std::string e) { events.push_back(std::move(e)); }
};

std::vector<unsigned char> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Decodes from memory with a reader of its own, so each call starts at byte 0. The log is not
// cleared, so a test passes a new one for each walk it wants to look at.
WalkResult walk(const std::string& bytes, EventLog& log, WalkRules rules = {}) {
    FileReader file(bytesOf(bytes));
    return DecodeRecords(file, log, rules);
}

// The offsets follow from the layout: a 72-byte header, then a 4-byte count before each section
// and one 4-byte value between spheres and boxes. With elements of 20, 28, 12 and 16 bytes, one
// sphere, one box, three vertices and one face give 72 + 24 + 4 + 32 + 40 + 20 = 192.
TEST(CollisionDecoder, BarrierRecordFieldByField) {
    EventLog log;
    const WalkResult result = walk(encodeRecords({barrierRecord()}), log);
    EXPECT_EQ(result.end, WalkEnd::EndOfData);
    EXPECT_EQ(result.records, 1);
    EXPECT_EQ(result.endOffset, 192u);
    EXPECT_THAT(log.events, ElementsAre("start 1 @0 barrier", "spheres 1 @72", "spheres elements 0+1 @76",
                                        "unknown 0 @96", "boxes 1 @100", "boxes elements 0+1 @104",
                                        "vertices 3 @132", "vertices elements 0+3 @136", "faces 1 @172",
                                        "faces elements 0+1 @176", "end 1 outcome 0 @192"));
}

TEST(CollisionDecoder, ElementValuesComeThroughAsStored) {
    // Keeps decoded elements by value, choosing the accessor by the slice's section. showSection
    // is not overridden, so the test relies on the base class letting the sections through.
    struct Grab final : RecordConsumer {
        std::vector<CollisionVertex> vertices;
        std::vector<CollisionFace> faces;
        CollisionSphere sphere{};
        void recordStart(const RecordStart&) override {}
        void elements(const ElementSlice& s) override {
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (s.section == Section::Vertices) vertices.push_back(s.vertex(i));
                if (s.section == Section::Faces) faces.push_back(s.face(i));
                if (s.section == Section::Spheres) sphere = s.sphere(i);
            }
        }
    } grab;
    FileReader file(bytesOf(encodeRecords({barrierRecord()})));
    DecodeRecords(file, grab);
    ASSERT_EQ(grab.vertices.size(), 3u);
    // Coordinates are compared as bit patterns, so the check is exact and does not depend on float
    // comparison.
    EXPECT_EQ(grab.vertices[1].x, std::bit_cast<FloatBits>(1.0f));
    EXPECT_EQ(grab.vertices[2].y, std::bit_cast<FloatBits>(1.0f));
    ASSERT_EQ(grab.faces.size(), 1u);
    EXPECT_EQ(grab.faces[0].vertex3, 2u);
    EXPECT_EQ(grab.faces[0].surface, 12u);
    EXPECT_EQ(grab.sphere.center.x, std::bit_cast<FloatBits>(2.0f));
    EXPECT_EQ(grab.sphere.surface, 3u);
}

TEST(CollisionDecoder, HowAWalkEnds) {
    RecordSpec counted = barrierRecord();
    counted.sphereCount = 0x80000000u;  // runs no element: the next field follows the count
    counted.spheres.clear();
    RecordSpec hugeHidden = barrierRecord();
    hugeHidden.boxCount = 0xFFFFFFFFu;  // skipped by the full product, far past the end
    RecordSpec badTag = barrierRecord();
    badTag.tag = "coll";
    std::string cutInFaces = encodeRecords({barrierRecord()});
    // Takes 4 of the last face's 16 bytes, so the face is incomplete although its count could be
    // read.
    cutInFaces.resize(cutInFaces.size() - 4);
    // The value between spheres and boxes lies at 96 to 99, so a cut at 98 leaves two of its four
    // bytes.
    std::string cutInCount = encodeRecords({barrierRecord()}).substr(0, 98);

    struct Case {
        const char* what;
        std::string bytes;
        bool hideBoxes;
        WalkEnd end;
        // A record whose header was accepted counts even if its body is cut, so those cases expect
        // 1. A record refused for its tag is not counted.
        std::int32_t records;
        // Null means the walk must log nothing at all, not even trailing bytes.
        const char* lastEvent;
    };
    // The end offsets can be worked out: without its 20-byte sphere the record ends at 192 - 20 =
    // 172, and the hidden boxes end at 104 + 4294967295 * 28 = 120259084364, which needs 64-bit
    // offsets. The short last face still gives EndOfData; the loss shows only in the record's
    // outcome 1.
    const Case cases[] = {
        {"count of 2^31", encodeRecords({counted}), false, WalkEnd::EndOfData, 1, "end 1 outcome 0 @172"},
        {"hidden huge count", encodeRecords({hugeHidden}), true, WalkEnd::UnreadableField, 1,
         "end 1 outcome 2 @120259084364"},
        {"ten bytes after a record", encodeRecords({barrierRecord()}) + std::string(10, 'x'), false,
         WalkEnd::ShortHeader, 1, "trailing 10 @192 why 1"},
        {"bad tag", encodeRecords({barrierRecord(), badTag}), false, WalkEnd::BadTag, 1,
         "trailing 192 @192 why 2"},
        {"last face cut short", cutInFaces, false, WalkEnd::EndOfData, 1, "end 1 outcome 1 @188"},
        {"file ends inside unknownValue", cutInCount, false, WalkEnd::UnreadableField, 1,
         "end 1 outcome 2 @98"},
        {"empty file", "", false, WalkEnd::EndOfData, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventLog log;
        log.hideBoxes = c.hideBoxes;
        const WalkResult result = walk(c.bytes, log);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.records, c.records);
        if (c.lastEvent) {
            ASSERT_FALSE(log.events.empty());
            EXPECT_EQ(log.events.back(), c.lastEvent);
        } else {
            EXPECT_TRUE(log.events.empty());
        }
    }
}

// A walk for record starts only moves through a file exactly as a walk whose
// consumer answers showSection the same way: the same starts, the same end.
TEST(CollisionDecoder, StartsOnlyWalkMovesAsAFullWalk) {
    // Logs just what both kinds of walk must share: record starts and trailing bytes. Sections are
    // shown or hidden by the flags in shown.
    struct Starts final : RecordConsumer {
        std::array<bool, kSectionCount> shown{};
        std::vector<std::string> events;
        void recordStart(const RecordStart& r) override {
            events.push_back(std::to_string(r.index) + "@" + std::to_string(r.offset));
        }
        bool showSection(Section s) override { return shown[SectionNumber(s)]; }
        void trailingBytes(std::uint64_t at, std::uint64_t length, WalkEnd) override {
            events.push_back("trailing " + std::to_string(length) + "@" + std::to_string(at));
        }
    };
    // When hidden, the count moves the walk by 2147483648 * 12 = 25769803776 bytes, far past the
    // end, so the barrier record after it is not reached. When shown, the walk goes on to that
    // record.
    RecordSpec negative = barrierRecord();
    negative.vertexCount = 0x80000000u;  // shown: no element; hidden: skipped by the full product
    negative.vertices.clear();
    RecordSpec pastTheEnd = barrierRecord();
    pastTheEnd.faceCount = 50;  // shown faces run into the end of the file
    std::string cutInCount = encodeRecords({barrierRecord(), barrierRecord()});
    cutInCount.resize(192 + 98);
    // pastTheEnd stands both last and first because its 50 faces claim 800 bytes. In first place
    // its faces begin at 176 of 384 bytes, so the 208 bytes left are read as 13 faces and swallow
    // the following record.
    std::vector<std::string> files = {encodeRecords({barrierRecord(), negative, barrierRecord()}),
                                      encodeRecords({barrierRecord(), pastTheEnd}),
                                      encodeRecords({pastTheEnd, barrierRecord()}), cutInCount};
    for (const testing::FileCase& file : testing::fileCases()) files.push_back(file.bytes);
    // Larger than a reader's buffer, read from disk: records of every length
    // lie across its refills, and the last one is cut inside its faces.
    std::vector<RecordSpec> many;
    // The moduli 3, 2, 11 and 5 share no factor, so all 330 combinations of element counts occur
    // within the 9000 records. The last index, 8999, gives four faces, so cutting 5 bytes below
    // does land in a face.
    for (std::uint32_t i = 0; i < 9000; ++i) {
        RecordSpec r;
        r.name = "r" + std::to_string(i);
        r.spheres.resize(i % 3);
        r.boxes.resize(i % 2);
        r.vertices.resize(i % 11);
        r.faces.resize(i % 5);
        many.push_back(r);
    }
    std::string large = encodeRecords(many);
    ASSERT_GT(large.size(), std::size_t{1} << 20);
    large.resize(large.size() - 5);
    files.push_back(large);
    // The large file was added last; its index tells the reader lambda to open the copy on disk
    // instead of the bytes in memory.
    const std::size_t onDisk = files.size() - 1;
    testing::TempFolder folder;
    const std::string largePath = folder.file("large.col");
    testing::writeFile(largePath, large);
    // Makes a new reader for each walk, so the two walks compared both begin at the start of the
    // file. The temporary lives until the end of the full expression, which covers the
    // DecodeRecords call.
    const auto reader = [&](std::size_t f) {
        return f == onDisk ? std::make_unique<FileReader>(largePath) : std::make_unique<FileReader>(bytesOf(files[f]));
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (unsigned mask = 0; mask < 16; ++mask) {
            for (const bool reportRules : {false, true}) {
                SCOPED_TRACE("file " + std::to_string(f) + ", sections shown " + std::to_string(mask) +
                             (reportRules ? ", report rules" : ""));
                WalkRules rules = reportRules ? ReportWalkRules() : WalkRules{};
                Starts full;
                // Bit k of the mask shows section number k, so mask 5 shows sections 0 and 2 and
                // hides 1 and 3. The 16 masks cover each combination of the four sections.
                for (std::size_t k = 0; k < kSectionCount; ++k) full.shown[k] = (mask >> k & 1u) != 0;
                const WalkResult expected = DecodeRecords(*reader(f), full, rules);

                // Hands the same choice to the decoder through the rules. The second consumer's
                // own shown flags stay false, so the walks can agree only if the rules are what
                // decides.
                rules.startsOnly = full.shown;
                Starts only;
                const WalkResult got = DecodeRecords(*reader(f), only, rules);
                EXPECT_EQ(only.events, full.events);
                EXPECT_EQ(got.end, expected.end);
                EXPECT_EQ(got.records, expected.records);
                EXPECT_EQ(got.endOffset, expected.endOffset);
            }
        }
    }
}

// From offset 136 to the end there are 56 bytes: three vertices, the face count and the face. That
// makes four whole elements of 12 bytes with 8 left over, so 4 are present and 1000 - 4 = 996 are
// missing.
TEST(CollisionDecoder, CutSectionReportsPresentAndMissingElements) {
    RecordSpec r = barrierRecord();
    r.vertexCount = 1000;  // three vertices and a face's worth of bytes behind the count
    EventLog log;
    walk(encodeRecords({r}), log);
    EXPECT_THAT(log.events, ::testing::Contains("vertices elements 0+4 @136"));
    EXPECT_THAT(log.events, ::testing::Contains("vertices missing 4+996"));
}

// The first record's header holds the NaN. Under the strict rule the walk ends there but still
// counts that record, hence 1 of 2; with default rules the same bytes are walked to the end.
TEST(CollisionDecoder, SignallingNaNInHeaderEndsTheWalkOnlyUnderTheReportRules) {
    RecordSpec r = barrierRecord();
    r.center.y = std::bit_cast<float>(0x7FA00000u);
    const std::string bytes = encodeRecords({r, barrierRecord()});
    EventLog strict;
    WalkRules rules;
    rules.headerSignallingNaNEndsWalk = true;
    const WalkResult stopped = walk(bytes, strict, rules);
    EXPECT_EQ(stopped.end, WalkEnd::HeaderInvalidFloat);
    EXPECT_EQ(stopped.records, 1);
    EventLog dump;
    const WalkResult all = walk(bytes, dump);
    EXPECT_EQ(all.end, WalkEnd::EndOfData);
    EXPECT_EQ(all.records, 2);
}

TEST(CollisionDecoder, SignallingNaNTest) {
    // Signalling means all exponent bits set, the top mantissa bit 0x00400000 clear and some lower
    // mantissa bit set. 0x7FA00000 has 0x00200000 set and 0xFF800001 just the lowest bit; infinity
    // fails because its mantissa is zero.
    EXPECT_TRUE(IsSignallingNaN(0x7FA00000u));
    EXPECT_TRUE(IsSignallingNaN(0xFF800001u));
    EXPECT_FALSE(IsSignallingNaN(0x7FC00000u));  // quiet
    EXPECT_FALSE(IsSignallingNaN(0x7F800000u));  // infinity
    EXPECT_FALSE(IsSignallingNaN(0x3F800000u));
}

// The decoder's test and the formatter's refusal must pick the same patterns:
// every pattern with all exponent bits, and the largest finite ones.
TEST(CollisionDecoder, SignallingNaNTestAgreesWithTheFloatText) {
    char text[kFloatTextMax];
    std::uint32_t disagreements = 0;
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
        for (std::uint32_t low = 0x7F000000u; low <= 0x7FFFFFFFu; ++low) {
            const std::uint32_t bits = sign | low;
            // Adds 1 when the two sides differ. Over both signs this looks at 33554432 patterns,
            // and a single count keeps a broken range from printing a failure for each one.
            disagreements += IsSignallingNaN(bits) != (FormatFloatBits(text, bits, '.') == nullptr);
        }
    }
    EXPECT_EQ(disagreements, 0u);
}

// The 40000 vertices take 480000 bytes and are read from disk, so the section comes in pieces. The
// check in EventLog::elements catches a gap or overlap between them, and the total includes the
// three vertices of the barrier record that follows.
TEST(CollisionDecoder, LongSectionArrivesInJoinedSlicesWithKeepAlives) {
    RecordSpec r;
    r.name = "long";
    for (int i = 0; i < 40000; ++i) r.vertices.push_back({static_cast<float>(i), 0, 0});
    const std::string bytes = encodeRecords({r, barrierRecord()});
    testing::TempFolder folder;
    const std::string path = folder.file("long.col");
    testing::writeFile(path, bytes);
    FileReader file(path);
    EventLog log;
    DecodeRecords(file, log);
    EXPECT_EQ(log.totals[SectionNumber(Section::Vertices)], 40000u + 3u);
    EXPECT_GE(log.keepAlives, 2);
    EXPECT_EQ(log.events.back(), "end 2 outcome 0 @" + std::to_string(bytes.size()));
}

TEST(CollisionDecoder, FileAndMemoryReadersGiveTheSameWalk) {
    std::ostringstream generated;
    bench::WriteSyntheticCollisionFile(generated, 3'000'000, 7);
    const std::string bytes = generated.str();
    testing::TempFolder folder;
    const std::string path = folder.file("generated.col");
    testing::writeFile(path, bytes);
    FileReader fromFile(path);
    EventLog a;
    const WalkResult ra = DecodeRecords(fromFile, a);
    EventLog b;
    const WalkResult rb = walk(bytes, b);
    // The event lists can be equal only because EventLog joins slices; the two readers may cut a
    // long section at different places.
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(ra.records, rb.records);
    EXPECT_GT(ra.records, 10);
}

// The report and the decoder must agree on every record: where it lies, its
// name and, through the object index, where each section's lines begin.
class AgreeingConsumer final : public RecordConsumer {
public:
    struct Record {
        std::uint64_t offset;
        std::string name;
        std::array<std::uint32_t, kSectionCount> counts;
    };
    std::vector<Record> records;
    // Starts the entry with zero counts. sectionStart writes to the last entry, so it depends on
    // this call coming first, and a section that is not reached keeps 0.
    void recordStart(const RecordStart& r) override {
        records.push_back({r.offset, std::string(r.header.nameText()), {}});
    }
    void sectionStart(Section s, std::uint32_t count, std::uint64_t) override {
        records.back().counts[SectionNumber(s)] = count;
    }
};

// Loads the file into a session and decodes it again on its own, then compares the two record by
// record. A failed ASSERT leaves only this helper, so the caller goes on with its next file.
void expectLoaderAgreesWithDecoder(const std::string& path) {
    SCOPED_TRACE(path);
    Session session;
    testing::TestLoadHost host;
    const LoadResult loaded = LoadCollisionFile(session, path, host);
    FileReader file(path);
    AgreeingConsumer decoded;
    const WalkResult walked = DecodeRecords(file, decoded);
    ASSERT_EQ(loaded.records, walked.records);
    EXPECT_EQ(loaded.outcome == LoadOutcome::Complete, walked.end == WalkEnd::EndOfData);
    const auto& entries = session.objects.ObjectsInFileOrder;
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(entries.size(), decoded.records.size());
    const char* const labels[] = {"=> Sphere count: ", "=> Box count: ", "=> Vertex count: ", "=> Face count: "};
    const char* const prefixes[] = {"S 000: ", "B 000: ", "V 000: ", "F 000: "};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& record = decoded.records[i];
        EXPECT_EQ(entries[i].RecordOffset, record.offset);
        EXPECT_EQ(entries[i].Name.view(), record.name);
        for (const Section s : kSectionsInFileOrder) {
            const std::uint32_t count = record.counts[SectionNumber(s)];
            const std::int64_t first = entries[i].FirstElementLine(s);
            // Asks ElementsRun instead of comparing the count with 0, because a nonzero count can
            // run no element, as 0x80000000 does in HowAWalkEnds. Such a section has no first
            // line, which the index marks with -1.
            if (ElementsRun(count) == 0) {
                EXPECT_EQ(first, -1);
                continue;
            }
            // The line before the first element is read next, so first must be at least 1; a
            // negative number cast to size_t would become a huge line number.
            ASSERT_GT(first, 0);
            const auto line = [&](std::int64_t n) { return std::string(session.report.lineText(static_cast<std::size_t>(n))); };
            EXPECT_EQ(line(first - 1), labels[SectionNumber(s)] + std::to_string(count));
            // rfind with position 0 looks only at the start of the line, so this is a starts-with
            // test. The 000 in the prefix ties the line to the section's first element.
            EXPECT_EQ(line(first).rfind(prefixes[SectionNumber(s)], 0), 0u) << line(first);
        }
    }
}

TEST(CollisionDecoder, LoaderAgreesWithDecoderOnExamplesAndGeneratedFiles) {
    expectLoaderAgreesWithDecoder(BRANTEL_EXAMPLES_DIR "/barrier.col");
    expectLoaderAgreesWithDecoder(BRANTEL_EXAMPLES_DIR "/harbour.col");
    testing::TempFolder folder;
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        std::ostringstream generated;
        bench::WriteSyntheticCollisionFile(generated, 2'000'000, seed);
        const std::string path = folder.file("generated" + std::to_string(seed) + ".col");
        testing::writeFile(path, generated.str());
        expectLoaderAgreesWithDecoder(path);
    }
}

// One reader serves all three calls, so each must go to its offset whatever the call before it
// left behind. The index 2 is passed in by the caller and comes back in the start event. Offset 4
// lies inside the first header, where no tag begins, and 1000 is past the 384 bytes of the file.
TEST(CollisionDecoder, OneRecordByOffset) {
    RecordSpec second = barrierRecord();
    second.name = "second";
    const std::string bytes = encodeRecords({barrierRecord(), second});
    FileReader file(bytesOf(bytes));
    EventLog log;
    const OneRecordResult found = DecodeRecordAt(file, 192, 2, log);
    EXPECT_EQ(found.end, WalkEnd::EndOfData);
    EXPECT_EQ(found.outcome, RecordOutcome::Complete);
    EXPECT_EQ(log.events.front(), "start 2 @192 second");
    EventLog miss;
    EXPECT_EQ(DecodeRecordAt(file, 4, 1, miss).end, WalkEnd::BadTag);
    EventLog past;
    EXPECT_EQ(DecodeRecordAt(file, 1000, 1, past).end, WalkEnd::ShortHeader);
}

TEST(CollisionDecoder, StopRequestEndsAfterTheRecord) {
    EventLog log;
    // The first poll answers false and the second true, so a result of two records shows that the
    // decoder polls once per record here and finishes the current one before it stops.
    log.stopAfter = 1;
    const WalkResult result = walk(encodeRecords({barrierRecord(), barrierRecord(), barrierRecord()}), log);
    EXPECT_EQ(result.end, WalkEnd::Stopped);
    EXPECT_EQ(result.records, 2);
}

}  // namespace
}  // namespace brantel
