/*
 * Exercises the report's text model: fixed cases compare its strings, offsets and counts with
 * values worked out by hand, while random and specially shaped edits run on ReportText and on a
 * plain reference model side by side. Those longer runs compare both models after each step, so a
 * difference shows at the edit that caused it. A recording observer counts notices, and the saving
 * tests read the written file back from a temporary folder. The last part compares a report with
 * page warming against one without, then watches a warmer directly through the resident pages of a
 * mapped range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "report/PageWarmer.h"
#include "report/ReportText.h"
#include "support/NaiveText.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::expectSameModel;
using testing::NaiveText;
using testing::readFile;
using testing::TempFolder;

// Each entry goes through AddLine and so gets its own line break: {"a", "b"} on an empty report
// gives "a\r\nb\r\n", which is three pieces, the last one empty. Tests below rely on that empty
// last piece.
ReportText& fill(ReportText& text, std::initializer_list<std::string_view> entries) {
    for (auto e : entries) text.AddLine(e);
    return text;
}

// Only CR LF together separates pieces, and an empty last piece is not counted as a line. So
// "a\r\n" has two pieces but one line, "a\r\n\r\n" has three pieces and two lines, and "a\rb\nc"
// or "\n\r" stay a single line.
TEST(ReportTextLineModel, LineCountFollowsThePieces) {
    struct Case {
        std::string text;
        std::size_t lines;
    };
    const Case cases[] = {
        {"", 0},        {"a", 1},           {"a\r\n", 1},      {"a\r\n\r\n", 2},
        {"a\rb\nc", 1}, {"\r\n", 1},        {"a\r\nb", 2},     {"\n\r", 1},
    };
    for (const auto& c : cases) {
        ReportText text;
        text.ReplaceLine(0, c.text);  // the empty text has one (empty) piece
        // The bytes must be stored unchanged first, or the count below would be checked against a
        // different text.
        ASSERT_EQ(std::string(text.WholeText()), c.text);
        EXPECT_EQ(text.LineCount(), c.lines) << ::testing::PrintToString(c.text);
    }
}

TEST(ReportTextLineModel, AddLineAfterLineBreakAppendsEntryAndBreak) {
    ReportText text;
    EXPECT_EQ(text.AddLine("first"), 0);
    EXPECT_EQ(text.AddLine("a\r\nb"), 1);  // two lines from one entry
    EXPECT_EQ(text.AddLine("c\r\n"), 3);   // leaves an empty line behind it
    EXPECT_EQ(text.AddLine("d"), 5);
    EXPECT_EQ(std::string(text.WholeText()), "first\r\na\r\nb\r\nc\r\n\r\nd\r\n");
    EXPECT_EQ(text.LineCount(), 6u);
    EXPECT_EQ(text.GetLine(4), "");
    EXPECT_EQ(text.GetLine(5), "d");
}

TEST(ReportTextLineModel, AddLineToTextWithoutFinalBreakPutsTheBreakFirst) {
    ReportText text;
    fill(text, {"x"});
    text.ReplaceLine(1, "tail");  // the empty last piece: no break after it
    ASSERT_EQ(std::string(text.WholeText()), "x\r\ntail");
    EXPECT_EQ(text.AddLine("more"), 2);
    EXPECT_EQ(std::string(text.WholeText()), "x\r\ntail\r\nmore");
    EXPECT_EQ(text.LineCount(), 3u);
}

TEST(ReportTextLineModel, GetLineIsCappedAndForgiving) {
    ReportText text;
    const std::string longLine(5000, 'q');
    fill(text, {longLine, "short"});
    // GetLine cuts a line at its limit while lineText hands out all 5000 bytes, so code that needs
    // a whole long line has to use lineText.
    EXPECT_EQ(text.GetLine(0).size(), ReportText::kGetLineLimit);
    EXPECT_EQ(text.lineText(0).size(), 5000u);
    EXPECT_EQ(text.GetLine(1), "short");
    // Index 2 is the empty last piece and 99 does not exist; both give an empty string, so the
    // result alone does not tell them apart.
    EXPECT_EQ(text.GetLine(2), "");
    EXPECT_EQ(text.GetLine(99), "");
}

TEST(ReportTextLineModel, ReplaceLinePutsCaretAfterTextAndScrollsThere) {
    ReportText text;
    fill(text, {"path", "wait", ""});
    const auto before = text.scrollRequest().serial;
    text.ReplaceLine(2, "3 collision object(s)");
    EXPECT_EQ(std::string(text.WholeText()), "path\r\nwait\r\n3 collision object(s)\r\n");
    // "path" and "wait" with their breaks take 4 + 2 + 4 + 2 = 12 bytes and the new text has 21,
    // so the caret stands at 33, before the line's own break. The scroll request carries the same
    // offset.
    EXPECT_EQ(text.SelectionStart(), 12u + 21u);
    EXPECT_EQ(text.SelectionLength(), 0u);
    EXPECT_EQ(text.scrollRequest().serial, before + 1);
    EXPECT_EQ(text.scrollRequest().offset, 33u);
}

TEST(ReportTextLineModel, ReplaceAndDeleteOfMissingLinesDoNothing) {
    ReportText text;
    fill(text, {"a", "b"});
    // The two entries make pieces 0 to 2, so 3 is the first index that misses. The unchanged
    // serial shows that a missed replacement does not ask for a scroll either.
    const auto serial = text.scrollRequest().serial;
    text.ReplaceLine(3, "zzz");
    text.DeleteLine(7);
    EXPECT_EQ(std::string(text.WholeText()), "a\r\nb\r\n");
    EXPECT_EQ(text.scrollRequest().serial, serial);
}

TEST(ReportTextLineModel, DeleteLineRemovesPieceAndBreakOrOnlyTheLastPiece) {
    ReportText text;
    fill(text, {"a", "b", "c"});
    text.DeleteLine(1);
    EXPECT_EQ(std::string(text.WholeText()), "a\r\nc\r\n");
    // Piece 2 is the empty one after the final break, so this gives "a\r\nc\r\nend". Deleting it
    // again takes the three letters and leaves the break before them, which restores the empty
    // last piece.
    text.ReplaceLine(2, "end");
    text.DeleteLine(2);  // the last piece: its characters only
    EXPECT_EQ(std::string(text.WholeText()), "a\r\nc\r\n");
    text.DeleteLine(0);
    EXPECT_EQ(std::string(text.WholeText()), "c\r\n");
}

TEST(ReportTextLineModel, ClearTextEmptiesEverything) {
    ReportText text;
    fill(text, {"a", "b"});
    // Offset 3 is the start of "b". A selection start other than zero is needed here, or its
    // return to zero after clearing would prove nothing.
    text.SetSelectionStart(3);
    text.ClearText();
    EXPECT_EQ(text.WholeText(), "");
    EXPECT_EQ(text.LineCount(), 0u);
    EXPECT_EQ(text.SelectionStart(), 0u);
    EXPECT_EQ(text.AddLine("again"), 0);
}

TEST(ReportTextLineModel, LineOfOffsetMapsBreaksToTheLineBeforeThem) {
    ReportText text;
    fill(text, {"ab", "", "cde"});
    struct Case {
        std::uint64_t offset;
        std::size_t line;
    };
    for (const Case c : {Case{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 2}, {9, 2}, {11, 3}, {500, 3}}) {
        EXPECT_EQ(text.lineOfOffset(c.offset), c.line) << "offset " << c.offset;
    }
}

// Random edits, large ones included, against the obvious model: covers edits
// that move the front, edits that move the tail, growth past the front room,
// and lone CRs and LFs on either side of the line index's checkpoints.
TEST(ReportTextLineModel, RandomEditsMatchTheObviousModel) {
    // The fixed seed repeats the same edits on each run. Taking remainders of the generator's
    // output, rather than using a standard distribution, keeps the sequence the same across
    // standard libraries.
    std::mt19937 random(20261216);
    const char alphabet[] = {'a', 'b', '\r', '\n', ' '};
    auto randomText = [&](std::size_t maxLength) {
        std::string s(random() % (maxLength + 1), 'x');
        // Two of the five characters are halves of a line break, so entries often begin or end
        // with one. An entry ending in CR, for example, puts CR CR LF into the text once its own
        // break follows.
        for (char& c : s) c = alphabet[random() % sizeof alphabet];
        return s;
    };
    // Checkpoints at every start, close together, and as the window has them.
    const LineIndexSpacing spacings[] = {{1, 1}, {3, 8}, {5, 40}, {}};
    for (std::size_t round = 0; round < 80; ++round) {
        // Eighty rounds over four spacings give each spacing twenty runs, each starting from an
        // empty report.
        ReportText text(spacings[round % std::size(spacings)]);
        NaiveText naive;
        for (int step = 0; step < 120; ++step) {
            const std::size_t pieces = naive.pieces().size();
            // The range reaches two past the last valid piece index, so replacing and deleting
            // missing lines is mixed in with real edits.
            const std::size_t line = random() % (pieces + 2);
            const bool big = random() % 25 == 0;
            switch (random() % 4) {
                case 0: {
                    const std::string entry = randomText(big ? 9000 : 12);
                    // Has to be read before the reference model gets the entry, since AddLine
                    // returns the line count as it was before the call.
                    const auto expected = static_cast<std::int64_t>(naive.lineCount());
                    ASSERT_EQ(text.AddLine(entry), expected);
                    naive.add(entry);
                    break;
                }
                case 1: {
                    const std::string replacement = randomText(big ? 6000 : 12);
                    text.ReplaceLine(line, replacement);
                    naive.replace(line, replacement);
                    break;
                }
                case 2:
                    text.DeleteLine(line);
                    naive.remove(line);
                    break;
                default:
                    // The text is cleared in about one step of forty, so some three times in 120
                    // steps, which lets it grow in between. The other steps that come here edit
                    // nothing and just compare again.
                    if (random() % 10 == 0) {
                        text.ClearText();
                        naive.s.clear();
                    }
            }
            expectSameModel(text, naive);
        }
    }
}

std::vector<std::string> repeated(const std::vector<std::string>& entries, int times) {
    std::vector<std::string> out;
    for (int k = 0; k < times; ++k) out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

// Gives `count` pieces with count - 1 breaks between them and none at the end. Used as a
// replacement, it turns one piece into `count`: joinedByBreaks("", 300) is 299 breaks, which make
// 300 empty pieces.
std::string joinedByBreaks(const std::string& piece, int count) {
    std::string out = piece;
    for (int k = 1; k < count; ++k) out.append("\r\n").append(piece);
    return out;
}

// Add appends and ignores `line`; Delete ignores `text`.
struct IndexEdit {
    enum Kind { Replace, Delete, Add } kind;
    std::size_t line;
    std::string text;
};
// The entries are appended one by one, then the edits run in order. Each edit's line index
// therefore refers to the text as the earlier edits left it, so inserting or moving an edit
// changes what the later ones hit.
struct AwkwardText {
    const char* what;
    LineIndexSpacing spacing;
    std::vector<std::string> entries;
    std::vector<IndexEdit> edits;
};

std::vector<AwkwardText> awkwardTexts() {
    std::vector<std::string> numbered;
    for (int k = 0; k < 300; ++k) numbered.push_back("line " + std::to_string(k));
    // One piece of 700 bytes among pieces of at most 8 is the longest by far, so the last case can
    // shorten it, bring a long one back and delete that.
    numbered[150] = std::string(700, 'W');
    std::string longWithStrayBreaks(3000, 'M');
    // Stray CRs and LFs alternate because the step is odd: CR at 13, LF at 110, CR at 207. They
    // are never adjacent, so they form no break and the 3000 bytes stay one piece.
    for (std::size_t k = 13; k < longWithStrayBreaks.size(); k += 97)
        longWithStrayBreaks[k] = k % 2 ? '\r' : '\n';

    // Indexes must still exist when their edit comes. In the case that adds many pieces, 300
    // entries give 301 pieces; 200 for one makes 500, three deletions leave 497, and 50 for one
    // makes 546, so piece 480 is there to be replaced.
    return {
        {"pieces far longer than the byte spacing",
         {4, 16},
         {"a", std::string(5000, 'L'), "b", longWithStrayBreaks, "c"},
         {{IndexEdit::Replace, 1, "short"},
          {IndexEdit::Replace, 2, std::string(9000, 'N')},
          {IndexEdit::Delete, 1, ""},
          {IndexEdit::Replace, 0, "x\r\ny"},
          {IndexEdit::Delete, 0, ""},
          {IndexEdit::Add, 0, std::string(40, 'e')}}},
        {"long runs of empty pieces",
         {},
         [] {
             std::vector<std::string> e(1000, "");
             e.push_back("x");
             e.insert(e.end(), 600, "");
             return e;
         }(),
         {{IndexEdit::Delete, 500, ""},
          {IndexEdit::Replace, 3, joinedByBreaks("", 300)},
          {IndexEdit::Delete, 0, ""},
          {IndexEdit::Replace, 1200, "y"},
          {IndexEdit::Add, 0, ""}}},
        {"lone CRs and LFs and CR CR LF around checkpoints",
         {2, 6},
         repeated({"\r", "\n", "a\r", "\r\r\n\r", "\n\r\n", "b\r\r", "\n\nc", ""}, 20),
         {{IndexEdit::Replace, 5, "\r\r\n\n\r"},
          {IndexEdit::Delete, 6, ""},
          {IndexEdit::Replace, 0, "\r"},
          {IndexEdit::Replace, 1, "\n"},
          {IndexEdit::Replace, 40, "\r\r\r\n\n\n"},
          {IndexEdit::Add, 0, "\r\r"}}},
        {"edits removing and adding many pieces across checkpoints",
         {4, 32},
         numbered,
         {{IndexEdit::Replace, 2, "300 collision object(s)"},
          {IndexEdit::Replace, 1, joinedByBreaks("new", 200)},
          {IndexEdit::Replace, 3, ""},
          {IndexEdit::Delete, 1, ""},
          {IndexEdit::Delete, 1, ""},
          {IndexEdit::Delete, 150, ""},
          {IndexEdit::Replace, 10, joinedByBreaks("ab\r", 50)},
          {IndexEdit::Replace, 480, joinedByBreaks("tail", 20)}}},
        {"the longest piece shortened, removed and grown among checkpoints",
         {4, 32},
         numbered,
         {{IndexEdit::Replace, 150, "w"},
          {IndexEdit::Replace, 149, std::string(650, 'V')},
          {IndexEdit::Delete, 149, ""},
          {IndexEdit::Replace, 7, joinedByBreaks(std::string(30, 'k'), 40)},
          {IndexEdit::Delete, 20, ""}}},
    };
}

// Compares nothing itself, so the caller has to do that after each call. What AddLine returns is
// dropped here; the random test checks it.
void applyToBoth(const IndexEdit& edit, ReportText& text, NaiveText& naive) {
    switch (edit.kind) {
        case IndexEdit::Replace:
            text.ReplaceLine(edit.line, edit.text);
            naive.replace(edit.line, edit.text);
            break;
        case IndexEdit::Delete:
            text.DeleteLine(edit.line);
            naive.remove(edit.line);
            break;
        case IndexEdit::Add:
            text.AddLine(edit.text);
            naive.add(edit.text);
            break;
    }
}

// Texts shaped to meet the line index's checkpoints in awkward places, each
// edited step by step and checked against the obvious model after every step.
TEST(ReportTextSparseIndex, AwkwardTextsMatchTheObviousModelThroughEdits) {
    for (const AwkwardText& c : awkwardTexts()) {
        SCOPED_TRACE(c.what);
        ReportText text(c.spacing);
        NaiveText naive;
        for (const auto& entry : c.entries) {
            text.AddLine(entry);
            naive.add(entry);
        }
        // The freshly built text is compared first, so a later difference can be put down to an
        // edit and not to the building.
        expectSameModel(text, naive);
        for (std::size_t step = 0; step < c.edits.size(); ++step) {
            SCOPED_TRACE("edit " + std::to_string(step));
            applyToBoth(c.edits[step], text, naive);
            expectSameModel(text, naive);
        }
    }
}

// The index exists to cost little: a checkpoint per `pieces` pieces or
// `bytes` bytes, not one per line, and edits keep it so.
TEST(ReportTextSparseIndex, KeepsFewCheckpoints) {
    const LineIndexSpacing spacing;
    ReportText text;
    for (int k = 0; k < 50000; ++k) text.AddLine(std::to_string(k));
    text.AddLine(std::string(200000, 'S'));
    // A lambda, because pieces and bytes change between the two checks. The 2 makes up for both
    // divisions rounding down.
    const auto bound = [&] { return text.pieceCount() / spacing.pieces + text.size() / spacing.bytes + 2; };
    EXPECT_LE(text.lineIndexCheckpoints(), bound());
    for (std::size_t k = 0; k < 100; ++k) text.ReplaceLine(2 + 7 * k, "x");
    text.DeleteLine(1);
    EXPECT_LE(text.lineIndexCheckpoints(), bound() + 100);
    EXPECT_EQ(text.lineText(2 + 7 * 99 - 1), "x");
}

TEST(ReportTextLineModel, LongestLineFollowsEdits) {
    // Each case edits "aaaa / bb / cccccc / d" once, then asks for the longest.
    struct Case {
        const char* what;
        std::function<void(ReportText&)> edit;
        std::uint64_t longest;
    };
    // Breaks do not count towards a length but lone CRs do: "aaaa\r" is 5 long, still below the 6
    // of "cccccc". Splitting that line leaves two threes, so "aaaa" with 4 becomes the longest.
    // Index 4 is the empty last piece.
    const Case cases[] = {
        {"longest shortened", [](ReportText& t) { t.ReplaceLine(2, "c"); }, 4},
        {"longest deleted", [](ReportText& t) { t.DeleteLine(2); }, 4},
        {"longest grown", [](ReportText& t) { t.ReplaceLine(2, "ccccccccc"); }, 9},
        {"other grown past it", [](ReportText& t) { t.ReplaceLine(1, "bbbbbbbbbbb"); }, 11},
        {"other shortened", [](ReportText& t) { t.ReplaceLine(0, ""); }, 6},
        {"longest split", [](ReportText& t) { t.ReplaceLine(2, "ccc\r\nccc"); }, 4},
        {"longest rewritten at its length", [](ReportText& t) { t.ReplaceLine(2, "CCCCCC"); }, 6},
        {"one of two longest shortened",
         [](ReportText& t) { t.ReplaceLine(0, "aaaaaa"); t.ReplaceLine(2, "c"); }, 6},
        {"line break removed", [](ReportText& t) { t.DeleteLine(1); t.ReplaceLine(0, "aaaa\r"); }, 6},
        {"long entry appended", [](ReportText& t) { t.AddLine(std::string(20, 'e')); }, 20},
        {"appended after a final piece", [](ReportText& t) { t.ReplaceLine(4, "ffffffff"); }, 8},
        {"cleared", [](ReportText& t) { t.ClearText(); }, 0},
    };
    for (const Case& c : cases) {
        ReportText text;
        fill(text, {"aaaa", "bb", "cccccc", "d"});
        // Asking before the edit matters: a length remembered from here must not outlive an edit
        // that changes it.
        ASSERT_EQ(text.longestLineLength(), 6u);
        c.edit(text);
        // This reference is built from the edited text, so it checks that the model agrees with
        // its own bytes; the hand-worked length below checks the result of the edit.
        NaiveText naive{std::string(text.WholeText())};
        expectSameModel(text, naive);
        EXPECT_EQ(text.longestLineLength(), c.longest) << c.what;
    }
}

TEST(ReportTextSelection, SettingStartDoesNotScrollAndClamps) {
    ReportText text;
    fill(text, {"hello", "world"});
    const auto serial = text.scrollRequest().serial;
    text.SetSelectionStart(3);
    EXPECT_EQ(text.SelectionStart(), 3u);
    EXPECT_EQ(text.SelectionLength(), 0u);
    text.SetSelectionStart(1000);
    EXPECT_EQ(text.SelectionStart(), text.WholeText().size());
    EXPECT_EQ(text.scrollRequest().serial, serial);
}

TEST(ReportTextSelection, SettingLengthSelectsFromStartAndScrollsToItsEnd) {
    ReportText text;
    fill(text, {"hello", "world"});
    text.SetSelectionStart(2);
    const auto serial = text.scrollRequest().serial;
    // The selection runs from 2 to 8 across the break after "hello". Its end becomes the caret and
    // the target of the single scroll request.
    text.SetSelectionLength(6);
    EXPECT_EQ(text.SelectionStart(), 2u);
    EXPECT_EQ(text.SelectionLength(), 6u);
    EXPECT_EQ(text.caret(), 8u);
    EXPECT_EQ(text.scrollRequest().serial, serial + 1);
    EXPECT_EQ(text.scrollRequest().offset, 8u);
    text.SetSelectionLength(1000);  // past the end: up to the end
    EXPECT_EQ(text.SelectionLength(), text.WholeText().size() - 2);
}

TEST(ReportTextSelection, ReversedSelectionReportsItsLowerEnd) {
    ReportText text;
    fill(text, {"abcdef"});
    // The ends are given as 5 and 1. The reported start is the lower one and the length their
    // distance, 4.
    text.setSelection(5, 1);
    EXPECT_EQ(text.SelectionStart(), 1u);
    EXPECT_EQ(text.SelectionLength(), 4u);
}

// Counts each kind of notice and keeps the batch flags in order, so a test can tell one opening
// and one closing from several. The offset of a scroll request is ignored.
struct RecordingObserver final : ReportObserver {
    int textChanges = 0, selectionChanges = 0, scrolls = 0;
    std::vector<bool> batches;
    void reportTextChanged() override { ++textChanges; }
    void reportSelectionChanged() override { ++selectionChanges; }
    void reportScrollRequested(std::uint64_t) override { ++scrolls; }
    void reportBatchChanged(bool open) override { batches.push_back(open); }
};

TEST(ReportTextBatch, ReplacingALineByItsOwnTextIsNoTextChange) {
    ReportText text;
    text.AddLine("same");
    text.AddLine("tail");
    RecordingObserver observer;
    text.setObserver(&observer);
    const auto serial = text.scrollRequest().serial;
    text.ReplaceLine(0, "same");
    EXPECT_EQ(observer.textChanges, 0);
    EXPECT_EQ(text.caret(), 4u);  // caret and scroll as for any replacement
    EXPECT_EQ(text.scrollRequest().serial, serial + 1);
    text.ReplaceLine(0, "other");
    EXPECT_EQ(observer.textChanges, 1);
    EXPECT_EQ(std::string(text.WholeText()), "other\r\ntail\r\n");
    // The observer was declared after the report and is destroyed before it, so it is detached
    // first; otherwise the report would be left holding a pointer to a dead object.
    text.setObserver(nullptr);
}

TEST(ReportTextBatch, NestedBatchesSuspendChangeNoticesUntilTheOutermostEnds) {
    ReportText text;
    RecordingObserver observer;
    text.setObserver(&observer);
    text.BeginBatch();
    text.BeginBatch();
    text.AddLine("a");
    text.EndBatch();
    EXPECT_TRUE(text.InBatch());
    text.AddLine("b");
    text.EndBatch();
    EXPECT_FALSE(text.InBatch());
    text.EndBatch();  // unbalanced: ignored
    // Just the outermost pair is reported. The edits inside bring no text notice, not even when
    // the batch ends, so an observer has to take the closing flag as its signal to catch up.
    EXPECT_EQ(observer.batches, (std::vector<bool>{true, false}));
    EXPECT_EQ(observer.textChanges, 0);
    EXPECT_EQ(std::string(text.WholeText()), "a\r\nb\r\n");
    // An ordinary edit is reported again, which also shows that the surplus EndBatch did not upset
    // the nesting.
    text.AddLine("c");
    EXPECT_EQ(observer.textChanges, 1);
    text.setObserver(nullptr);
}

TEST(ReportTextSave, WritesTheBytesExactly) {
    TempFolder folder;
    ReportText text;
    // Covers a byte that is not valid UTF-8, a lone CR before a break, and an empty line; a
    // conversion of encoding or line ends on the way to disk would alter at least one of them.
    fill(text, {"N\xE4me: x", "\r", ""});
    text.SaveText(folder.file("out.txt"));
    EXPECT_EQ(readFile(folder.file("out.txt")), std::string(text.WholeText()));
}

TEST(ReportTextSave, ReplacesAnExistingFileAndLeavesNoTemporaryBehind) {
    TempFolder folder;
    {
        // The inner scope closes this stream, so the old content is in the file before the report
        // is saved over it. Being longer, it would leave a tail behind if the file were not
        // replaced as a whole.
        std::ofstream old(folder.file("out.txt"));
        old << "old content that is longer than the new one";
    }
    ReportText text;
    fill(text, {"new"});
    text.SaveText(folder.file("out.txt"));
    EXPECT_EQ(readFile(folder.file("out.txt")), "new\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(ReportTextSave, FailuresCarryTheirMessages) {
    TempFolder folder;
    ReportText text;
    fill(text, {"x"});
    const std::string missingFolder = folder.file("no/such/folder.txt");
    try {
        text.SaveText(missingFolder);
        // FAIL returns from the test instead of throwing, so the handler below sees exceptions
        // from SaveText alone.
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()), "Cannot create file " + missingFolder);
    }
    try {
        text.SaveText(folder.path());  // a folder
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()), "Cannot create file " + folder.path());
    }
    try {
        // On Linux this device opens normally but refuses each write for lack of space, so the
        // failure comes after creation and carries the other message.
        text.SaveText("/dev/full");
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()), "Stream write error");
    }
}

TEST(ErrorBoxTextRule, AppendsAPeriodOnlyAfterBytesAboveIt) {
    struct Case {
        std::string message, shown;
    };
    // The last byte is compared with the period, 0x2E. The slash, 0x2F, is above it and gets a
    // period; the hyphen, 0x2D, and the space do not, nor does a period itself. Bytes such as 0xDF
    // must compare as unsigned, or they would count as negative.
    const Case cases[] = {{"Stream read error", "Stream read error."},
                          {"Done.", "Done."},
                          {"Path -", "Path -"},
                          {"A b ", "A b "},
                          {"x/", "x/."},
                          {"Gr\xFC\xDF", "Gr\xFC\xDF."},
                          {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown);
}

}  // namespace
}  // namespace brantel

namespace brantel {
namespace {

// Pages committed by another thread while the text grows, moves to larger
// ranges, is cleared and edited at the front must leave every byte as it is
// without them.
TEST(ReportTextWarming, TextIsTheSameWithPagesWarmedAhead) {
    ReportText plain;
    ReportText warmed;
    warmed.warmPagesAhead(true);
    const auto both = [&](const std::function<void(ReportText&)>& step) {
        step(plain);
        step(warmed);
    };
    const auto fill = [&](int lines, int seed) {
        both([&](ReportText& text) {
            std::string line;
            for (int i = 0; i < lines; ++i) {
                // Lengths run from 20 to 116 and depend on the seed, so the second filling does
                // not repeat the layout of the first.
                line.assign(static_cast<std::size_t>(20 + (i * seed) % 97), static_cast<char>('a' + i % 26));
                text.AddLine(line);
            }
        });
    };
    fill(400000, 7);  // some 27 MB: past the first mapped range, so it moves
    both([](ReportText& text) { text.ReplaceLine(0, std::string(3000, 'F')); });
    both([](ReportText& text) { text.DeleteLine(1); });
    ASSERT_EQ(warmed.WholeText(), plain.WholeText());
    both([](ReportText& text) { text.ClearText(); });
    fill(300000, 13);
    // Warming stops in the middle of use: the text written so far must stay intact, and the next
    // thousand lines are added without it.
    warmed.warmPagesAhead(false);
    fill(1000, 3);
    EXPECT_EQ(warmed.LineCount(), plain.LineCount());
    EXPECT_EQ(warmed.WholeText(), plain.WholeText());
}

// Pages in [from, to) of a range that are resident.
std::size_t ResidentPages(char* range, std::size_t from, std::size_t to) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mincore writes one byte per page and requires a page-aligned start, so `from` and `to` have
    // to be multiples of the page size.
    std::vector<unsigned char> flags((to - from) / page);
    // SIZE_MAX cannot be mistaken for zero, so the check that no page is resident fails if the
    // query does.
    if (::mincore(range + from, to - from, flags.data()) != 0) return SIZE_MAX;
    return static_cast<std::size_t>(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return f & 1; }));
}

// The last pages ahead of a writer about to stop would be committed for
// nothing: past the end the writer is expected at, none are.
TEST(PageWarmerTest, WarmsNoPagePastTheExpectedEnd) {
    constexpr std::size_t kRange = 16 << 20, kFilled = 3 << 20, kEnd = kFilled + (512 << 10);
    // The expected end must lie nearer than the warmer's usual reach; otherwise it would cut
    // nothing off and the last check would have no pages to look at.
    static_assert(kEnd < kFilled + PageWarmer::kAheadBytes);
    void* mapped = ::mmap(nullptr, kRange, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* const range = static_cast<char*>(mapped);
    {
        // The inner scope destroys the warmer before the range is unmapped. The test itself never
        // touches the range, so pages that become resident are the warmer's doing.
        PageWarmer warmer;
        warmer.expectEnd(kEnd);
        warmer.aim(range, kRange, kFilled);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // With pages of 4 KiB, the 512 KiB up to the end are 128 pages, so 127 are wanted.
        const std::size_t wanted = (kEnd - kFilled) / page - 1;  // the writer's page excepted
        // Warming runs alongside the test, so this polls every 10 ms and gives up after about five
        // seconds.
        for (int waited = 0; waited < 5000 && ResidentPages(range, kFilled, kEnd) < wanted; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(ResidentPages(range, kFilled, kEnd), wanted);
        // Leaves time for an overrun to happen; checked at once, the pages past the end might be
        // absent just because they had not been reached yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ResidentPages(range, kEnd, kFilled + PageWarmer::kAheadBytes), 0u);
        warmer.pause();
    }
    ::munmap(mapped, kRange);
}

}  // namespace
}  // namespace brantel
