// Comparing two collision files: pairs of small files made for each kind of
// finding, and a generated file compared with itself and with one float changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "compare/CollisionDiff.h"
#include "compare/DiffJson.h"
#include "compare/DiffText.h"
#include "base/Failure.h"
#include "compare/PendingRecords.h"
#include "support/SyntheticCollisionFile.h"
#include "support/CollisionFileBuilder.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::RecordSpec;
using testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The findings as the command line prints them, plus what the window needs.
struct Findings final : DiffSink {
    // One printed line for each finding, in the order the comparison reports them. Notes on
    // trailing bytes go into the same list, so a test that matches the whole list also proves that
    // nothing else was reported.
    std::vector<std::string> lines;
    // A pair that changed or moved, copied out of the callback's arguments so that a test can
    // examine it after the comparison has returned. Removals and additions add no entry, so this
    // list can be shorter than the lines.
    struct Pair {
        std::int32_t before = 0, after = 0;
        bool moved = false;
        std::vector<HeaderField> fields;
        std::array<SectionDiff, kSectionCount> sections;
        bool reachDiffers = false;
    };
    std::vector<Pair> pairs;
    // Tells a comparison that failed on opening from one that ran and found nothing: both leave
    // the lines empty.
    bool opened = false;

    void filesOpened() override { opened = true; }
    void removed(const RecordEntry& before) override { lines.push_back(RemovedLine(before)); }
    void added(const RecordEntry& after) override { lines.push_back(AddedLine(after)); }
    // Receives a pair that differs in content, stands in another order, or both. The moved flag is
    // passed apart from the diff because a record can move with its content unchanged, and then
    // the diff is empty.
    void changed(const RecordData& a, const RecordData& b, bool moved, const RecordDiff& diff) override {
        lines.push_back(ChangedLine(a, b, moved, diff));
        pairs.push_back({a.index, b.index, moved, diff.fields, diff.sections, diff.reachDiffers});
    }
    void trailingBytesDiffer(const TrailingBytes& a, const TrailingBytes& b) override {
        lines.push_back(TrailingBytesNote(a, b));
    }
};

// The findings as the comparison's JSON document.
struct JsonSink final : DiffSink {
    // Appends to the string below. The document stays open until the test calls end, since the
    // closing part holds the differ flag, which is known only once the comparison has returned.
    DiffJsonWriter json;
    std::string out;
    // Fixed names instead of the temporary paths keep the expected text constant, and the quotes
    // in the second one make the writer escape them.
    void filesOpened() override { json.begin(out, "old.col", "new \"1\".col"); }
    void removed(const RecordEntry& e) override { json.removed(out, e); }
    void added(const RecordEntry& e) override { json.added(out, e); }
    void changed(const RecordData& a, const RecordData& b, bool moved, const RecordDiff& d) override {
        json.changed(out, a, b, moved, d);
    }
    void trailingBytesDiffer(const TrailingBytes& a, const TrailingBytes& b) override {
        json.trailingBytesDiffer(out, a, b);
    }
};

// Records built here are alike in all but name and radius. Two with the same name and the default
// radius therefore differ in nothing, and such a pair can be reported only for having moved.
RecordSpec Named(const std::string& name, float radius = 1) {
    RecordSpec r = barrierRecord();
    r.name = name;
    r.radius = radius;
    return r;
}

// One record for each letter, so a letter's place in the string, counted from 1, is its record
// index: in "acb" the record "c" is #2. The empty string gives a file without records.
std::vector<RecordSpec> NamedRecords(const std::string& names) {
    std::vector<RecordSpec> records;
    for (const char c : names) records.push_back(Named(std::string(1, c)));
    return records;
}

// GoogleTest builds this fixture anew for each test, so no test sees another's files. Within a
// test the same two file names are written over by each comparison.
class CompareTest : public ::testing::Test {
protected:
    // Goes through real files, so opening and reading are tested along with the comparison. The
    // byte strings are written as they stand, which lets a test pass files that are cut short or
    // have bytes appended.
    Findings compare(const std::string& before, const std::string& after) {
        testing::writeFile(folder.file("old.col"), before);
        testing::writeFile(folder.file("new.col"), after);
        Findings findings;
        result = CompareCollisionFiles(folder.file("old.col"), folder.file("new.col"), findings);
        return findings;
    }
    Findings compare(const std::vector<RecordSpec>& before, const std::vector<RecordSpec>& after) {
        return compare(encodeRecords(before), encodeRecords(after));
    }

    TempFolder folder;
    // Holds the outcome of the latest compare call only, so a test must check it before it
    // compares again.
    DiffResult result;
};

// Each case edits one fresh copy of the same record and expects exactly one line. The record keeps
// its name, so the two always pair as #1 -> #1, and several changes in it join into that line,
// separated by "; ".
TEST_F(CompareTest, OneFindingPerKindOfChange) {
    RecordSpec vertex = barrierRecord();
    vertex.vertices[1].z = 0.5f;
    RecordSpec surface = barrierRecord();
    surface.faces[0].surface = 7;
    RecordSpec sphereBoth = barrierRecord();
    sphereBoth.spheres[0].center.x = 2.25f;
    // Centre and surface of one sphere change together, to show that they share one item instead
    // of giving two.
    sphereBoth.spheres[0].surface = 4;
    RecordSpec box = barrierRecord();
    box.boxes[0].maximum.y = 1.5f;
    RecordSpec face = barrierRecord();
    face.faces[0].c = 1;
    RecordSpec header = barrierRecord();
    // An explicit size, without any change in the data that follows. The expected line has no
    // other trace of it, so the record's end is not taken from this field.
    header.size = 200;
    header.id = {0x2A, 0x01, 0x00, 0x01};
    header.radius = 6;
    header.center.z = 1.5f;
    header.unknownValue = -3;
    header.minimum.x = -4.5f;
    header.maximum = {4, 1, 3};
    RecordSpec counts = barrierRecord();
    // The size field follows the counts here: one vertex more adds 12 bytes and one face less
    // takes 16, so 184 becomes 180 and shows up as an item of its own.
    counts.vertices.push_back({0, 0, 1});
    counts.faces.clear();
    const struct {
        const char* what;
        RecordSpec after;
        std::string line;
    } cases[] = {
        {"vertex", vertex, "~ 'barrier' (#1 -> #1): vertex 1: 1 0 0 -> 1 0 0.5"},
        {"surface", surface, "~ 'barrier' (#1 -> #1): face 0 surface 12 -> 7"},
        {"geometry and surface", sphereBoth, "~ 'barrier' (#1 -> #1): sphere 0: 1 2 0 1 -> 1 2.25 0 1, surface 3 -> 4"},
        {"box", box, "~ 'barrier' (#1 -> #1): box 0: -4 -1 0 4 1 2.5 -> -4 -1 0 4 1.5 2.5"},
        {"face corner", face, "~ 'barrier' (#1 -> #1): face 0: 0 1 2 -> 0 1 1"},
        // Header fields in file order, unknownValue between spheres and boxes.
        {"header", header,
         "~ 'barrier' (#1 -> #1): size 184 -> 200; id 2A 01 00 00 -> 2A 01 00 01; radius 5.5 -> 6; "
         "center 0 0 1.25 -> 0 0 1.5; minimum -4 -1 0 -> -4.5 -1 0; maximum 4 1 2.5 -> 4 1 3; unknownValue 0 -> -3"},
        {"counts", counts, "~ 'barrier' (#1 -> #1): size 184 -> 180; vertices 3 -> 4; faces 1 -> 0"},
    };
    for (const auto& c : cases) {
        const Findings f = compare({barrierRecord()}, {c.after});
        EXPECT_THAT(f.lines, ElementsAre(c.line)) << c.what;
        EXPECT_TRUE(result.differ) << c.what;
    }
}

// Only names and order vary, so each line is a removal, an addition or a pure move. The expected
// lists fix the order of the findings as well as their content.
TEST_F(CompareTest, RecordsAddedRemovedRenamedAndMoved) {
    const struct {
        const char* before;
        const char* after;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc", "abc", {}},
        {"ac", "abc", {"+ 'b' (#2)"}},
        {"abc", "ac", {"- 'b' (#2)"}},
        {"abc", "bc", {"- 'a' (#1)"}},
        {"abc", "ab", {"- 'c' (#3)"}},
        {"", "ab", {"+ 'a' (#1)", "+ 'b' (#2)"}},
        // A rename is a removal and an addition at the same place.
        {"aXc", "aYc", {"- 'X' (#2)", "+ 'Y' (#2)"}},
        // Of two records that swapped, one moved: the old one on a tie.
        {"abcd", "acbd", {"> 'b' moved #2 -> #3"}},
        // The record whose partner lies farther ahead is the one that moved.
        {"abcde", "aebcd", {"> 'e' moved #5 -> #2"}},
        {"abcde", "acdeb", {"> 'b' moved #2 -> #5"}},
        {"abcdefg", "aefgbcd", {"> 'b' moved #2 -> #5", "> 'c' moved #3 -> #6", "> 'd' moved #4 -> #7"}},
        // A removed record stands where the walk meets it in the old file.
        {"abXc", "acb", {"> 'c' moved #4 -> #2", "- 'X' (#3)"}},
        {"aXbc", "cab", {"> 'c' moved #4 -> #1", "- 'X' (#2)"}},
        // Reversed: "c" keeps its place; "b" now stands before "a", though at the same index.
        {"abc", "cba", {"> 'b' moved #2 -> #2", "> 'a' moved #1 -> #3"}},
        {"Xab", "Yba", {"- 'X' (#1)", "+ 'Y' (#1)", "> 'a' moved #2 -> #3"}},
    };
    for (const auto& c : cases) {
        const Findings f = compare(NamedRecords(c.before), NamedRecords(c.after));
        EXPECT_EQ(f.lines, c.lines) << c.before << " -> " << c.after;
        // A move alone already makes the files differ, even when each record has an unchanged
        // partner.
        EXPECT_EQ(result.differ, !c.lines.empty()) << c.before << " -> " << c.after;
    }
}

// Whatever the heuristic decides about moves: records pair k-th with k-th,
// every record is accounted for exactly once, what stays unreported keeps its
// order, and the findings follow the new file.
TEST_F(CompareTest, RandomOrdersPairAndAccountForEveryRecord) {
    // Collects the bare indexes of the findings, without text, so that they can be checked against
    // a pairing worked out separately below.
    struct Events final : DiffSink {
        std::vector<std::int32_t> removals, additions;
        std::vector<std::pair<std::int32_t, std::int32_t>> moved;
        std::vector<std::int32_t> newOrder;  // new index of each finding but removals, in output order
        void removed(const RecordEntry& e) override { removals.push_back(e.index); }
        void added(const RecordEntry& e) override {
            additions.push_back(e.index);
            newOrder.push_back(e.index);
        }
        void changed(const RecordData& a, const RecordData& b, bool isMoved, const RecordDiff& d) override {
            // Records of the same name are identical here, so a pair may be reported only because
            // it moved, and its diff must be empty.
            EXPECT_TRUE(isMoved && !d.any());
            moved.emplace_back(a.index, b.index);
            newOrder.push_back(b.index);
        }
        // Both files end with their last record, so a note about trailing bytes would mean that
        // the reading lost its place.
        void trailingBytesDiffer(const TrailingBytes&, const TrailingBytes&) override { ADD_FAILURE(); }
    };
    // A fixed seed gives the same files on every run, so a failing trial can be repeated.
    bench::Rng rng(99);
    // Few names and short files make every kind of tangle; many names and
    // longer files make the name table grow and shrink.
    struct Shape {
        std::uint32_t names, length;
    };
    auto randomNames = [&](Shape shape) {
        std::string names;
        // The length is drawn from 0 up to and including the shape's length, so empty files take
        // part too.
        for (std::uint32_t n = rng.below(shape.length + 1); n > 0; --n) {
            names += static_cast<char>('A' + rng.below(shape.names));
        }
        return names;
    };
    for (int trial = 0; trial < 340; ++trial) {
        // The first 300 trials use five names in at most ten records, which gives many duplicates;
        // the last 40 use up to 150 records.
        const Shape shape = trial < 300 ? Shape{5, 10} : Shape{60, 150};
        const std::string before = randomNames(shape);
        std::string after = randomNames(shape);
        if (trial % 2 == 1 && !before.empty()) {  // mostly the same order: a few records moved
            after = before;
            for (int swaps = 0; swaps < 3; ++swaps) {
                // Both places may be the same or hold the same name; then the swap changes
                // nothing, which is why the expected result below is taken from the strings and
                // not from the number of swaps.
                std::swap(after[rng.below(static_cast<std::uint32_t>(after.size()))],
                          after[rng.below(static_cast<std::uint32_t>(after.size()))]);
            }
        }
        SCOPED_TRACE(before + " -> " + after);
        testing::writeFile(folder.file("old.col"), encodeRecords(NamedRecords(before)));
        testing::writeFile(folder.file("new.col"), encodeRecords(NamedRecords(after)));
        Events events;
        const DiffResult r = CompareCollisionFiles(folder.file("old.col"), folder.file("new.col"), events);
        // Each string determines its file completely, so the files differ exactly when the strings
        // do.
        EXPECT_EQ(r.differ, before != after);

        // The k-th of a name with the k-th: partner[i] in the new file, 0 for none.
        std::vector<std::int32_t> partner(before.size() + 1, 0);
        std::vector<bool> newPaired(after.size() + 1, false);
        for (std::size_t i = 0; i < before.size(); ++i) {
            // How many records of this name stand earlier in the old file. For "ABA" the second
            // "A" gets 1, so it must pair with the second "A" of the new file.
            const auto k = std::count(before.begin(), before.begin() + static_cast<long>(i), before[i]);
            for (std::size_t j = 0, seen = 0; j < after.size(); ++j) {
                // The counter advances only on a matching name, because the right side of && is
                // skipped otherwise. With "ABA" -> "AAB" the old records 1, 2 and 3 get the
                // partners 1, 3 and 2.
                if (after[j] == before[i] && seen++ == static_cast<std::size_t>(k)) {
                    partner[i + 1] = static_cast<std::int32_t>(j + 1);
                    newPaired[j + 1] = true;
                }
            }
        }
        std::vector<std::int32_t> removed, added;
        for (std::size_t i = 1; i <= before.size(); ++i) {
            if (partner[i] == 0) removed.push_back(static_cast<std::int32_t>(i));
        }
        for (std::size_t j = 1; j <= after.size(); ++j) {
            if (!newPaired[j]) added.push_back(static_cast<std::int32_t>(j));
        }
        // Comparing whole lists also checks that no index is reported twice and that removals come
        // in the order of the old file.
        EXPECT_EQ(events.removals, removed);
        EXPECT_EQ(events.additions, added);
        std::vector<bool> isMoved(before.size() + 1, false);
        for (const auto& [o, n] : events.moved) {
            // A reported move must join exactly the two records that the k-th with k-th rule
            // pairs.
            EXPECT_EQ(partner[static_cast<std::size_t>(o)], n);
            isMoved[static_cast<std::size_t>(o)] = true;
        }
        // The pairs left in place keep their order.
        std::int32_t lastNew = 0;
        for (std::size_t i = 1; i <= before.size(); ++i) {
            // Removed records have no new place and moved ones were reported, so neither limits
            // the order of the rest.
            if (partner[i] == 0 || isMoved[i]) continue;
            // Partners of the unreported pairs must rise strictly. If old #2 and #3 had the
            // partners 3 and 2 and neither was reported as moved, the reader would never learn of
            // the swap, and this check fails.
            EXPECT_GT(partner[i], lastNew) << "old #" << i;
            lastNew = partner[i];
        }
        // Removals are left out because they have no index in the new file; additions and moves
        // together must follow its order.
        EXPECT_TRUE(std::is_sorted(events.newOrder.begin(), events.newOrder.end()));
    }
}

TEST_F(CompareTest, MovedAndChangedIsOneLine) {
    std::vector<RecordSpec> after = NamedRecords("acbd");
    // The third record of "acbd" is "b", the one that the plain swap case reports as moved, so the
    // move and the new radius fall on the same pair.
    after[2].radius = 2;
    const Findings f = compare(NamedRecords("abcd"), after);
    EXPECT_THAT(f.lines, ElementsAre("~ 'b' (#2 -> #3): moved; radius 1 -> 2"));
}

TEST_F(CompareTest, DuplicateNamesPairInFileOrder) {
    // The k-th "wall" of the old file pairs with the k-th of the new one.
    const Findings same = compare({Named("wall", 1), Named("wall", 2)}, {Named("wall", 1), Named("wall", 3)});
    // The first pair is equal and stays silent, which shows that duplicates are not matched
    // crosswise.
    EXPECT_THAT(same.lines, ElementsAre("~ 'wall' (#2 -> #2): radius 2 -> 3"));

    const Findings dropped = compare({Named("wall", 1), Named("gate"), Named("wall", 2)}, {Named("gate"), Named("wall", 2)});
    // Pairing goes by name and count, not by likeness: the first old "wall" takes the only new
    // one, though the second has the same radius. So the first is moved and changed, and the
    // second is removed.
    EXPECT_THAT(dropped.lines, ElementsAre("~ 'wall' (#1 -> #2): moved; radius 1 -> 2", "- 'wall' (#3)"));

    // The second "wall" is passed over like the first, but only the first has a partner.
    const Findings passed = compare({Named("wall", 1), Named("wall", 2), Named("b"), Named("c")},
                                    {Named("b"), Named("c"), Named("wall", 1)});
    EXPECT_THAT(passed.lines, ElementsAre("- 'wall' (#2)", "> 'wall' moved #1 -> #3"));

    const Findings extra = compare({Named("wall", 1)}, {Named("wall", 1), Named("gate"), Named("wall", 1)});
    // With one old "wall" the first new one is its partner, and the second is an addition although
    // its content is identical.
    EXPECT_THAT(extra.lines, ElementsAre("+ 'gate' (#2)", "+ 'wall' (#3)"));
}

TEST_F(CompareTest, NamesAreTheBytesBeforeTheFirstZero) {
    RecordSpec padded = barrierRecord();
    // The explicit length of 12 keeps the zero and the four bytes after it; without it the string
    // would end at the zero and the case would test nothing.
    padded.name = std::string("barrier\0junk", 12);
    EXPECT_THAT(compare({barrierRecord()}, {padded}).lines, IsEmpty());
    EXPECT_FALSE(result.differ);

    // Case counts; so do bytes beyond ASCII, shown in UTF-8, and quotes are escaped.
    const Findings f = compare({Named("Gate")}, {Named("gate"), Named("T\xFCr'\x01")});
    // The two spellings of "gate" do not pair, so one is removed and one added. Byte FC comes out
    // as the two UTF-8 bytes C3 BC, while the quote and the control byte become \x27 and \x01.
    EXPECT_THAT(f.lines, ElementsAre("- 'Gate' (#1)", "+ 'gate' (#1)", "+ 'T\xC3\xBCr\\x27\\x01' (#2)"));
}

// Comparing with == would fail in both directions here: 0 and -0 would count as equal, and a
// not-a-number would differ from itself. The bits decide instead, so an untouched file always
// equals its copy.
TEST_F(CompareTest, FloatsAreEqualOnlyWhenTheirBitsAre) {
    // Two quiet not-a-numbers that differ only in their payload, built from bits because no float
    // literal can give the payload.
    const float nan1 = std::bit_cast<float>(0x7FC00001u);
    const float nan2 = std::bit_cast<float>(0x7FC00002u);
    const struct {
        float before, after;
        std::string item;  // empty: equal
    } cases[] = {
        {0.0f, -0.0f, "radius 0 -> -0"},
        {nan1, nan1, ""},
        {nan1, nan2, "radius NaN(0x7FC00001) -> NaN(0x7FC00002)"},
        // A signalling not-a-number, which stops the report, is data here.
        {std::bit_cast<float>(0x7F800001u), nan1, "radius NaN(0x7F800001) -> NaN(0x7FC00001)"},
        {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), "radius Infinity -> -Infinity"},
        {0.1f, std::nextafter(0.1f, 1.0f), "radius 0.1 -> 0.10000001"},
        {1e-45f, 1e-45f, ""},
    };
    for (const auto& c : cases) {
        // The radius is the only difference between the two records, so the expected line holds
        // exactly one item after its head.
        const Findings f = compare({Named("n", c.before)}, {Named("n", c.after)});
        if (c.item.empty()) {
            EXPECT_THAT(f.lines, IsEmpty()) << std::bit_cast<std::uint32_t>(c.before);
        } else {
            EXPECT_THAT(f.lines, ElementsAre("~ 'n' (#1 -> #1): " + c.item)) << c.item;
        }
    }
}

TEST_F(CompareTest, AtMostTenElementItemsPerSection) {
    RecordSpec before = barrierRecord(), after = barrierRecord();
    // Equal sizes on both sides keep the size field out of the line, although 25 and 27 vertices
    // would otherwise give sizes 24 bytes apart.
    before.size = after.size = 100;
    before.vertices.assign(25, {0, 0, 0});
    after.vertices.assign(27, {0, 0, 0});
    // Changes the even vertices 0 to 24, all of which exist in the old record. The line names the
    // ten from 0 to 18 and sums up 20, 22 and 24 as "3 more"; the added vertices 25 and 26 show
    // only in the count.
    for (std::size_t i = 0; i < 13; ++i) after.vertices[2 * i].x = 1;  // 13 changed, two added
    // One change in another section, to show that the limit applies to each section and that the
    // items after a shortened one still appear.
    after.faces[0].surface = 1;
    const Findings f = compare({before}, {after});
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0],
              "~ 'barrier' (#1 -> #1): vertices 25 -> 27; vertex 0: 0 0 0 -> 1 0 0; "
              "vertex 2: 0 0 0 -> 1 0 0; vertex 4: 0 0 0 -> 1 0 0; vertex 6: 0 0 0 -> 1 0 0; vertex 8: 0 0 0 -> 1 0 0; "
              "vertex 10: 0 0 0 -> 1 0 0; vertex 12: 0 0 0 -> 1 0 0; vertex 14: 0 0 0 -> 1 0 0; "
              "vertex 16: 0 0 0 -> 1 0 0; vertex 18: 0 0 0 -> 1 0 0; and 3 more; face 0 surface 12 -> 1");
    // The structure keeps all of them (for JSON).
    ASSERT_EQ(f.pairs.size(), 1u);
    EXPECT_EQ(f.pairs[0].sections[SectionNumber(Section::Vertices)].changed.size(), 13u);
}

TEST_F(CompareTest, FileCutShort) {
    // The cuts fall in the second record, so the first one also shows that whole records before a
    // cut are still compared and found equal.
    RecordSpec mesh = barrierRecord();
    mesh.name = "mesh";
    mesh.faces = {{0, 1, 2, 1}, {1, 2, 0, 1}, {2, 0, 1, 1}};
    const std::string whole = encodeRecords({barrierRecord(), mesh});
    // The first record takes 192 bytes, so this one starts at offset 192.
    const std::size_t meshStart = testing::recordLength(barrierRecord());
    // A face takes 16 bytes and the three faces end the file. The whole file has 416 bytes, so
    // they start at 368, and a cut at 368 + 16 + 5 leaves one whole face and a part of the second.
    const std::size_t facesStart = meshStart + testing::recordLength(mesh) - 3 * 16;
    const struct {
        std::size_t length;
        std::vector<std::string> lines;
    } cases[] = {
        // Inside the faces: compared as far as it goes; the cut is a difference.
        {facesStart + 16 + 5, {"~ 'mesh' (#2 -> #2): end complete -> cut in faces at 1 of 3"}},
        {facesStart, {"~ 'mesh' (#2 -> #2): end complete -> cut in faces at 0 of 3"}},
        // Before the box count: the fields not read are not compared.
        {meshStart + 72 + 4 + 20 + 4 + 2, {"~ 'mesh' (#2 -> #2): end complete -> cut before boxes"}},
        {meshStart + 72 + 4 + 20, {"~ 'mesh' (#2 -> #2): end complete -> cut before unknownValue"}},
        // Inside the header: no record, and the bytes left are a note.
        {meshStart + 40, {"- 'mesh' (#2)", "# bytes after the last record differ: 0 bytes at offset 416 -> 40 bytes at offset 192"}},
    };
    for (const auto& c : cases) {
        const Findings f = compare(whole, whole.substr(0, c.length));
        EXPECT_EQ(f.lines, c.lines) << c.length;
        EXPECT_TRUE(result.differ) << c.length;
    }
    // The same cut on both sides is no difference; a change before it still is.
    const std::string cut = whole.substr(0, facesStart + 20);
    EXPECT_THAT(compare(cut, cut).lines, IsEmpty());
    EXPECT_FALSE(result.differ);
    std::string changed = cut;
    // A face holds three corners of 4 bytes and then its surface, so byte 12 is the lowest byte of
    // the surface in little-endian order, and 1 becomes 9.
    changed[facesStart + 12] = 9;  // the first face's surface
    EXPECT_THAT(compare(cut, changed).lines, ElementsAre("~ 'mesh' (#2 -> #2): face 0 surface 1 -> 9"));
}

TEST_F(CompareTest, BytesAfterTheLastRecordAreANoteWhenTheyDiffer) {
    const std::string records = encodeRecords({barrierRecord()});
    RecordSpec untagged = barrierRecord();
    // The record is well formed apart from its tag, so the tag alone makes its 192 bytes count as
    // trailing ones.
    untagged.tag = "coll";
    const struct {
        std::string before, after;
        std::vector<std::string> lines;
    } cases[] = {
        {records + "abc", records + "abc", {}},
        {records + "abc", records + "abd", {"# bytes after the last record differ: 3 bytes at offset 192 -> 3 bytes at offset 192"}},
        {records, records + "xy", {"# bytes after the last record differ: 0 bytes at offset 192 -> 2 bytes at offset 192"}},
        // A record without the tag ends the records: the rest is such bytes.
        {records + encodeRecords({untagged}), records,
         {"# bytes after the last record differ: 192 bytes at offset 192 -> 0 bytes at offset 192"}},
    };
    for (const auto& c : cases) {
        const Findings f = compare(c.before, c.after);
        EXPECT_EQ(f.lines, c.lines);
        // The two outcomes are separate: a note can be printed while the files still count as
        // equal, because all their records match.
        EXPECT_FALSE(result.differ) << "notes do not count";
    }
}

TEST_F(CompareTest, AnUnreadableFileIsAFailureBeforeAnyFinding) {
    testing::writeFile(folder.file("old.col"), encodeRecords({barrierRecord()}));
    // The missing file stands on each side once, and the third pair passes a folder, which has a
    // path that exists but cannot be read as a file.
    for (const auto& [before, after] : {std::pair{folder.file("old.col"), folder.file("gone.col")},
                                        std::pair{folder.file("gone.col"), folder.file("old.col")},
                                        std::pair{folder.file("old.col"), folder.path()}}) {
        Findings f;
        EXPECT_THROW(CompareCollisionFiles(before, after, f), Failure) << before << " " << after;
        // The signal that the files are open must not come before the failure, or a sink that
        // starts its document there, as JsonSink does, would leave a half-written one.
        EXPECT_FALSE(f.opened);
        EXPECT_THAT(f.lines, IsEmpty());
    }
}

// The JSON of a few findings, written out by hand.
TEST_F(CompareTest, JsonDocument) {
    RecordSpec changed = barrierRecord();
    changed.radius = 6;
    // Only the sign of a zero changes, which JSON has to keep as -0; written as 0 the finding
    // would show two equal numbers.
    changed.vertices[1].z = -0.0f;
    changed.faces[0].surface = 7;
    const std::string trailing = "xyz";
    // Both files hold two records of 192 bytes, so the trailing bytes start at 384 in each, and
    // only the new file has any: three.
    testing::writeFile(folder.file("old.col"), encodeRecords({barrierRecord(), Named("gone")}));
    testing::writeFile(folder.file("new.col"), encodeRecords({changed, Named("T\xFCr")}) + trailing);
    JsonSink sink;
    const DiffResult r = CompareCollisionFiles(folder.file("old.col"), folder.file("new.col"), sink);
    // Closes the list of findings and notes and adds the final flag; before this call the text is
    // not valid JSON.
    sink.json.end(sink.out, r.differ);
    EXPECT_EQ(sink.out,
              "{\"old\": \"old.col\", \"new\": \"new \\\"1\\\".col\", \"findings\": [\n"
              "  {\"finding\": \"changed\", \"name\": \"barrier\", \"oldIndex\": 1, \"newIndex\": 1, \"moved\": false, "
              "\"fields\": [{\"field\": \"radius\", \"old\": 5.5, \"new\": 6}], \"sections\": ["
              "{\"section\": \"vertices\", \"oldCount\": 3, \"newCount\": 3, \"elements\": "
              "[{\"index\": 1, \"old\": [1, 0, 0], \"new\": [1, 0, -0]}]}, "
              "{\"section\": \"faces\", \"oldCount\": 1, \"newCount\": 1, \"elements\": "
              "[{\"index\": 0, \"old\": {\"vertices\": [0, 1, 2], \"surface\": 12}, "
              "\"new\": {\"vertices\": [0, 1, 2], \"surface\": 7}}]}]},\n"
              "  {\"finding\": \"removed\", \"name\": \"gone\", \"oldIndex\": 2, \"newIndex\": null},\n"
              "  {\"finding\": \"added\", \"name\": \"T\xC3\xBCr\", \"oldIndex\": null, \"newIndex\": 2}\n"
              "], \"notes\": [\n"
              "  {\"note\": \"trailingBytes\", \"old\": {\"offset\": 384, \"length\": 0}, "
              "\"new\": {\"offset\": 384, \"length\": 3}}\n"
              "], \"differ\": true}\n");
}

// Floats read as the JSON export writes them, a NaN's payload included, so
// that a script can match a finding against the export of either file.
TEST_F(CompareTest, JsonFloatsAreTheExportsExactTexts) {
    RecordSpec before = Named("n", std::bit_cast<float>(0x7FC00001u));
    // A quiet not-a-number becomes a signalling one. Any step that did arithmetic on it could turn
    // it into a quiet one and lose the text expected below.
    RecordSpec after = Named("n", std::bit_cast<float>(0x7F800002u));
    after.vertices[0].x = std::bit_cast<float>(0xFFC00003u);
    testing::writeFile(folder.file("old.col"), encodeRecords({before}));
    testing::writeFile(folder.file("new.col"), encodeRecords({after}));
    JsonSink sink;
    CompareCollisionFiles(folder.file("old.col"), folder.file("new.col"), sink);
    // The hexadecimal digits are in lower case here, unlike in the text lines, where the same
    // value reads NaN(0x7FC00001). The document is not closed, since only parts of it are searched
    // for.
    EXPECT_NE(sink.out.find("{\"field\": \"radius\", \"old\": \"NaN(0x7fc00001)\", \"new\": \"NaN(0x7f800002)\"}"),
              std::string::npos)
        << sink.out;
    EXPECT_NE(sink.out.find("\"new\": [\"NaN(0xffc00003)\", 0, 0]"), std::string::npos) << sink.out;
}

// A record with many changed elements leaves in several parts, which join to
// the same document.
TEST_F(CompareTest, JsonOfALargeRecordIsDrainedAsItGrows) {
    RecordSpec before = barrierRecord(), after = barrierRecord();
    // All 20000 vertices change, each with an entry of about 50 characters, so the finding grows
    // to about a million characters.
    before.vertices.assign(20000, {1, 2, 3});
    after.vertices.assign(20000, {1, 2, 4});
    testing::writeFile(folder.file("old.col"), encodeRecords({before}));
    testing::writeFile(folder.file("new.col"), encodeRecords({after}));
    // Keeps what the writer leaves in the string when changed returns. It does not begin a
    // document, so the joined text is the one finding alone.
    struct Sink final : DiffSink {
        explicit Sink(DiffJsonWriter::Drain drain) : json(std::move(drain)) {}
        DiffJsonWriter json;
        std::string piece;
        std::string joined;
        void changed(const RecordData& a, const RecordData& b, bool moved, const RecordDiff& d) override {
            json.changed(piece, a, b, moved, d);
            joined += piece;
            piece.clear();
        }
        void removed(const RecordEntry&) override {}
        void added(const RecordEntry&) override {}
        void trailingBytesDiffer(const TrailingBytes&, const TrailingBytes&) override {}
    };
    int drains = 0;
    std::string drained;
    // Takes each part over and empties the string, so a part holds only what came since the last
    // drain. The size check would fail if the writer let the text pile up.
    Sink streaming([&](std::string& text) {
        ++drains;
        EXPECT_LT(text.size(), 100'000u);
        drained += text;
        text.clear();
    });
    CompareCollisionFiles(folder.file("old.col"), folder.file("new.col"), streaming);
    // Without a drain the whole finding gathers in the sink's own string, which gives the text to
    // compare with.
    Sink whole({});
    CompareCollisionFiles(folder.file("old.col"), folder.file("new.col"), whole);
    // Guards against a drain called only once or twice: with parts below 100,000 characters a text
    // of this length needs many.
    EXPECT_GT(drains, 10);
    // The drained parts come first, because the rest is taken over only when changed returns. This
    // simple joining holds because there is just one finding.
    EXPECT_EQ(drained + streaming.joined, whole.joined);
    EXPECT_THAT(whole.joined, ::testing::HasSubstr("{\"index\": 19999, \"old\": [1, 2, 3], \"new\": [1, 2, 4]}]}]}"));
}

// --- a generated file against itself, and with one float changed ---

struct FloatPlace {
    std::size_t offset = 0;  // in the file
    std::int32_t record = 0;
    // Decides which of the members below count: the field for a header float, otherwise the
    // section and element. The others keep filler values.
    bool header = false;
    HeaderField field = HeaderField::Radius;
    Section section = Section::Spheres;
    std::uint32_t element = 0;
};

// Every float of the records, located by the format's layout, independent of
// the code under test.
std::vector<FloatPlace> FloatsOf(const std::vector<RecordSpec>& records) {
    std::vector<FloatPlace> places;
    std::size_t start = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const RecordSpec& record = records[r];
        const auto index = static_cast<std::int32_t>(r + 1);
        // One entry for each of the ten header floats in file order. Centre, minimum and maximum
        // appear three times because each has three coordinates, and a change in any of them is
        // reported as the same field.
        const HeaderField fields[] = {HeaderField::Radius, HeaderField::Center, HeaderField::Center,
                                      HeaderField::Center, HeaderField::Minimum, HeaderField::Minimum,
                                      HeaderField::Minimum, HeaderField::Maximum, HeaderField::Maximum,
                                      HeaderField::Maximum};
        // The floats start at byte 32 of the record and fill the bytes up to 71; the sphere count
        // follows at 72.
        for (std::size_t k = 0; k < 10; ++k) places.push_back({start + 32 + 4 * k, index, true, fields[k]});
        // The first sphere, just behind the 4 bytes of the sphere count.
        std::size_t at = start + 76;
        // Records the floats of each element and then moves on to the next section. The size of an
        // element is given apart from its floats: a sphere has 4 floats in 20 bytes, and the last
        // 4 bytes are its surface, which must not be picked.
        auto section = [&](Section s, std::size_t count, std::size_t floats, std::size_t size) {
            for (std::size_t i = 0; i < count; ++i) {
                for (std::size_t k = 0; k < floats; ++k) {
                    places.push_back({at + i * size + 4 * k, index, false, HeaderField::Radius, s,
                                      static_cast<std::uint32_t>(i)});
                }
            }
            // Steps over the elements and the 4-byte number behind them. With one sphere this goes
            // from 76 to 100, and the extra step after the spheres leads to the first box at 104.
            at += count * size + 4;
        };
        section(Section::Spheres, record.spheres.size(), 4, 20);
        at += 4;  // unknownValue; the box count is skipped by section()
        section(Section::Boxes, record.boxes.size(), 6, 28);
        section(Section::Vertices, record.vertices.size(), 3, 12);
        // Faces are left out because they hold no floats, so the next record is found by the
        // length of the whole record and not from the position reached here.
        start += testing::recordLength(record);
    }
    return places;
}

TEST_F(CompareTest, GeneratedFileAgainstItselfAndWithOneFloatChanged) {
    bench::SyntheticRecords generator(7);
    std::vector<RecordSpec> records;
    std::size_t bytes = 0;
    // Several megabytes of records make the comparison read far more than the small files of the
    // other tests do.
    while (bytes < 3'000'000) {
        records.push_back(generator.next(400'000));
        bytes += testing::recordLength(records.back());
    }
    const std::string file = encodeRecords(records);
    // The equal comparison comes first: if it reported anything, the single finding expected in
    // each trial below could not be trusted to come from the changed bit.
    const Findings same = compare(file, file);
    EXPECT_THAT(same.lines, IsEmpty());
    EXPECT_FALSE(result.differ);

    const std::vector<FloatPlace> floats = FloatsOf(records);
    bench::Rng rng(2024);
    for (int trial = 0; trial < 40; ++trial) {
        const FloatPlace place = floats[rng.below(static_cast<std::uint32_t>(floats.size()))];
        std::string changed = file;
        // Flips one bit in one of the float's four bytes. That always changes the bits, so a
        // finding is due even if the new value is a not-a-number or differs too little to matter.
        changed[place.offset + rng.below(4)] ^= static_cast<char>(1u << rng.below(8));
        const Findings f = compare(file, changed);
        ASSERT_EQ(f.lines.size(), 1u) << "trial " << trial;
        ASSERT_EQ(f.pairs.size(), 1u);
        const Findings::Pair& pair = f.pairs[0];
        EXPECT_EQ(pair.before, place.record);
        EXPECT_EQ(pair.after, place.record);
        EXPECT_FALSE(pair.moved);
        // Reads the name back from the encoded record, where it takes 20 bytes from offset 8.
        // Passing through c_str cuts it at the first zero, or after 20 bytes if there is none.
        const std::string name = testing::encodeRecords({records[static_cast<std::size_t>(place.record - 1)]})
                                     .substr(8, 20)
                                     .c_str();
        const std::string head = "~ " + QuotedName(name) + " (#" + std::to_string(place.record) + " -> #" +
                                 std::to_string(place.record) + "): ";
        EXPECT_THAT(f.lines[0], ::testing::StartsWith(head));
        // Items are separated by "; ", so its absence shows that one flipped bit gives one item
        // and does not spill into neighbouring fields.
        EXPECT_EQ(f.lines[0].find("; "), std::string::npos) << "one item: " << f.lines[0];
        if (place.header) {
            EXPECT_THAT(pair.fields, ElementsAre(place.field)) << f.lines[0];
        } else {
            EXPECT_THAT(pair.fields, IsEmpty()) << f.lines[0];
            // Goes through every section, so a change reported in the wrong one is caught as well
            // as a missing one.
            for (const Section s : kSectionsInFileOrder) {
                const SectionDiff& sd = pair.sections[SectionNumber(s)];
                EXPECT_FALSE(sd.countDiffers);
                if (s == place.section) {
                    EXPECT_THAT(sd.changed, ElementsAre(place.element)) << f.lines[0];
                } else {
                    EXPECT_THAT(sd.changed, IsEmpty()) << f.lines[0];
                }
            }
            // Indexed by section number, so the order must be that of the sections. Faces need no
            // entry, since no place lies in them.
            const char* kinds[] = {"sphere ", "box ", "vertex "};
            EXPECT_THAT(f.lines[0], ::testing::StartsWith(head + kinds[SectionNumber(place.section)] +
                                                          std::to_string(place.element) + ": "));
        }
        EXPECT_TRUE(result.differ);
    }
}

// The walk's table of pending records against a plain list: names found in
// file order through growth, settling in any order and trimming.
TEST(PendingRecordsTest, AgreesWithAPlainListOfUnsettledRecords) {
    bench::Rng rng(5);
    // Three names give long runs of duplicates, 3000 give mostly different names, and 40 lie
    // between.
    for (const std::uint32_t names : {3u, 40u, 3000u}) {
        PendingRecords pending;
        std::vector<RecordEntry> model;  // unsettled, in file order
        // Indexes count from 1, and next is the one the coming record will get.
        std::int32_t next = 1, trimmed = 1;
        for (int step = 0; step < 20000; ++step) {
            // Slightly more additions than removals let the table grow by about one record in ten
            // steps, to some 2000 in all. An empty list forces an addition, since there would be
            // nothing to settle.
            if (rng.chance(0.55) || model.empty()) {
                // The random offset serves as a fingerprint: a lookup that returned another
                // record's data would show it.
                RecordEntry e{"n" + std::to_string(rng.below(names)), next++, rng.next()};
                pending.add(e);
                model.push_back(e);
            } else {
                // Mostly the oldest record is settled, so that trimming makes progress; the other
                // picks leave gaps behind older records that are still open.
                const std::size_t victim = rng.chance(0.7) ? 0 : rng.below(static_cast<std::uint32_t>(model.size()));
                pending.settle(model[victim].index);
                model.erase(model.begin() + static_cast<long>(victim));
                // The oldest unsettled index, or next when none is left. With 3, 5 and 8 open,
                // settling 5 leaves this at 3, and settling 3 after that moves it to 8.
                trimmed = model.empty() ? next : model.front().index;
                pending.trimBefore(trimmed);
            }
            const std::string name = "n" + std::to_string(rng.below(names));
            std::vector<const RecordEntry*> same;
            for (const RecordEntry& e : model) {
                if (e.name == name) same.push_back(&e);
            }
            // Counts only unsettled records of the name, from 0. Asking beyond their number must
            // give null, which the comparison with same.size() covers.
            const std::size_t k = rng.below(4);
            const RecordEntry* found = pending.withName(name, k);
            // Stops the test on a mismatch, because the lines below read same[k], which exists
            // only if this holds.
            ASSERT_EQ(found != nullptr, k < same.size()) << name << " " << k;
            if (found) {
                EXPECT_EQ(found->index, same[k]->index);
                EXPECT_EQ(found->offset, same[k]->offset);
            }
            // Runs from 0, where nothing can be counted, up to next, where every unsettled record
            // of the name is.
            const std::int32_t limit = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(next + 1)));
            EXPECT_EQ(pending.countBefore(name, limit),
                      static_cast<std::size_t>(std::count_if(same.begin(), same.end(),
                                                             [&](const RecordEntry* e) { return e->index < limit; })));
            // The probe also hits 0, which no record has, the index not yet given out, and records
            // already settled or trimmed; all of these must give null.
            const std::int32_t probe = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(next + 1)));
            const bool unsettled = std::any_of(model.begin(), model.end(), [&](const RecordEntry& e) { return e.index == probe; });
            EXPECT_EQ(pending.at(probe) != nullptr, unsettled) << probe;
        }
    }
}

}  // namespace
}  // namespace brantel
