// The checker against fixtures made for it: one problem each, at an offset
// worked out by hand from the record layout of the "barrier" record:
//   header 0, sphere count 72, sphere 76, unknownValue 96, box count 100,
//   box 104, vertex count 132, vertices 136/148/160, face count 172, face 176.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "report/CollisionLoader.h"
#include "check/FileCheck.h"
#include "format/FileReader.h"
#include "check/ReportPlace.h"
#include "support/CollisionFileBuilder.h"
#include "support/TempFolder.h"
#include "support/TestLoadHost.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::RecordSpec;

// Takes a bit pattern because NaNs differ only in their bits. With the exponent all ones and the
// mantissa not zero, the mantissa's top bit decides the kind: 0x7FC00000 has it set and is quiet,
// while 0x7FA00000 and 0xFF800001 have it clear and are signalling. A numeric conversion would
// give a large ordinary number instead.
float FloatOf(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Keeps problems in the order they arrive and sorts nothing, so the tests that compare whole lists
// also check the order in which the checker reports.
class Collect final : public ProblemSink {
public:
    void problem(const Problem& p) override { problems.push_back(p); }
    std::vector<Problem> problems;
};

// The problems found in `bytes`; `found` gets the checker's count of them,
// which includes any it did not list.
std::vector<Problem> Check(const std::string& bytes, std::uint64_t* found = nullptr) {
    // Declared before the reader, so it is destroyed after it: the file is closed before its
    // folder goes away.
    testing::TempFolder folder;
    const std::string path = folder.file("f.col");
    testing::writeFile(path, bytes);
    FileReader file(path);
    Collect sink;
    // The returned count and the sink are two separate results. They agree while a record stays
    // within the limit of held problems; a caller that expects more than that passes `found`,
    // which turns off the comparison below.
    const std::uint64_t count = CheckFile(file, path, sink);
    if (found) {
        *found = count;
    } else {
        EXPECT_EQ(count, sink.problems.size());
    }
    return sink.problems;
}

// Formats with the fixed name "f.col" instead of the temporary path, so expected lines do not
// depend on where the folder was created.
std::vector<std::string> Lines(const std::vector<Problem>& problems) {
    std::vector<std::string> lines;
    for (const Problem& p : problems) lines.push_back(ProblemLine("f.col", p));
    return lines;
}

// Each call starts from a new barrier record, so a change made for one fixture cannot leak into
// the next.
RecordSpec Barrier(const std::function<void(RecordSpec&)>& change) {
    RecordSpec r = barrierRecord();
    change(r);
    return r;
}

TEST(FileCheck, CleanFilesHaveNoProblems) {
    // A file of no bytes holds no records and is not a problem in itself.
    EXPECT_TRUE(Check("").empty());
    EXPECT_TRUE(Check(encodeRecords({barrierRecord()})).empty());
    RecordSpec second = barrierRecord();
    // The name has to differ, since a repeated name is itself reported; see the last fixture of
    // OneProblemPerFixture.
    second.name = "barrier 2";
    EXPECT_TRUE(Check(encodeRecords({barrierRecord(), second})).empty());
}

// `bytes` is the whole file, not only a record, so fixtures can also cut a record short or put
// something after it. `line` is the complete expected output.
struct OneProblem {
    const char* what;
    std::string bytes;
    std::string line;
};

// Every fixture must break one rule and keep all the others, because the whole list of lines is
// compared. When a change would upset a second rule, the fixture adjusts that as well, as the face
// count case does with its size field.
TEST(FileCheck, OneProblemPerFixture) {
    // Encoded once for the fixtures that cut or extend a whole file. Its 192 bytes explain their
    // offsets: anything appended starts at 192, and the name of an appended record lies 8 bytes
    // further, at 200.
    const std::string barrier = encodeRecords({barrierRecord()});
    const float inf = std::numeric_limits<float>::infinity();
    const OneProblem cases[] = {
        {"corner beyond the vertex count", encodeRecords({Barrier([](RecordSpec& r) {
             // With three vertices the valid corners are 0 to 2, so 3 is the smallest bad value.
             // The offset is that of the corner itself: the face at 176 plus two corners of 4
             // bytes gives 184.
             r.faces = {{0, 1, 3, 12}};
         })}),
         "f.col:184: 1 'barrier': face 0: corner 3 is 3, at or beyond the vertex count 3"},
        {"two equal corners", encodeRecords({Barrier([](RecordSpec& r) {
             // Two corners with the same index also enclose no area, yet only the equal corners
             // are expected: the more exact message replaces the zero area one. It points at the
             // start of the face, as it concerns two corners.
             r.faces = {{0, 1, 1, 12}};
         })}),
         "f.col:176: 1 'barrier': face 0: corners 2 and 3 are the same vertex 1"},
        {"zero area", encodeRecords({Barrier([](RecordSpec& r) {
             // Three different positions on the x axis: neither the indices nor the positions
             // repeat, so only the area can reveal the fault.
             r.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
         })}),
         "f.col:176: 1 'barrier': face 0: zero area: its corners lie on one line"},
        {"corners at one position", encodeRecords({Barrier([](RecordSpec& r) {
             // Corners 0 and 2 are different vertices at the same position. Comparing indices does
             // not catch this, so it has to come out as zero area.
             r.vertices = {{1, 0, 1}, {0, 1, 0}, {1, 0, 1}};
         })}),
         "f.col:176: 1 'barrier': face 0: zero area: its corners lie on one line"},
        {"NaN vertex", encodeRecords({Barrier([](RecordSpec& r) { r.vertices[1].y = FloatOf(0x7FC00000); })}),
         "f.col:152: 1 'barrier': vertex 1: y not finite (NaN)"},
        {"signalling NaN vertex",
         encodeRecords({Barrier([](RecordSpec& r) { r.vertices[0].x = FloatOf(0xFF800001); })}),
         "f.col:136: 1 'barrier': vertex 0: x not finite (a signalling NaN)"},
        {"signalling NaN record radius",
         encodeRecords({Barrier([](RecordSpec& r) { r.radius = FloatOf(0x7FA00000); })}),
         "f.col:32: 1 'barrier': radius: not finite (a signalling NaN)"},
        {"infinite header minimum", encodeRecords({Barrier([&](RecordSpec& r) { r.minimum.y = -inf; })}),
         "f.col:52: 1 'barrier': minimum: y not finite (-Infinity)"},
        {"infinite box maximum", encodeRecords({Barrier([&](RecordSpec& r) { r.boxes[0].maximum.z = inf; })}),
         "f.col:124: 1 'barrier': box 0: maximum z not finite (Infinity)"},
        {"infinite sphere centre",
         encodeRecords({Barrier([&](RecordSpec& r) { r.spheres[0].center.y = inf; })}),
         "f.col:84: 1 'barrier': sphere 0: center y not finite (Infinity)"},
        {"negative record radius", encodeRecords({Barrier([](RecordSpec& r) { r.radius = -5.5f; })}),
         "f.col:32: 1 'barrier': radius: negative (-5.5)"},
        {"negative sphere radius", encodeRecords({Barrier([](RecordSpec& r) { r.spheres[0].radius = -1; })}),
         "f.col:76: 1 'barrier': sphere 0: radius negative (-1)"},
        {"box minimum above maximum",
         encodeRecords({Barrier([](RecordSpec& r) { r.boxes[0].minimum.x = 3, r.boxes[0].maximum.x = 2; })}),
         "f.col:104: 1 'barrier': box 0: minimum exceeds maximum on x (3 > 2)"},
        {"header minimum above maximum",
         encodeRecords({Barrier([](RecordSpec& r) { r.minimum.z = 2.75f, r.maximum.z = 2.5f; })}),
         "f.col:56: 1 'barrier': minimum: exceeds maximum on z (2.75 > 2.5)"},
        {"vertex outside the box", encodeRecords({Barrier([](RecordSpec& r) {
             // Only z leaves the box: 3 against a maximum of 2.5 gives the 0.5 in the message.
             // Vertex 2 lies two vertices of 12 bytes after 136, at 160.
             r.vertices[2] = {0, 1, 3};
         })}),
         "f.col:160: 1 'barrier': vertex 2: outside the record's minimum/maximum box by 0.5"},
        {"vertex outside the sphere", encodeRecords({Barrier([](RecordSpec& r) {
             // Without the sphere (20 bytes) and the box (28 bytes) the vertices move from 136
             // down to 88.
             r.spheres.clear();
             r.boxes.clear();
             // Chosen so that only vertex 1 is outside. Vertex 0 is 1.25 from the centre and
             // vertex 2 about 1.346, both within 1.5, while vertex 1 is about 1.601 away.
             r.radius = 1.5f;
             r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}};
         })}),
         // |(1, 0, 0) - (0, 0, 1.25)| - 1.5 = 0.10078...; vertex 1 at 88 + 12
         "f.col:100: 1 'barrier': vertex 1: outside the record's bounding sphere by 0.100781"},
        {"sphere element outside the box",
         encodeRecords({Barrier([](RecordSpec& r) { r.spheres[0].center.x = 3.5f; })}),
         "f.col:76: 1 'barrier': sphere 0: outside the record's minimum/maximum box by 0.5"},
        {"size field", encodeRecords({Barrier([](RecordSpec& r) { r.size = 100; })}),
         "f.col:4: 1 'barrier': size: 100, but the record is 192 bytes long (size 184 expected)"},
        {"unknownValue", encodeRecords({Barrier([](RecordSpec& r) { r.unknownValue = -1; })}),
         "f.col:96: 1 'barrier': unknownValue: -1, not 0"},
        {"count the file cannot hold", encodeRecords({Barrier([](RecordSpec& r) {
             // Claims 1000 faces while the file still holds the single real one, which is the 16
             // bytes named in the message.
             r.faceCount = 1000;
             // The size is made to fit the claimed count, or the size field would be a second
             // problem. 92 is a record without elements (72 bytes of header and five fields of 4),
             // then come one sphere, one box, three vertices and 1000 faces of 16 bytes; the last
             // 8 are the bytes that the size does not count.
             r.size = 92 + 20 + 28 + 36 + 16000 - 8;
         })}),
         "f.col:172: 1 'barrier': face count: 1000 faces need 16000 bytes, the file holds 16 more"},
        {"count of 2^31 or more", encodeRecords({Barrier([](RecordSpec& r) {
             // The bad count is read as no elements, so the bytes after it are taken as the next
             // field. The sphere must really be absent for the rest of the record to line up.
             r.spheres.clear();
             r.sphereCount = 0xFFFFFFFFu;
         })}),
         "f.col:72: 1 'barrier': sphere count: 4294967295 is negative as a signed count: no elements are "
         "read"},
        {"file ends inside a count", barrier.substr(0, 74),
         "f.col:72: 1 'barrier': sphere count: the file ends inside this field"},
        {"bytes after the last record", barrier + std::string(10, '\x01'),
         "f.col:192: file: 10 bytes after the last record are too few for a record"},
        {"bad tag", barrier + encodeRecords({Barrier([](RecordSpec& r) { r.tag = "COLX"; })}),
         "f.col:192: file: no record tag COLL at this record position; the 192 bytes from here on are not "
         "read"},
        {"two records with the same name", barrier + barrier,
         "f.col:200: 2 'barrier': name: the same name as object 1"},
    };
    // Comparing with a list of one line fails on a wrong message and also on a missing or an extra
    // one.
    for (const OneProblem& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(Check(c.bytes)), std::vector<std::string>{c.line});
    }
}

// Problems come in file order even where one is found late (the size field is
// known to be wrong only at the end of its record), and the walk goes on past
// each of them to the next record.
TEST(FileCheck, ProblemsInFileOrderAndTheWalkGoesOn) {
    RecordSpec first = barrierRecord();
    // A size this wrong shows that the walk does not step by it: the second record is still found
    // at 192, where the counts of the first one end.
    first.size = 7;
    first.unknownValue = 5;
    first.faces = {{0, 1, 9, 12}};
    RecordSpec second = barrierRecord();
    second.name = "second";
    // Offset 336 is the second record's start at 192, plus 136 for its vertices, plus 8 for z.
    second.vertices[0].z = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Problem> problems = Check(encodeRecords({first, second}) + "xy");
    const std::vector<std::string> expected = {
        "f.col:4: 1 'barrier': size: 7, but the record is 192 bytes long (size 184 expected)",
        "f.col:96: 1 'barrier': unknownValue: 5, not 0",
        "f.col:184: 1 'barrier': face 0: corner 3 is 9, at or beyond the vertex count 3",
        "f.col:336: 2 'second': vertex 0: z not finite (NaN)",
        "f.col:384: file: 2 bytes after the last record are too few for a record",
    };
    EXPECT_EQ(Lines(problems), expected);
    // Where the window takes the reader: the element, or the record's header.
    ASSERT_EQ(problems.size(), expected.size());
    // A size field belongs to the record as a whole, so there is no element to show.
    EXPECT_FALSE(problems[0].inElement);
    EXPECT_TRUE(problems[2].inElement);
    EXPECT_EQ(problems[2].section, Section::Faces);
    EXPECT_EQ(problems[2].element, 0u);
    // Records are numbered from 1, while elements count from 0. The 0 expected for the last
    // problem stands for the file itself, as trailing bytes belong to no record.
    EXPECT_EQ(problems[3].record, 2);
    EXPECT_EQ(problems[3].section, Section::Vertices);
    EXPECT_EQ(problems[4].record, 0);
}

// A record with more problems than are held lists the first ones and counts
// the rest, still in file order.
TEST(FileCheck, ProblemsBeyondTheHeldOnesAreCounted) {
    // Built without vertices, so every corner is beyond the count whatever its value, and no face
    // gets as far as an area check.
    RecordSpec r;
    r.name = "many";
    r.faces.assign(40000, {5, 6, 7, 0});  // three corners beyond no vertices each
    std::uint64_t found = 0;
    const std::vector<Problem> problems = Check(encodeRecords({r}), &found);
    // 40000 faces with three bad corners each. The count covers the problems that were dropped
    // from the list too.
    EXPECT_EQ(found, 120000u);
    // The extra entry is the closing line that tells how many were left out.
    ASSERT_EQ(problems.size(), FileCheck::kMaxHeldProblems + 1);
    // Equal offsets are allowed, as one place may have several problems; only a step backwards
    // fails.
    for (std::size_t i = 1; i < problems.size(); ++i)
        ASSERT_LE(problems[i - 1].offset, problems[i].offset) << i;
    // 120000 found less 20000 unlisted leaves 100000 held ones. A change of kMaxHeldProblems
    // changes this text as well.
    EXPECT_EQ(problems.back().text, "20000 more problems in this record are not listed");
    EXPECT_EQ(problems.front().text, "corner 1 is 5, at or beyond the vertex count 0");
}

// Faces of a record with more vertices than are held find their corners in
// the file: a zero-area face far into a large mesh is still found.
TEST(FileCheck, ZeroAreaBeyondTheHeldVertices) {
    RecordSpec r;
    r.name = "big";
    // Derived from the limit so that the last three vertices stay beyond the held ones if the
    // limit changes.
    const std::uint32_t n = static_cast<std::uint32_t>(FileCheck::kMaxHeldVertices) + 3;
    r.vertices.resize(n);
    // A grid 1000 wide: vertex i and vertex i + 1000 share their x and differ by 1 in y. Any three
    // vertices 1000 apart therefore lie on one line.
    for (std::uint32_t i = 0; i < n; ++i)
        r.vertices[i] = {static_cast<float>(i % 1000), static_cast<float>(i / 1000), 0};
    // The box and sphere are fitted around the grid so that its vertices add no problems of their
    // own and the two flat faces remain the only ones.
    r.minimum = {0, 0, 0};
    r.maximum = {999, static_cast<float>(n / 1000), 0};
    r.center = {499.5f, r.maximum.y / 2, 0};
    r.radius = 2000;
    // A proper face, then two whose corners lie on a line of constant x: the
    // last one's corner n - 1 lies beyond the held vertices.
    r.faces = {{0, 1, 1000, 0}, {0, 1000, 2000, 0}, {n - 1 - 2000, n - 1 - 1000, n - 1, 0}};
    const std::vector<std::string> lines = Lines(Check(encodeRecords({r})));
    // Where the first face starts: with no spheres and boxes, 92 bytes of fixed fields and 12 for
    // each vertex come before it. Faces 1 and 2 follow at 16 and 32 bytes from there.
    const std::uint64_t faces = 92 + 12ull * n;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "f.col:" + std::to_string(faces + 16) +
                            ": 1 'big': face 1: zero area: its corners lie on one line");
    EXPECT_EQ(lines[1], "f.col:" + std::to_string(faces + 32) +
                            ": 1 'big': face 2: zero area: its corners lie on one line");
}

// Each problem leads to the report line of its element, or to its record's
// header line; with a section hidden, to the header as well.
TEST(ReportPlace, ProblemsPointAtTheirReportLines) {
    // Four faults of different kinds: one in the header, one in a vertex, one in a face and one in
    // the second record's sphere. Face 0 stays valid, so the report line of face 1 cannot be
    // mistaken for the first of its section.
    RecordSpec first = barrierRecord();
    first.size = 100;
    first.vertices[1].y = std::numeric_limits<float>::infinity();
    first.faces = {{0, 1, 2, 12}, {0, 2, 5, 12}};
    RecordSpec second = barrierRecord();
    second.name = "gate";
    second.spheres[0].radius = -2;
    const std::string bytes = encodeRecords({first, second});
    testing::TempFolder folder;
    const std::string path = folder.file("f.col");
    testing::writeFile(path, bytes);

    for (const bool showVertexFace : {true, false}) {
        SCOPED_TRACE(showVertexFace);
        // Loaded anew in each pass, because hiding sections changes the line numbers that the
        // problems are mapped to.
        Session session;
        testing::TestLoadHost host;
        host.options.showVertexFace = showVertexFace;
        // The load and the check read the file separately. What joins them is the list of objects
        // in file order, in which a problem's record is looked up.
        LoadCollisionFile(session, path, host);
        FileReader file(path);
        Collect sink;
        CheckFile(file, path, sink);
        ASSERT_EQ(sink.problems.size(), 4u);
        std::vector<std::string> lines;
        for (const Problem& p : sink.problems) {
            const std::int64_t line = ReportLineOf(p, session.objects.ObjectsInFileOrder);
            // A negative line means that there is none, and it would turn into a huge index in the
            // cast below.
            ASSERT_GE(line, 0);
            lines.emplace_back(session.report.lineText(static_cast<std::size_t>(line)));
        }
        // The header shows the size as stored in the file, so the wrong value 100 appears here and
        // not the real 184.
        const std::string header = "1. COLL (100 + 8 Byte)";
        EXPECT_EQ(lines[0], header);
        EXPECT_EQ(lines[1], showVertexFace ? "V 001:  1.000000; INF;  0.000000" : header);
        EXPECT_EQ(lines[2], showVertexFace ? "F 001: 0; 2; 5  |  [12]" : header);
        // The same in both passes, since the option hides only vertices and faces, though the
        // line's number in the report differs.
        EXPECT_EQ(lines[3], "S 000: -2.000000 |  2.000000;  0.000000;  1.000000  |  [3]");
    }
    // A report of another file does not hold these records.
    Problem elsewhere;
    // The list does have a first entry, so the record number alone would match. The offset of 7 is
    // what tells that the problem comes from elsewhere.
    elsewhere.record = 1;
    elsewhere.recordOffset = 7;
    EXPECT_EQ(ReportLineOf(elsewhere, std::vector<ObjectEntry>{ObjectEntry{}}), -1);
    // Problems of the file as a whole carry record 0, which has no entry in the list and so no
    // line.
    elsewhere.record = 0;
    EXPECT_EQ(ReportLineOf(elsewhere, std::vector<ObjectEntry>{ObjectEntry{}}), -1);
}

TEST(ProblemLine, NamesAreOneLineOfUtf8) {
    Problem p;
    p.offset = 12;
    p.record = 3;
    // One character for each rule: the quote and the backslash get a backslash in front, the line
    // break becomes \x0D\x0A so that the output stays on one line, and the single byte E9 becomes
    // a two-byte UTF-8 letter. The path with its blank is printed unchanged.
    p.name = std::string("it's\r\n\\ caf\xE9", 12);
    p.where = "radius";
    p.text = "negative (-1)";
    EXPECT_EQ(ProblemLine("a b.col", p),
              "a b.col:12: 3 'it\\'s\\x0D\\x0A\\\\ caf\u00E9': radius: negative (-1)");
}

}  // namespace
}  // namespace brantel
