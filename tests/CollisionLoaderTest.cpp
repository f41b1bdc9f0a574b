#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "report/CollisionLoader.h"
#include "support/CollisionFileBuilder.h"
#include "support/TempFolder.h"
#include "support/TestLoadHost.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::RecordSpec;
using testing::TempFolder;
using testing::TestLoadHost;
using testing::Vec3;
using ::testing::ElementsAre;

// Copies the lines into strings, so a test can index and search them without holding on to the
// report. The line break that closes the last line adds no empty entry, which is why back() gives
// the last printed line.
std::vector<std::string> linesOf(const ReportText& text) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < text.LineCount(); ++i) lines.emplace_back(text.lineText(i));
    return lines;
}

// Loads bytes written to a fresh file named `name`.
class LoaderTest : public ::testing::Test {
protected:
    // The session is not reset here. Tests that call this in a loop count on the loader to empty
    // the report and lists itself; otherwise their fixed line numbers would shift from the second
    // pass on.
    LoadResult load(const std::string& bytes, const std::string& name = "barrier.col") {
        path = folder.file(name);
        // Inside brantel, the plain name testing means brantel::testing, where the helpers live.
        // GoogleTest's own names therefore need the leading colons, as in ::testing::Test.
        testing::writeFile(path, bytes);
        return LoadCollisionFile(session, path, host);
    }
    std::vector<std::string> lines() const { return linesOf(session.report); }
    std::string whole() const { return std::string(session.report.WholeText()); }

    TempFolder folder;
    Session session;
    TestLoadHost host;
    std::string path;
};

std::vector<std::string> barrierBodyEnglish() {
    return {"",
            "---------------",
            "",
            "1. COLL (184 + 8 Byte)",
            "Name: barrier",
            "ID: 2A 01 00 00 ",
            "",
            "Radius :  5.500000",
            "Center :  0.000000;  0.000000;  1.250000",
            "Minimum: -4.000000; -1.000000;  0.000000",
            "Maximum:  4.000000;  1.000000;  2.500000",
            "",
            "=> Sphere count: 1",
            "S 000:  1.000000 |  2.000000;  0.000000;  1.000000  |  [3]",
            "",
            "=> Box count: 1",
            "B 000: -4.000000; -1.000000;  0.000000  |   4.000000;  1.000000;  2.500000  |  [3]",
            "",
            "=> Vertex count: 3",
            "V 000:  0.000000;  0.000000;  0.000000",
            "V 001:  1.000000;  0.000000;  0.000000",
            "V 002:  0.000000;  1.000000;  0.000000",
            "",
            "=> Face count: 1",
            "F 000: 0; 1; 2  |  [12]"};
}

TEST_F(LoaderTest, WorkedExampleInEnglish) {
    const std::string bytes = encodeRecords({barrierRecord()});
    // Fixes the size that other expectations build on: the 184 in the record's size field plus the
    // 8 bytes printed beside it make 192, and the test that cuts off 4 bytes expects 188.
    ASSERT_EQ(bytes.size(), 192u);
    const LoadResult result = load(bytes);
    EXPECT_EQ(result.outcome, LoadOutcome::Complete);
    std::vector<std::string> expected = {path, "192 Byte", "1 collision object(s)"};
    for (auto& l : barrierBodyEnglish()) expected.push_back(l);
    EXPECT_EQ(lines(), expected);
    // 3 opening lines and 25 body lines; the final line break does not count as a line of its own.
    EXPECT_EQ(session.report.LineCount(), 28u);
    EXPECT_TRUE(session.report.WholeText().ends_with("[12]\r\n"));
    EXPECT_EQ(session.report.SelectionStart(), 0u);
    EXPECT_FALSE(session.report.InBatch());
    EXPECT_EQ(host.progressMax, 192u);
    EXPECT_EQ(host.progress, 192u);
    EXPECT_GE(host.pumps, 2);
    ASSERT_EQ(session.objects.ObjectsByName.size(), 1u);
    EXPECT_EQ(session.objects.ObjectsByName[0].Name.view(), "barrier");
    // NameLine is a zero-based line number in the report, counted with the three opening lines: 3
    // + 4 = 7. Both lists must carry the same number for the object.
    EXPECT_EQ(session.objects.ObjectsByName[0].NameLine, 7);
    ASSERT_EQ(session.objects.ObjectsInFileOrder.size(), 1u);
    EXPECT_EQ(session.objects.ObjectsInFileOrder[0].NameLine, 7);
}

// Only the words and the decimal separator change. The semicolons between numbers stay, so a
// decimal comma cannot be confused with them.
TEST_F(LoaderTest, WorkedExampleInGermanWithCommaSeparator) {
    host.language = 0;
    host.separator = ',';
    load(encodeRecords({barrierRecord()}));
    const auto l = lines();
    EXPECT_EQ(l[2], "1 Kollisionsobjekt(e)");
    EXPECT_EQ(l[10], "Radius :  5,500000");
    EXPECT_EQ(l[11], "Zentrum:  0,000000;  0,000000;  1,250000");
    EXPECT_EQ(l[15], "=> Kugel-Anzahl: 1");
    EXPECT_EQ(l[18], "=> Quader-Anzahl: 1");
    EXPECT_EQ(l[21], "=> Vertex-Anzahl: 3");
    // The literal is split because a hex escape takes in as many hex digits as follow, and the c
    // of "chen" is one. The report holds the single byte E4 for the umlaut, not a UTF-8 pair.
    EXPECT_EQ(l[26], "=> Fl\xE4" "chen-Anzahl: 1");
}

TEST_F(LoaderTest, SurfaceSummaryEndsACompleteLoadWhenAllFourOptionsAreOn) {
    host.options.surfaceSummary = true;
    load(encodeRecords({barrierRecord()}));
    const auto l = lines();
    // The 28 lines of the plain report plus two empty lines, the heading and the list of values.
    ASSERT_EQ(l.size(), 32u);
    // The sphere and the box both have surface 3 and the face has 12, so 3 appears once. The file
    // name is followed by two spaces, and each value brings one more in front of it, hence three
    // spaces before the 3.
    EXPECT_THAT(std::vector<std::string>(l.end() - 4, l.end()),
                ElementsAre("", "", "=> Surface Variation:", "barrier.col   3 12"));
}

TEST_F(LoaderTest, SurfaceSummaryListsDistinctValuesInUnsignedOrder) {
    host.options.surfaceSummary = true;
    RecordSpec r;
    r.name = "s";
    // The values 7, 4294967295, 0, 7 and 2147483648 span spheres, boxes and faces. Duplicates must
    // merge across sections, and a signed comparison would put the two largest ones in front of 0.
    r.spheres = {{1, {}, 7}, {1, {}, 4294967295u}};
    r.boxes = {{{}, {}, 0}};
    r.faces = {{0, 0, 0, 7}, {0, 0, 0, 2147483648u}};
    load(encodeRecords({r}), "values.col");
    EXPECT_EQ(lines().back(), "values.col   0 7 2147483648 4294967295");
}

TEST_F(LoaderTest, NoSummaryWhenAnySectionIsOff) {
    host.options.surfaceSummary = true;
    host.options.showBoxes = false;
    load(encodeRecords({barrierRecord()}));
    EXPECT_EQ(lines().back(), "F 000: 0; 1; 2  |  [12]");
}

TEST_F(LoaderTest, EmptyFile) {
    host.options.surfaceSummary = true;
    // A leftover from an earlier load, to show that the lists are emptied even when the file
    // yields no object to put in them.
    session.objects.AddObjectEntry("stale", 7);
    const LoadResult result = load("", "empty.col");
    EXPECT_EQ(result.outcome, LoadOutcome::Complete);
    // A file of zero bytes is a complete load with no records, not a bad record. With no values to
    // list, the summary line is just the name and its two spaces.
    EXPECT_EQ(whole(), path + "\r\n0 Byte\r\n0 collision object(s)\r\n\r\n\r\n=> Surface Variation:\r\nempty.col  \r\n");
    EXPECT_TRUE(session.objects.ObjectsByName.empty());
    EXPECT_TRUE(session.objects.ObjectsInFileOrder.empty());
}

TEST_F(LoaderTest, FileThatCannotBeOpened) {
    session.objects.AddObjectEntry("stale", 7);
    session.search.SearchText = "old";
    // The second path is the folder itself: a directory must be refused in the same way as a name
    // that does not exist.
    for (const std::string& missing : {folder.file("gone.col"), folder.path()}) {
        const LoadResult result = LoadCollisionFile(session, missing, host);
        EXPECT_EQ(result.outcome, LoadOutcome::Failed);
        EXPECT_EQ(result.failure, "Cannot open file " + missing);
        EXPECT_EQ(whole(), missing + "\r\n-> PLEASE WAIT! <-\r\n0 collision object(s)");
        EXPECT_TRUE(session.objects.ObjectsByName.empty());
        EXPECT_TRUE(session.objects.ObjectsInFileOrder.empty());
        EXPECT_TRUE(session.search.SearchText.empty());
        EXPECT_FALSE(session.report.InBatch());
    }
}

TEST_F(LoaderTest, TrailingBytesTooShortForAHeaderStopTheLoad) {
    // Turned on to show that a load stopped at a bad record prints no summary: the report must end
    // with the error line.
    host.options.surfaceSummary = true;
    RecordSpec a = barrierRecord(), b = barrierRecord(), c = barrierRecord();
    a.name = "zeta";
    b.name = "alpha";
    c.name = "mid";
    const LoadResult result = load(encodeRecords({a, b, c}) + std::string(10, 'x'));
    EXPECT_EQ(result.outcome, LoadOutcome::StoppedAtBadRecord);
    EXPECT_EQ(result.records, 3);
    const auto l = lines();
    EXPECT_EQ(l[2], "3 collision object(s)");
    EXPECT_THAT(std::vector<std::string>(l.end() - 5, l.end()),
                ElementsAre("F 000: 0; 1; 2  |  [12]", "", "---------------", "",
                            "[ERROR while reading collision data]"));
    // The lists still describe this report: file order and sorted by name.
    ASSERT_EQ(session.objects.ObjectsInFileOrder.size(), 3u);
    EXPECT_EQ(session.objects.ObjectsInFileOrder[0].Name.view(), "zeta");
    EXPECT_EQ(session.objects.ObjectsByName[0].Name.view(), "alpha");
    EXPECT_EQ(session.objects.ObjectsByName[2].Name.view(), "zeta");
}

TEST_F(LoaderTest, RecordWithoutTheTagStopsTheLoad) {
    // The tag must match in all four bytes, in upper case and from the first byte on. The first
    // string needs its explicit length, since otherwise it would end before the NUL and be three
    // bytes long.
    for (const std::string& tag : {std::string("COL\0", 4), std::string("coll"), std::string("XCOL")}) {
        RecordSpec bad = barrierRecord();
        bad.tag = tag;
        const LoadResult result = load(encodeRecords({barrierRecord(), bad}));
        EXPECT_EQ(result.outcome, LoadOutcome::StoppedAtBadRecord);
        EXPECT_EQ(lines()[2], "1 collision object(s)");
        EXPECT_TRUE(whole().ends_with("[12]\r\n\r\n---------------\r\n\r\n[No collision data found!]\r\n"));
    }
}

TEST_F(LoaderTest, LastFaceCutShortGivesItsErrorLineAndTheLoadCompletes) {
    std::string bytes = encodeRecords({barrierRecord()});
    // Takes away the end of the last face, its surface value. The three indexes are still in the
    // file, yet the face is not printed in part: one error line replaces it.
    bytes.resize(bytes.size() - 4);
    host.options.surfaceSummary = true;
    const LoadResult result = load(bytes);
    EXPECT_EQ(result.outcome, LoadOutcome::Complete);
    const auto l = lines();
    // Fifth from the end, because the two empty lines, the heading and the value line of the
    // summary follow it.
    EXPECT_EQ(l[l.size() - 5], "[ERROR while reading face data]");
    EXPECT_EQ(l.back(), "barrier.col   3");  // the failed face adds no surface value
    EXPECT_EQ(host.progress, 188u);
}

TEST_F(LoaderTest, MissingElementsGetOneErrorLineEach) {
    RecordSpec r;
    r.name = "short";
    r.faces = {{1, 2, 3, 4}};
    // The header announces 12000 faces but only one is stored. The loader goes by the announced
    // count, so one face line and 11999 error lines make up the last 12000 lines of the report.
    r.faceCount = 12000;
    load(encodeRecords({r}));
    const auto l = lines();
    const auto first = std::find(l.begin(), l.end(), "F 000: 1; 2; 3  |  [4]");
    ASSERT_NE(first, l.end());
    EXPECT_EQ(std::count(first + 1, l.end(), "[ERROR while reading face data]"), 11999);
    EXPECT_EQ(l.end() - first, 12000);
}

TEST_F(LoaderTest, HugeCountWithNothingBehindItIsBounded) {
    RecordSpec r;
    r.name = "huge";
    // The largest count that still fits a signed 32-bit integer, with no face data at all. Without
    // the limit of kMaxMissingElementLines the report would gain over two thousand million error
    // lines.
    r.faceCount = 2147483647u;
    const LoadResult result = load(encodeRecords({r}));
    EXPECT_EQ(result.outcome, LoadOutcome::Complete);
    const auto l = lines();
    EXPECT_EQ(std::count(l.begin(), l.end(), "[ERROR while reading face data]"),
              static_cast<long>(kMaxMissingElementLines));
    // The error lines fill the report to its end, so the count line stands directly before them.
    // It shows the number from the file, not the limited one.
    EXPECT_EQ(l[l.size() - kMaxMissingElementLines - 1], "=> Face count: 2147483647");
}

TEST_F(LoaderTest, CountsOf2To31AndMoreRunNoElements) {
    // These are the values that would be negative as signed 32-bit integers. The count line prints
    // them unsigned, but no element is read and no error line appears, so the following counts are
    // still read from the right place and the load completes.
    for (const std::uint32_t count : {0x80000000u, 4294967295u}) {
        RecordSpec r;
        r.name = "big";
        r.sphereCount = count;
        const LoadResult result = load(encodeRecords({r}));
        EXPECT_EQ(result.outcome, LoadOutcome::Complete) << count;
        const auto l = lines();
        EXPECT_NE(std::find(l.begin(), l.end(), "=> Sphere count: " + std::to_string(count)), l.end());
        EXPECT_EQ(l.back(), "=> Face count: 0");
    }
}

TEST_F(LoaderTest, SkippingAHugeSectionUsesTheFullProduct) {
    host.options.showSpheres = false;
    RecordSpec r = barrierRecord();
    r.spheres.clear();
    // The product needs 64 bits. Cut to 32 bits, 20 * 4294967295 would become -20 when read as
    // signed, and the loader would step back into the header instead of far past the end.
    r.sphereCount = 4294967295u;  // 85899345900 bytes forward: far past the end
    const LoadResult result = load(encodeRecords({r}));
    EXPECT_EQ(result.outcome, LoadOutcome::Failed);
    EXPECT_EQ(result.failure, "Stream read error");
    const auto l = lines();
    // The object was entered before the read failed, so the count and the file-order list include
    // it although its record is incomplete.
    EXPECT_EQ(l[2], "1 collision object(s)");
    EXPECT_EQ(l.back(), "=> Sphere count: 4294967295");
    EXPECT_EQ(session.objects.ObjectsInFileOrder.size(), 1u);
}

TEST_F(LoaderTest, SectionOptionsLeaveOutElementsButKeepCounts) {
    // One option covers both vertices and faces. Their bytes must still be stepped over exactly,
    // or the second record's tag would not be found and the object count would stay at 1.
    host.options.showVertexFace = false;
    RecordSpec second = barrierRecord();
    second.name = "second";
    load(encodeRecords({barrierRecord(), second}));
    const auto l = lines();
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.starts_with("V ") || s.starts_with("F "); }), 0);
    EXPECT_EQ(std::count(l.begin(), l.end(), "=> Vertex count: 3"), 2);
    EXPECT_EQ(std::count(l.begin(), l.end(), "=> Face count: 1"), 2);
    EXPECT_EQ(l[2], "2 collision object(s)");
}

TEST_F(LoaderTest, NonZeroUnknownValueWarnsAndReadingGoesOn) {
    RecordSpec r = barrierRecord();
    r.unknownValue = -1;
    const LoadResult result = load(encodeRecords({r}));
    EXPECT_EQ(result.outcome, LoadOutcome::Complete);
    // The warning goes to the host, headed by the object's name, and not into the report. It is
    // printed as a signed number.
    EXPECT_THAT(host.warnings, ElementsAre("barrier\r\nUnknown value is not 0 but -1 !!!"));
    EXPECT_EQ(lines().back(), "F 000: 0; 1; 2  |  [12]");
}

TEST_F(LoaderTest, IndexTextGrowsPastThreeDigits) {
    RecordSpec r;
    r.name = "many";
    // 1001 spheres have the indexes 0 to 1000, which covers the step from three digits to four.
    // Three digits are the least width, not a limit.
    r.spheres.resize(1001, {2, {}, 1});
    load(encodeRecords({r}));
    const auto l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "S 999:  2.000000 |  0.000000;  0.000000;  0.000000  |  [1]"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "S 1000:  2.000000 |  0.000000;  0.000000;  0.000000  |  [1]"), l.end());
}

TEST_F(LoaderTest, NamesAndIds) {
    RecordSpec full = barrierRecord(), cut = barrierRecord(), crlf = barrierRecord(), zero = barrierRecord();
    // Twenty characters with no terminator after them; the name must come back whole and without
    // bytes of the next field.
    full.name = "ABCDEFGHIJKLMNOPQRST";
    // The length is given so that the bytes after the NUL reach the file. The loader must end the
    // name at the NUL and drop xyz.
    cut.name = std::string("ab\0xyz", 6);
    crlf.name = "two\r\nlines";
    zero.name = "";
    zero.id = {0, 0, 0, 0};
    load(encodeRecords({full, cut, crlf, zero}));
    const auto& entries = session.objects.ObjectsInFileOrder;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Name.view(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(entries[1].Name.view(), "ab");
    EXPECT_EQ(entries[2].Name.view(), "two\r\nlines");
    EXPECT_EQ(entries[3].Name.view(), "");
    const auto l = lines();
    // Each stored line number must point at the "Name: " line of its own record, with the COLL
    // line just above it. This also covers the record that comes after a name containing a line
    // break.
    for (const auto& e : entries) {
        EXPECT_TRUE(l[static_cast<std::size_t>(e.NameLine)].starts_with("Name: "));
        EXPECT_TRUE(l[static_cast<std::size_t>(e.NameLine) - 1].ends_with(" + 8 Byte)"));
    }
    EXPECT_EQ(l[static_cast<std::size_t>(entries[2].NameLine) + 1], "lines");
    // A record like this one takes 25 lines. The line break inside "two\r\nlines" adds one, and
    // the line numbers of later objects have to take it into account.
    EXPECT_EQ(entries[3].NameLine - entries[2].NameLine, 26);  // one line more than a record
    EXPECT_EQ(l[static_cast<std::size_t>(entries[3].NameLine) + 1], "ID: 00 00 00 00 ");
}

TEST_F(LoaderTest, SizeFieldIsShownButNotUsed) {
    RecordSpec a = barrierRecord(), b = barrierRecord();
    // A wrong size must not affect where the next record is looked for. The position follows from
    // the header and the element counts, so the second record is still found.
    a.size = 1;
    load(encodeRecords({a, b}));
    EXPECT_EQ(lines()[6], "1. COLL (1 + 8 Byte)");
    EXPECT_EQ(lines()[2], "2 collision object(s)");
}

TEST_F(LoaderTest, SignallingNanInAnElementIsThatElementsError) {
    host.options.surfaceSummary = true;
    RecordSpec r = barrierRecord();
    // The two patterns differ in the top mantissa bit: clear in 0x7FA00000, which makes it
    // signalling, and set in 0x7FC00000, which makes it quiet. The quiet one is printed as NAN;
    // the signalling one costs the sphere its line.
    const float sNaN = std::bit_cast<float>(0x7FA00000u);
    const float qNaN = std::bit_cast<float>(0x7FC00000u);
    r.spheres[0].center.y = sNaN;
    r.vertices[1].x = qNaN;
    const LoadResult result = load(encodeRecords({r}));
    EXPECT_EQ(result.outcome, LoadOutcome::Complete);
    const auto l = lines();
    EXPECT_EQ(l[16], "[ERROR while reading sphere data]");
    EXPECT_EQ(l[23], "V 001: NAN;  0.000000;  0.000000");
    EXPECT_EQ(l.back(), "barrier.col   3 12");  // the box still gave 3
}

TEST_F(LoaderTest, SignallingNanInTheHeaderFailsTheLoad) {
    RecordSpec r = barrierRecord();
    // A signalling NaN with the sign bit set. In the header it ends the whole load, whereas in an
    // element it costs only that element.
    r.center.z = std::bit_cast<float>(0xFF800001u);
    const LoadResult result = load(encodeRecords({r}));
    EXPECT_EQ(result.outcome, LoadOutcome::Failed);
    EXPECT_EQ(result.failure, "Invalid floating point operation");
    const auto l = lines();
    // x and y of the center are valid, yet nothing of the "Center" line appears: a line is added
    // whole or not at all.
    EXPECT_EQ(l.back(), "Radius :  5.500000");
    EXPECT_EQ(l[2], "1 collision object(s)");
}

// The header's lines up to the one with the float that cannot be printed.
TEST_F(LoaderTest, SignallingNanInTheHeaderEndsTheReportAtTheLineBefore) {
    const float sNaN = std::bit_cast<float>(0x7F800001u);
    const struct {
        float RecordSpec::*scalar;
        Vec3 RecordSpec::*vector;
        float Vec3::*component;
        std::ptrdiff_t linesKept;  // of the record, from "Name:" on
    } cases[] = {
        {&RecordSpec::radius, nullptr, nullptr, 3},
        {nullptr, &RecordSpec::center, &Vec3::x, 4},
        {nullptr, &RecordSpec::center, &Vec3::z, 4},
        {nullptr, &RecordSpec::minimum, &Vec3::y, 5},
        {nullptr, &RecordSpec::maximum, &Vec3::x, 6},
        {nullptr, &RecordSpec::maximum, &Vec3::z, 6},
    };
    const std::vector<std::string> body = barrierBodyEnglish();
    const std::ptrdiff_t nameAt = 4;  // in the body, which starts at line 3
    for (const auto& c : cases) {
        RecordSpec r = barrierRecord();
        // A case sets either scalar, or vector together with component; the null scalar selects
        // the second form.
        if (c.scalar) r.*c.scalar = sNaN;
        else (r.*c.vector).*c.component = sNaN;
        const LoadResult result = load(encodeRecords({r, barrierRecord()}));
        EXPECT_EQ(result.outcome, LoadOutcome::Failed);
        const auto l = lines();
        ASSERT_GE(l.size(), 3u);
        const std::vector<std::string> record(l.begin() + 3, l.end());
        // For the radius, 4 + 3 keeps the first seven body lines, up to the empty one after the
        // ID. Comparing the whole tail also shows that no error line is added and that the second,
        // intact record is not started.
        const std::vector<std::string> expected(body.begin(), body.begin() + nameAt + c.linesKept);
        EXPECT_EQ(record, expected) << c.linesKept;
    }
}

TEST_F(LoaderTest, ChangesMadeDuringTheLoadTakeEffectAtTheNextSection) {
    RecordSpec second = barrierRecord();
    second.name = "second";
    // The callback runs inside the load. The first record is already printed in English with its
    // sphere, so only the second one loses its sphere line and gets German words.
    host.onPump = [&](int pump) {
        if (pump == 2) {  // after the first record
            host.options.showSpheres = false;
            host.language = 0;
        }
    };
    load(encodeRecords({barrierRecord(), second}));
    const auto l = lines();
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.starts_with("S 000"); }), 1);
    // The object count is filled in at the end of the load, so it uses the language set by then,
    // although the first record is in English.
    EXPECT_EQ(l[2], "2 Kollisionsobjekt(e)");
    EXPECT_EQ(std::count(l.begin(), l.end(), "=> Kugel-Anzahl: 1"), 1);
}

TEST_F(LoaderTest, ClearingTheReportDuringTheLoad) {
    RecordSpec second = barrierRecord();
    second.name = "second";
    host.onPump = [&](int pump) {
        if (pump == 2) {
            session.report.ClearText();
            // Cleared along with the text, because the entries hold line numbers of the report
            // that has just been emptied.
            session.objects.clear();
        }
    };
    const LoadResult result = load(encodeRecords({barrierRecord(), second}));
    EXPECT_EQ(result.outcome, LoadOutcome::Complete);
    const auto l = lines();
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "---------------");
    EXPECT_EQ(l[2], "2 collision object(s)");  // whatever line 2 then is
    ASSERT_EQ(session.objects.ObjectsInFileOrder.size(), 1u);
    EXPECT_EQ(session.objects.ObjectsInFileOrder[0].Name.view(), "second");
}

TEST_F(LoaderTest, StopRequestEndsTheLoadAfterTheRecord) {
    // Set before the load starts, and still the first record is finished: the request is looked at
    // between records, so a stopped report does not end in the middle of one.
    host.stop = true;
    const LoadResult result = load(encodeRecords({barrierRecord(), barrierRecord()}));
    EXPECT_EQ(result.outcome, LoadOutcome::Stopped);
    EXPECT_EQ(result.records, 1);
    EXPECT_FALSE(session.report.InBatch());
}

TEST_F(LoaderTest, LoadingTwiceGivesTheSameReportAndLists) {
    RecordSpec b = barrierRecord();
    b.name = "Another";
    load(encodeRecords({barrierRecord(), b}));
    const std::string first = whole();
    const NameOrderList& byName = session.objects.ObjectsByName;
    // A copy, since byName refers to the live list, which the second load empties and fills again.
    // Comparing through the reference alone would compare the list with itself.
    const std::vector<ObjectEntry> names(byName.begin(), byName.end());
    LoadCollisionFile(session, path, host);
    EXPECT_EQ(whole(), first);
    ASSERT_EQ(session.objects.ObjectsByName.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(session.objects.ObjectsByName[i].Name.view(), names[i].Name.view());
        EXPECT_EQ(session.objects.ObjectsByName[i].NameLine, names[i].NameLine);
    }
}

TEST_F(LoaderTest, FilesOfMoreThan2GiBShowTheirFullSize) {
    path = folder.file("sparse.col");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The size is above 2147483647, so a signed 32-bit size would turn negative. The extended file
    // reads as zero bytes, which are no valid tag, so the load stops at the first record and does
    // not read through the 3 GB.
    ASSERT_EQ(::ftruncate(fd, 3000000000), 0);  // sparse: no disk used
    ::close(fd);
    const LoadResult result = LoadCollisionFile(session, path, host);
    EXPECT_EQ(result.outcome, LoadOutcome::StoppedAtBadRecord);
    EXPECT_EQ(lines()[1], "3000000000 Byte");
    EXPECT_EQ(host.progressMax, 3000000000u);
}

}  // namespace
}  // namespace brantel
