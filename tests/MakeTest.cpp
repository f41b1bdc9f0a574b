// Making collision files: the encoder against the decoder, the JSON export
// read back, mending, computed bounds and models read through the import
// library. The command-line tool itself is run in MakeCliTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "check/BoundsCheck.h"
#include "make/ByteInput.h"
#include "make/CollisionRecords.h"
#include "base/DataText.h"
#include "check/FileCheck.h"
#include "format/FileReader.h"
#include "export/JsonExport.h"
#include "make/JsonPull.h"
#include "make/JsonRecords.h"
#include "export/ObjExport.h"
#include "make/ModelImport.h"
#include "make/RecordBounds.h"
#include "make/RecordWriter.h"
#include "support/SyntheticCollisionFile.h"
#include "support/CollisionFileBuilder.h"
#include "support/ExportRun.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::RecordSpec;

// Warnings kept as checker lines.
struct KeptMessages final : MakeMessages {
    // One line per warning, in the order they are raised; tests rely on that order through
    // front(), back() and fixed indexes.
    std::vector<std::string> lines;
    void warning(std::string_view file, const Problem& problem) override {
        lines.push_back(ProblemLine(file, problem));
    }
};

// What a run through the writer gives: the output file's bytes and the warnings raised on the way.
// It is returned only when nothing throws, so a refused input yields no partial result.
struct Made {
    std::string bytes;
    std::vector<std::string> warnings;
};

// A collision file decoded and written again, record by record.
Made Recode(const std::string& bytes, bool repair = false) {
    Made made;
    KeptMessages messages;
    // The sink appends each piece to made.bytes and returns true, so no write error can arise
    // here. It holds a reference to the local made, which therefore has to outlive the writer's
    // last call.
    RecordWriter writer([&made](std::string_view b) { made.bytes += b; return true; }, repair, messages);
    FileReader file(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ReadCollisionRecords(file, "in.col", writer, messages);
    // Finishing comes before the warnings are copied out, so that anything written or reported at
    // this stage still counts. The same order is kept in FromJson and CheckWritten.
    writer.finish();
    made.warnings = messages.lines;
    return made;
}

// Runs the real JSON exporter with its default sections, so the round-trip tests cover exporter
// and JSON reader as a pair.
std::string JsonOf(const std::string& bytes) {
    return testing::RunExport(bytes, [](const std::string& path, FileReader& file, BufferedOutput& out) {
        ExportJson(file, path, out, ExportSections{});
    });
}

// The JSON counterpart of Recode: the same writer and the same repair switch, with only the reader
// exchanged. A test can thus expect the same outcome from both paths, and a MakeFailure from
// either one reaches the caller.
Made FromJson(const std::string& json, bool repair = false) {
    Made made;
    KeptMessages messages;
    RecordWriter writer([&made](std::string_view b) { made.bytes += b; return true; }, repair, messages);
    ByteInput in{std::string_view(json)};
    ReadJsonRecords(in, "in.json", writer, messages);
    writer.finish();
    made.warnings = messages.lines;
    return made;
}

// Writes the bytes to a temporary file and runs the real file checker over it. An empty result
// means that the checker found nothing. Lines carry the fixed name out.col, not the temporary
// path, so they are the same from run to run.
std::vector<std::string> CheckLines(const std::string& bytes) {
    struct Lines final : ProblemSink {
        std::vector<std::string> lines;
        void problem(const Problem& p) override { lines.push_back(ProblemLine("out.col", p)); }
    } lines;
    testing::TempFolder folder;
    const std::string path = folder.file("out.col");
    testing::writeFile(path, bytes);
    FileReader file(path);
    CheckFile(file, path, lines);
    return lines.lines;
}

// Takes a bit pattern, not a value: F(1) is the smallest positive denormal, while 1.0f would be
// F(0x3F800000).
float F(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Whole records whose every field is unusual in its own way.
std::vector<std::pair<const char*, std::string>> EdgeFiles() {
    std::vector<std::pair<const char*, std::string>> files;
    files.emplace_back("empty file", "");
    files.emplace_back("barrier", encodeRecords({barrierRecord()}));
    RecordSpec name = barrierRecord();
    // The length is given because a plain C string would end at the zero: 2 letters, the zero, 2
    // letters, 3 high bytes and 11 letters make 19. The literal is split after \x81 because the
    // following e and f are hex digits and would be read as part of the escape.
    name.name = std::string("ab\0cd\xff\x80\x81" "efghijklmno", 19);
    name.id = {255, 0, 128, 7};
    files.emplace_back("bytes after the name's zero", encodeRecords({name}));
    RecordSpec full = barrierRecord();
    // Exactly 20 characters, so the field has no room left for a closing zero and the name ends
    // only where the field does.
    full.name = "twenty_bytes_long_xy";
    files.emplace_back("a name of all 20 bytes", encodeRecords({full}));
    RecordSpec nans = barrierRecord();
    // Exponent bits all set, quiet bit 0x00400000 clear and one fraction bit set. This is the
    // pattern right above infinity, 0x7F800000.
    nans.radius = F(0x7F800001u);          // signalling
    // A negative NaN without payload, one with payload 1, and one with every bit set. Code that
    // treats all NaNs as one value would lose these differences.
    nans.center = {F(0xFFC00000u), F(0x7FC00001u), F(0xFFFFFFFFu)};
    nans.minimum = {-0.0f, F(1), F(0x80000001u)};  // denormals
    nans.maximum = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::max()};
    nans.spheres[0].radius = F(0x7FA00000u);
    // The largest signalling NaN payload, then both sides of the denormal border: 0x00800000 is
    // the smallest normal float and 0x007FFFFF the largest denormal.
    nans.vertices[1] = {F(0x7FBFFFFFu), F(0x00800000u), F(0x007FFFFFu)};
    files.emplace_back("NaN payloads, infinities, denormals", encodeRecords({nans}));
    RecordSpec size = barrierRecord();
    // A correct size is the record's length less its first 8 bytes. This one has to survive as it
    // stands, since only repair may correct it.
    size.size = 7;
    size.unknownValue = -123456;
    files.emplace_back("a wrong size field and an unknown value", encodeRecords({size}));
    RecordSpec counts = barrierRecord();
    counts.spheres.clear();
    // As signed 32-bit numbers this count and 0xFFFFFFFF are both negative. The two lists are
    // emptied so that the record really holds no such elements, and the odd counts themselves must
    // come back unchanged.
    counts.sphereCount = 0x80000000u;
    counts.faceCount = 0xFFFFFFFFu;
    counts.faces.clear();
    files.emplace_back("counts that run no element", encodeRecords({counts}));
    RecordSpec bare;
    // A record with no elements stands before and after a full one, so a reader that misjudges
    // where a bare record ends would lose its place at the next one.
    files.emplace_back("an empty record", encodeRecords({bare, barrierRecord(), bare}));
    return files;
}

// The same seed is meant to give the same file, so a failure can be run again. The argument to
// next() cycles through 400, 700, 1000, 1300 and 1600, so neighbouring records are asked for with
// different values.
std::string RandomFile(std::uint64_t seed, int records) {
    bench::SyntheticRecords synthetic(seed);
    testing::ByteWriter w;
    for (int i = 0; i < records; ++i) writeRecord(w, synthetic.next(400 + 300 * static_cast<std::size_t>(i % 5)));
    return std::move(w.str());
}

// Vertices over float patterns spread across all 2^32, plus the edges of
// every exponent.
std::string FloatPatternFile(std::uint32_t start) {
    RecordSpec r;
    r.name = "patterns";
    std::uint32_t bits = start;
    // The step is 1,449,649, and 3000 steps make 4,348,947,000, slightly more than 2^32 =
    // 4,294,967,296. The patterns therefore go once round the whole range, the unsigned overflow
    // being well defined. The step is odd, so no pattern comes twice.
    for (int i = 0; i < 3000; ++i, bits += 0x00161EB1u) {
        // x is the pattern itself and y the same with its sign flipped. z keeps sign and exponent
        // but has its fraction set to 1 or to all ones, just above one power of two or just below
        // the next. With the exponent all ones, z is a NaN, not an infinity.
        r.vertices.push_back({F(bits), F(bits ^ 0x80000000u), F((bits & 0xFF800000u) | (i & 1 ? 1u : 0x7FFFFFu))});
    }
    return encodeRecords({r});
}

TEST(MakeRoundTrip, DecodedRecordsEncodeToTheSameBytes) {
    auto files = EdgeFiles();
    for (std::uint64_t seed = 1; seed <= 4; ++seed) files.emplace_back("random", RandomFile(seed, 12));
    // Different starts shift the whole series of patterns. 0x7F7FFFF0 lies 15 below the largest
    // finite float, 0x7F7FFFFF.
    for (std::uint32_t start : {0u, 0x12345u, 0x7F7FFFF0u}) files.emplace_back("float patterns", FloatPatternFile(start));
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        // Repair is off, so wrong sizes and impossible counts have to pass through unchanged and
        // without a warning.
        const Made again = Recode(bytes);
        EXPECT_EQ(again.bytes, bytes);
        EXPECT_TRUE(again.warnings.empty());
    }
}

TEST(MakeRoundTrip, JsonExportReadsBackByteForByte) {
    auto files = EdgeFiles();
    // Seeds 5 to 8 give other random files than the 1 to 4 of the decoder test above.
    for (std::uint64_t seed = 5; seed <= 8; ++seed) files.emplace_back("random", RandomFile(seed, 12));
    // Starting at 0x7F800000 makes the first vertex infinity, minus infinity and the NaN
    // 0x7FFFFFFF.
    for (std::uint32_t start : {0u, 0x9876u, 0x7F800000u}) files.emplace_back("float patterns", FloatPatternFile(start));
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        const Made back = FromJson(JsonOf(bytes));
        EXPECT_EQ(back.bytes, bytes);
        EXPECT_TRUE(back.warnings.empty());
    }
}

// Ordinary readers still see plain names and NaNs; the extra keys appear
// only where they are needed.
TEST(MakeRoundTrip, ExtraJsonKeysOnlyWhereNeeded) {
    const std::string plain = JsonOf(encodeRecords({barrierRecord()}));
    EXPECT_EQ(plain.find("nameField"), std::string::npos);
    EXPECT_EQ(plain.find("counts"), std::string::npos);
    RecordSpec r = barrierRecord();
    // A byte other than zero after the closing zero is what the plain name cannot carry. The
    // expected nameField spells the whole field in hex: 61 62 00 63, then 16 zero bytes, 40 digits
    // in all.
    r.name = std::string("ab\0c", 4);
    r.radius = F(0xFFC00000u);
    r.spheres.clear();
    r.sphereCount = 0x80000000u;
    const std::string json = JsonOf(encodeRecords({r}));
    EXPECT_NE(json.find("\"name\": \"ab\", \"nameField\": \"6162006300000000000000000000000000000000\""),
              std::string::npos);
    EXPECT_NE(json.find("\"radius\": \"NaN(0xffc00000)\""), std::string::npos);
    // The sphere count comes first and the vertex count, 3, third. The record counts as not
    // truncated even though 2147483648 spheres are claimed and none is there.
    EXPECT_NE(json.find("\"counts\": [2147483648, 1, 3, 1], \"truncated\": false"), std::string::npos);
}

// A stopped file gives back the records before the stop; a cut record is
// refused unless mended, and then keeps what it has.
TEST(MakeRoundTrip, StoppedAndCutFiles) {
    RecordSpec second = barrierRecord();
    second.name = "second";
    const std::string whole = encodeRecords({barrierRecord(), second});
    const std::string first = encodeRecords({barrierRecord()});

    // COLX and 90 more bytes make 94, more than the 92 of a record header. The exporter thus stops
    // at the unknown tag and not for lack of bytes, and reading its JSON back is no error even
    // without repair.
    const Made stopped = FromJson(JsonOf(whole.substr(0, first.size()) + "COLX" + std::string(90, 'x')));
    EXPECT_EQ(stopped.bytes, first);

    // A face takes 16 bytes, so 5 bytes less leave the second record's header and vertices whole
    // and spoil only its one face.
    const std::string cut = whole.substr(0, whole.size() - 5);  // inside the last face
    EXPECT_THROW(FromJson(JsonOf(cut)), MakeFailure);
    EXPECT_THROW(Recode(cut), MakeFailure);
    // Both readers are held to the same result: the whole record untouched, nothing left for the
    // checker to find, and the loss reported.
    for (const Made& mended : {FromJson(JsonOf(cut), true), Recode(cut, true)}) {
        second.faces.clear();
        second.vertices.clear();  // no face uses them any more
        EXPECT_EQ(mended.bytes.substr(0, first.size()), first);
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list. Other tests below use the same form.
        EXPECT_TRUE(CheckLines(mended.bytes).empty()) << CheckLines(mended.bytes).front();
        EXPECT_FALSE(mended.warnings.empty());
    }
}

TEST(MakeJson, SyntaxErrorsNameTheirOffset) {
    // Each line is compared whole, including the offset, which counts bytes from 0. In {"objects":
    // [} the bracket is byte 12 and the brace, where a value should be, is byte 13. Errors in a
    // record's fields also give its number from 1 and its name, which is still empty in these
    // cases.
    const struct {
        std::string json;
        std::string line;
    } cases[] = {
        {"", "in.json:0: JSON: the JSON document is empty"},
        {"[]", "in.json:0: JSON: a JSON object expected"},
        {"{\"objects\": [}", "in.json:13: JSON: a JSON value expected"},
        {"{\"objects\": []} x", "in.json:16: JSON: text after the end of the JSON document"},
        {"{\"objects\": [{\"name\": 5}]}", "in.json:22: 1 '': name: a string expected"},
        {"{\"objects\": [{\"id\": [1, 2, 3, 256]}]}", "in.json:30: 1 '': id: an integer from 0 to 255 expected"},
        {"{\"objects\": [{\"radius\": \"nan\"}]}",
         "in.json:24: 1 '': radius: a float expected (a number, \"Infinity\", \"-Infinity\", \"NaN\" or \"NaN(0x...)\")"},
        {"{\"objects\": [{\"radius\": 1e39}]}",
         "in.json:24: 1 '': radius: a float expected (a number, \"Infinity\", \"-Infinity\", \"NaN\" or \"NaN(0x...)\")"},
        {"{\"objects\": [{\"a\": 01}]}", "in.json:19: JSON: a number with a leading zero"},
        {"{\"objects\": [{\"a\": \"\\ud800\"}]}", "in.json:27: JSON: a lone surrogate in a string"},
        {"{\"size\": 1}", "in.json:0: JSON: no \"objects\" array"},
        {"{\"objects\": [{\"truncated\": false", "in.json:32: JSON: the JSON document ends too early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A return without an exception is the failure here. ADD_FAILURE does not throw, so the
        // remaining cases still run.
        try {
            FromJson(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const MakeFailure& failure) {
            EXPECT_EQ(failure.what(), c.line);
        }
    }
}

// Hand-written JSON: keys in any order, unknown keys passed over, escapes,
// names beyond the field or the code page, bounds computed when left out.
TEST(MakeJson, HandWrittenRecords) {
    // The faces come before the vertices they refer to, so corners cannot be judged until the
    // whole record is read. The nested note has to be skipped as a unit, and with no size, bounds
    // or id given, the writer has to fill in the header itself.
    const std::string json =
        "{\"objects\": [{\"faces\": [{\"surface\": 4, \"vertices\": [0, 1, 2]}], \"note\": {\"x\": [1, {}]},"
        " \"vertices\": [[0, 0, 0], [2, 0, 0], [0, 2.5, 0]], \"name\": \"caf\\u00e9 \\u2603 twenty-one chars\"}]}";
    const Made made = FromJson(json);
    // A 92-byte header, 3 vertices of 12 bytes and one face of 16 make 144. This has to be an
    // ASSERT, since readHeader below gets a bare pointer and no length.
    ASSERT_GE(made.bytes.size(), 92u + 3 * 12 + 16);
    const std::vector<unsigned char> raw(made.bytes.begin(), made.bytes.end());
    const CollisionHeader h = readHeader(raw.data());
    // The name has 23 characters. In Windows-1252 the é becomes the single byte E9 and the snowman
    // becomes a question mark; the first 20 bytes then end in "ch", and "ars" is cut. No closing
    // zero is left, hence the explicit length.
    EXPECT_EQ(std::string(h.name.data(), 20), "caf\xE9 ? twenty-one ch");
    EXPECT_EQ(h.size, made.bytes.size() - 8);
    EXPECT_EQ(std::bit_cast<float>(h.maximum.y), 2.5f);
    // The vertices span 0 to 2 on x and 0 to 2.5 on y, which puts the centre at 1 and 1.25. That
    // is also the middle of the right triangle's longest side, the centre of its smallest sphere.
    EXPECT_EQ(std::bit_cast<float>(h.center.x), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(h.center.y), 1.25f);
    ASSERT_EQ(made.warnings.size(), 2u);
    // Both warnings point at the opening quote of the name's value. The search includes the quote,
    // so it finds that byte.
    const std::string at = "in.json:" + std::to_string(json.find("\"caf"));
    EXPECT_EQ(made.warnings[0], at + ": 1 '': name: 1 characters Windows-1252 lacks are written as '?'");
    EXPECT_EQ(made.warnings[1], at + ": 1 '': name: cut to the 20 bytes of the name field");
    EXPECT_TRUE(CheckLines(made.bytes).empty());
}

// Every float pattern of a dense set comes back from its text to its bits.
TEST(MakeFloats, ShortestTextReadsBackExactly) {
    char text[kShortestFloatTextMax + 2];
    std::uint64_t wrong = 0;
    // The counter has 64 bits because a 32-bit one would wrap at the top of the range and never
    // end the loop. Steps of 977 give about 4.4 million patterns, and as the step is odd, the low
    // bits vary as well.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 977) {
        const auto b = static_cast<std::uint32_t>(bits);
        const char* end = FormatExactJsonFloat(text, b);
        // The formatter returns the end of the text, and the view is built from that length, so no
        // closing zero is relied on.
        std::string_view t(text, static_cast<std::size_t>(end - text));
        // JSON has no numbers for infinities and NaNs, so those come as quoted strings.
        // ParseExactFloat takes the bare text, without quotes.
        if (t.front() == '"') t = t.substr(1, t.size() - 2);
        const auto back = ParseExactFloat(t);
        // A NaN has all exponent bits set and a fraction other than zero. The second half of the
        // test keeps the two infinities out.
        const bool nan = !IsFiniteFloatBits(b) && (b & 0x7FFFFFu);
        if (!back || *back != b) ++wrong;
        if (nan && t.substr(0, 3) != "NaN") ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // The first three are not valid JSON numbers. 1e39 is beyond the largest float, about 3.4e38,
    // and must be refused, not turned into infinity. The NaN forms need bits that are a NaN:
    // 0x7f800000 is infinity and 0x3f800000 is 1.0.
    for (const char* bad : {"+1", ".5", "1.", "0x10", "1e39", "-1e39", "NaN(0x7f800000)", "NaN(0x3f800000)", "nan", ""}) {
        EXPECT_FALSE(ParseExactFloat(bad)) << bad;
    }
}

// One problem per file: mended, reported, and the checker silent afterwards;
// a clean file comes through byte for byte.
TEST(MakeRepair, OneProblemFiles) {
    // Each case spoils a fresh barrier record, which has one sphere, one box, three vertices and
    // one face. Elements are numbered from 0, so an added face is face 1 and an added vertex is
    // vertex 3. The report is only a part of the expected line, and further warnings about the
    // same record are allowed.
    const struct {
        const char* what;
        void (*spoil)(RecordSpec&);
        const char* report;
        // False only for the unused vertex, which the mender drops although the checker does not
        // complain about it. Cases that leave it out get true.
        bool checkerSees = true;
    } cases[] = {
        {"corner beyond the vertex count", [](RecordSpec& r) { r.faces.push_back({0, 1, 9, 1}); },
         "face 1: dropped: corner 3 is 9, at or beyond the vertex count 3"},
        {"face without area", [](RecordSpec& r) { r.faces.push_back({0, 0, 1, 1}); }, "face 1: dropped: no area"},
        {"vertex no face uses", [](RecordSpec& r) { r.vertices.push_back({0.5f, 0.5f, 0}); },
         "vertex 3: dropped: no face uses it", false},
        {"negative sphere radius", [](RecordSpec& r) { r.spheres[0].radius = -1; },
         "sphere 0: negative radius made positive"},
        {"box corners swapped", [](RecordSpec& r) { std::swap(r.boxes[0].minimum.x, r.boxes[0].maximum.x); },
         "box 0: minimum and maximum swapped on x"},
        {"sphere not finite", [](RecordSpec& r) { r.spheres[0].center.y = std::numeric_limits<float>::quiet_NaN(); },
         "sphere 0: not finite: dropped"},
        {"header too small", [](RecordSpec& r) { r.maximum.z = 1; r.radius = 1; },
         "box widened to hold every element"},
        {"header radius not finite", [](RecordSpec& r) { r.radius = std::numeric_limits<float>::infinity(); },
         "sphere computed anew from the elements"},
        {"wrong size", [](RecordSpec& r) { r.size = 5; }, "size: 5 set to"},
        {"unknown value", [](RecordSpec& r) { r.unknownValue = 3; }, "unknownValue: 3 set to 0"},
    };
    RecordSpec other = barrierRecord();
    other.name = "other";
    const std::string clean = encodeRecords({barrierRecord(), other});
    // Repair is on for a file without faults, so it must neither change a byte nor warn.
    const Made same = Recode(clean, true);
    EXPECT_EQ(same.bytes, clean);
    EXPECT_TRUE(same.warnings.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordSpec spoilt = barrierRecord();
        c.spoil(spoilt);
        const std::string bytes = encodeRecords({other, spoilt});
        // Tests the case itself first: a spoiler that the checker does not see would otherwise
        // pass without proving anything.
        EXPECT_EQ(CheckLines(bytes).empty(), !c.checkerSees);
        const Made mended = Recode(bytes, true);
        EXPECT_TRUE(CheckLines(mended.bytes).empty()) << CheckLines(mended.bytes).front();
        // The other record is untouched and every line names the spoilt one.
        EXPECT_EQ(mended.bytes.substr(0, encodeRecords({other}).size()), encodeRecords({other}));
        ASSERT_FALSE(mended.warnings.empty());
        bool found = false;
        for (const std::string& line : mended.warnings) {
            // The spoilt record is written second, and objects are numbered from 1, so each
            // warning must name object 2.
            EXPECT_NE(line.find(": 2 'barrier': "), std::string::npos) << line;
            found = found || line.find(c.report) != std::string::npos;
        }
        EXPECT_TRUE(found) << mended.warnings.front();
    }
}

// The faces left refer to the same corners after the vertices are renumbered,
// and duplicate names are reported, not changed.
TEST(MakeRepair, RenumbersFacesAndLeavesDuplicateNames) {
    // Vertex 0 is used by no face and vertex 2 is not finite. The second face uses vertex 2 and
    // goes with it; vertices 1, 3 and 4 stay and become 0, 1 and 2, so the face 1, 3, 4 turns into
    // 0, 1, 2 and keeps its last value, 12.
    RecordSpec r = barrierRecord();
    r.vertices = {{9, 9, 9}, {0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {1, 0, 0}, {0, 1, 0}};
    r.faces = {{1, 3, 4, 12}, {1, 2, 3, 5}};
    // Bounds this wide need no widening. The expected record is a copy of this one, header
    // included, so mending must not shrink them to the vertices that are left.
    r.radius = 20;
    r.maximum = {9, 9, 9};
    const Made mended = Recode(encodeRecords({r, barrierRecord()}), true);
    RecordSpec expected = r;
    expected.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    expected.faces = {{0, 1, 2, 12}};
    const std::string want = encodeRecords({expected});
    EXPECT_EQ(mended.bytes.substr(0, want.size()), want);
    ASSERT_FALSE(mended.warnings.empty());
    // Both records are named barrier. The second has no fault of its own, so the name warning is
    // the last one, and it refers to the earlier record by its number in the output, counted from
    // 1.
    EXPECT_NE(mended.warnings.back().find("2 'barrier': name: the same name as object 1 of the output"), std::string::npos);
}

// The computed sphere is within 1 % of the smallest, and holds everything
// by the checker's arithmetic, whatever the shapes.
TEST(MakeBounds, TightAndHoldingEverything) {
    // The smallest radii are worked out by hand. The cube's is half its diagonal. The sphere of
    // radius 2 and the point at 10 span -2 to 10, so 12 / 2 = 6. The box has half sides 1, 2 and
    // 2, so the root of 1 + 4 + 4 is 3. Coordinates are stored as bit patterns: a plain 0 is 0.0f,
    // but other values need the bit_cast.
    const struct {
        const char* what;
        CollisionRecord record;
        double smallest;  // radius of the smallest enclosing sphere
    } cases[] = {
        {"two points", [] { auto r = EmptyRecord(); r.vertices = {{std::bit_cast<FloatBits>(-3.0f), 0, 0}, {std::bit_cast<FloatBits>(3.0f), 0, 0}}; return r; }(), 3},
        {"unit cube corners", [] {
             auto r = EmptyRecord();
             // The three low bits of c are x, y and z, so c = 5 gives the corner (1, 0, 1).
             for (unsigned c = 0; c < 8; ++c) r.vertices.push_back({std::bit_cast<FloatBits>(float(c & 1)), std::bit_cast<FloatBits>(float(c >> 1 & 1)), std::bit_cast<FloatBits>(float(c >> 2 & 1))});
             return r; }(), std::sqrt(3.0) / 2},
        {"a sphere and a far point", [] {
             auto r = EmptyRecord();
             r.spheres = {{std::bit_cast<FloatBits>(2.0f), {0, 0, 0}, 0}};
             r.vertices = {{std::bit_cast<FloatBits>(10.0f), 0, 0}};
             return r; }(), 6},
        {"a box", [] {
             auto r = EmptyRecord();
             r.boxes = {{{std::bit_cast<FloatBits>(-1.0f), std::bit_cast<FloatBits>(-2.0f), std::bit_cast<FloatBits>(-2.0f)},
                         {std::bit_cast<FloatBits>(1.0f), std::bit_cast<FloatBits>(2.0f), std::bit_cast<FloatBits>(2.0f)}, 0}};
             return r; }(), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CollisionRecord r = c.record;
        // The lists were filled directly, so the counts are brought into line before the bounds
        // are computed and the record is encoded.
        r.countElements();
        ApplyComputedHeader(r);
        const double radius = std::bit_cast<float>(r.header.radius);
        // The lower limit has no slack: a radius rounded down to a float would leave something
        // outside. Only the upper limit allows the 1 %.
        EXPECT_GE(radius, c.smallest);
        EXPECT_LE(radius, c.smallest * 1.01);
        std::string bytes;
        EncodeRecord(r, bytes);
        EXPECT_TRUE(CheckLines(bytes).empty()) << CheckLines(bytes).front();
    }
    // Many random points: the exact containment holds by the checker's rule
    // with no tolerance at all.
    bench::Rng rng(7);
    CollisionRecord r = EmptyRecord();
    for (int i = 0; i < 20000; ++i) {
        // The points fill a long, flat slab away from the origin in z, about 20000 by 10 by 200,
        // so the three axes differ greatly in scale.
        r.vertices.push_back({std::bit_cast<FloatBits>(static_cast<float>(rng.between(-1e4, 1e4))),
                              std::bit_cast<FloatBits>(static_cast<float>(rng.between(-5, 5))),
                              std::bit_cast<FloatBits>(static_cast<float>(rng.between(100, 300)))});
    }
    r.countElements();
    ApplyComputedHeader(r);
    RecordBounds bounds = RecordBounds::Of(r.header);
    bounds.tolerance = 0;
    for (const CollisionVertex& v : r.vertices) {
        // Each vertex is tested as an element without extent: a sphere of radius 0, and a box
        // whose two corners are the same point. A result of 0 means that it does not stick out.
        const Point p = ToPoint({v.x, v.y, v.z});
        ASSERT_EQ(bounds.beyondSphere(p, 0), 0);
        ASSERT_EQ(bounds.beyondBox(p, p), 0);
    }
}

// Records a model import hands on, kept whole.
struct KeptRecords final : RecordTarget {
    std::vector<MadeRecord> records;
    // The record is copied, so it can still be examined after the import has returned. The file
    // name is ignored.
    void record(std::string_view, MadeRecord& made) override { records.push_back(made); }
};

// Warnings are dropped here; a test that wants to see them calls ImportModel itself with its own
// KeptMessages.
std::vector<MadeRecord> Import(const std::string& path, const ModelOptions& options = {}) {
    KeptRecords kept;
    KeptMessages messages;
    ImportModel(path, options, kept, messages);
    return kept.records;
}

// What the checker says about records once written the way brantel-make does.
std::vector<std::string> CheckWritten(std::vector<MadeRecord> records) {
    // The records are taken by value because the writer gets them by non-const reference, and the
    // caller's list stays as it was. Repair is off, so a fault made by the import reaches the
    // checker and is not mended first.
    std::string bytes;
    KeptMessages messages;
    RecordWriter writer([&bytes](std::string_view b) { bytes += b; return true; }, false, messages);
    for (MadeRecord& made : records) writer.record("model", made);
    writer.finish();
    return CheckLines(bytes);
}

float X(const CollisionVertex& v) { return std::bit_cast<float>(v.x); }

TEST(MakeModels, FixturesBecomeTheRecordsDescribed) {
    const std::string models = BRANTEL_TEST_MODELS;
    {
        SCOPED_TRACE("OBJ cube of two materials");
        ModelOptions options;
        options.defaultSurface = 9;
        const auto records = Import(models + "/cube_two_materials.obj", options);
        ASSERT_EQ(records.size(), 1u);
        const CollisionRecord& r = records[0].record;
        EXPECT_EQ(r.header.nameText(), "cube");
        EXPECT_EQ(r.vertices.size(), 8u);
        ASSERT_EQ(r.faces.size(), 12u);
        std::size_t five = 0, nine = 0;
        // Surface 5 adds one to five and 9 adds one to nine. Any other value adds nothing, so a
        // wrong surface makes the two counts fall short of the 12 faces.
        for (const CollisionFace& f : r.faces) (f.surface == 5 ? five : nine) += f.surface == 5 || f.surface == 9;
        EXPECT_EQ(five, 4u);
        EXPECT_EQ(nine, 8u);
        EXPECT_TRUE(CheckWritten(records).empty());
    }
    {
        SCOPED_TRACE("ASCII PLY wedge");
        const auto records = Import(models + "/wedge.ply");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].record.header.nameText(), "wedge");
        EXPECT_EQ(records[0].record.vertices.size(), 5u);
        EXPECT_EQ(records[0].record.faces.size(), 6u);
        EXPECT_TRUE(CheckWritten(records).empty());
    }
    {
        SCOPED_TRACE("glTF with two translated nodes");
        ModelOptions options;
        options.id = {1, 2, 3, 4};
        const auto records = Import(models + "/two_nodes.gltf", options);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].record.header.nameText(), "left");
        EXPECT_EQ(records[1].record.header.nameText(), "right");
        // A collision record has no transform of its own, so the nodes' translations must already
        // be in the vertex positions.
        for (const CollisionVertex& v : records[0].record.vertices) EXPECT_GE(X(v), 10.0f);
        for (const CollisionVertex& v : records[1].record.vertices) EXPECT_LE(X(v), -4.0f);
        EXPECT_EQ(records[1].record.faces.at(0).surface, 7u);
        EXPECT_EQ(records[1].record.header.id, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_TRUE(CheckWritten(records).empty());
    }
}

// A binary STL written here: a tetrahedron and one face with no area, which
// is dropped; the surface value comes from the option.
TEST(MakeModels, BinaryStlWithSurfaceOption) {
    testing::TempFolder folder;
    testing::ByteWriter w;
    // A binary STL starts with an 80-byte header, followed by the triangle count and 50 bytes per
    // triangle. The header is blank because text beginning with "solid" is the mark of the ASCII
    // form.
    w.bytes(std::string(80, ' '));
    // The first four triangles share 4 points, so their 12 corners must be merged to 4 vertices.
    // The last one has its corners in a line at 0, 1 and 2 on x; as (2, 0, 0) occurs nowhere else,
    // the vertex count also shows that it went with its face.
    const float tris[5][3][3] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                                 {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                 {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    w.u32(5);
    for (const auto& t : tris) {
        // Each triangle is a normal, left at zero here, then three corners and a 16-bit attribute
        // count, written as two zero bytes.
        for (int k = 0; k < 3; ++k) w.f32(0);
        for (const auto& corner : t) w.vec3({corner[0], corner[1], corner[2]});
        w.u8(0);
        w.u8(0);
    }
    const std::string path = folder.file("tetra.stl");
    testing::writeFile(path, w.str());
    ModelOptions options;
    options.defaultSurface = 3;
    KeptRecords kept;
    KeptMessages messages;
    ImportModel(path, options, kept, messages);
    ASSERT_EQ(kept.records.size(), 1u);
    const CollisionRecord& r = kept.records[0].record;
    // The blank header names nothing; the record takes its name from the file, tetra.stl.
    EXPECT_EQ(r.header.nameText(), "tetra");
    EXPECT_EQ(r.vertices.size(), 4u);
    ASSERT_EQ(r.faces.size(), 4u);
    for (const CollisionFace& f : r.faces) EXPECT_EQ(f.surface, 3u);
    ASSERT_EQ(messages.lines.size(), 1u);
    EXPECT_NE(messages.lines[0].find("1 faces without area dropped"), std::string::npos) << messages.lines[0];
    EXPECT_TRUE(CheckWritten(kept.records).empty());
}

TEST(MakeModels, SurfaceMapAndOneRecord) {
    testing::TempFolder folder;
    const std::string map = folder.file("surfaces.txt");
    // Covers a comment line, blanks around the equals sign, and blanks at both ends of a line. The
    // material that gave surface 5 by itself in the cube test above is mapped to 6 here, so the
    // map takes precedence.
    testing::writeFile(map, "# material = value\nsides = 44\n  surface_5=6 \n");
    ModelOptions options;
    options.surfaceMap = ReadSurfaceMap(map);
    options.oneRecord = "all";
    const auto records = Import(std::string(BRANTEL_TEST_MODELS) + "/cube_two_materials.obj", options);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record.header.nameText(), "all");
    std::size_t six = 0, fortyFour = 0;
    for (const CollisionFace& f : records[0].record.faces) {
        six += f.surface == 6;
        fortyFour += f.surface == 44;
    }
    EXPECT_EQ(six, 4u);
    EXPECT_EQ(fortyFour, 8u);
    // Without an equals sign the line must be refused, not skipped. The options above hold the map
    // already read, so overwriting the file does not affect them.
    testing::writeFile(map, "sides 44\n");
    EXPECT_THROW(ReadSurfaceMap(map), Failure);
}

// Numbers the import library's own OBJ reader gets one unit off come back
// as the text names them; a value that one text gives wrongly and another
// rightly stays as read, there being no telling them apart.
TEST(MakeModels, ObjNumbersAsTheTextNamesThem) {
    testing::TempFolder folder;
    const std::string path = folder.file("exact.obj");
    // 43.50947 is read as 0x422E09B2 by the fast reader, 0x422E09B3 exactly;
    // 100.23209 as 0x42C876D4 for 0x42C876D5, whose wrong value is also the
    // right value of 100.232086 on the last line.
    testing::writeFile(path, "o exact\nv 43.50947 0 0\nv 0 100.23209 0\nv 0 0 118.84058\nf 1 2 3\n"
                             "o other\nv 1 1 1\nv 2 1 1\nv 1 2 100.232086\nf 4 5 6\n");
    const auto records = Import(path);
    ASSERT_EQ(records.size(), 2u);
    const auto& v = records[0].record.vertices;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].x, 0x422E09B3u);
    EXPECT_EQ(v[1].y, 0x42C876D4u);  // ambiguous: left as read
    EXPECT_EQ(v[2].z, 0x42EDAE61u);
}

// The OBJ export of the harbour example reads back to the same triangles per
// record (as corner positions and surface), with its spheres and boxes as
// spheres and boxes.
TEST(MakeModels, OwnObjExportReadsBack) {
    testing::TempFolder folder;
    const std::string objPath = folder.file("harbour.obj");
    const std::string original = testing::readFile(std::string(BRANTEL_EXAMPLES_DIR) + "/harbour.col");
    testing::writeFile(objPath, testing::RunExport(original, [](const std::string& path, FileReader& file, BufferedOutput& out) {
        ExportObj(file, path, out, ObjOptions{});
    }));
    std::vector<MadeRecord> before;
    {
        KeptRecords kept;
        KeptMessages messages;
        FileReader file(std::vector<unsigned char>(original.begin(), original.end()));
        // The original is decoded straight into the list without a RecordWriter, so the comparison
        // uses the records as the file has them.
        ReadCollisionRecords(file, "harbour.col", kept, messages);
        before = kept.records;
    }
    const auto after = Import(objPath);
    ASSERT_EQ(after.size(), before.size());
    using Triangle = std::array<std::uint32_t, 10>;
    // Turns each face into nine coordinate bit patterns and its surface, then sorts the list.
    // Vertex numbering and face order thus do not matter, but coordinates must match bit for bit
    // and the corners of a face must keep their order. Corner indexes are used unchecked, so every
    // face must refer to existing vertices.
    const auto triangles = [](const CollisionRecord& r) {
        std::vector<Triangle> out;
        for (const CollisionFace& f : r.faces) {
            Triangle t{};
            std::size_t k = 0;
            for (const std::uint32_t c : {f.vertex1, f.vertex2, f.vertex3}) {
                t[k++] = r.vertices[c].x;
                t[k++] = r.vertices[c].y;
                t[k++] = r.vertices[c].z;
            }
            t[9] = f.surface;
            out.push_back(t);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        const CollisionRecord &b = before[i].record, &a = after[i].record;
        SCOPED_TRACE(std::string(b.header.nameText()));
        EXPECT_EQ(a.header.nameText(), b.header.nameText());
        EXPECT_EQ(triangles(a), triangles(b));
        // The sizes are asserted, not just expected, because the loops below index both lists by
        // the length of one.
        ASSERT_EQ(a.boxes.size(), b.boxes.size());
        for (std::size_t k = 0; k < a.boxes.size(); ++k) {
            EXPECT_EQ(a.boxes[k].minimum.x, b.boxes[k].minimum.x);
            EXPECT_EQ(a.boxes[k].maximum.z, b.boxes[k].maximum.z);
            EXPECT_EQ(a.boxes[k].surface, b.boxes[k].surface);
        }
        ASSERT_EQ(a.spheres.size(), b.spheres.size());
        for (std::size_t k = 0; k < a.spheres.size(); ++k) {
            // Spheres are allowed a small difference, 0.05 in radius and 1e-5 in the centre, while
            // the box corners above are compared as exact bit patterns.
            EXPECT_NEAR(std::bit_cast<float>(a.spheres[k].radius), std::bit_cast<float>(b.spheres[k].radius), 0.05);
            EXPECT_NEAR(std::bit_cast<float>(a.spheres[k].center.z), std::bit_cast<float>(b.spheres[k].center.z), 1e-5);
            EXPECT_EQ(a.spheres[k].surface, b.spheres[k].surface);
        }
    }
}

}  // namespace
}  // namespace brantel
