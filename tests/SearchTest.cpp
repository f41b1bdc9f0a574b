/*
 * Checks FindIgnoringAsciiCase directly, first on hand-picked cases and then against an
 * upper-cased copy searched with std::string::find. The remaining tests drive FindNextMatch
 * through a Session: a fixture fills the report with lines, search() sets the query and rewinds
 * SearchPos, and repeated calls step from match to match, with results read back from the report's
 * selection. gtest builds a new fixture for each test, so the session starts fresh, but within one
 * test the calls share it and their order matters. The name-search fixture also registers objects
 * in the index, whose line numbers must agree with the report text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "report/Search.h"
#include "base/TextRules.h"
#include "report/Session.h"

namespace brantel {
namespace {

TEST(CaseInsensitiveFind, AsciiLettersOnly) {
    struct Case {
        std::string haystack, needle;
        std::size_t from, expected;
    };
    const auto npos = std::string_view::npos;
    // The literals are split before "e" because a hex escape takes in every hex digit after it, so
    // "\xDFe" would be one escape. "[" and "{", like "@" and "`", differ only by 0x20, so folding
    // by that bit alone would wrongly report 0 for "{X" and for "`". In the last two rows "Zz"
    // sits at 40 and 41; starting at 41 leaves one character, too few for the needle.
    const Case cases[] = {
        {"a Box and BOX and box", "box", 0, 2},
        {"a Box and BOX and box", "box", 3, 10},
        {"a Box and BOX and box", "BOX", 11, 18},
        {"a Box and BOX and box", "box", 19, npos},
        {"Gr\xC4\xDF" "e", "\xE4", 0, npos},   // a-umlaut does not find A-umlaut
        {"Gr\xE4\xDF" "e", "\xE4", 0, 2},
        {"[x] {x}", "{X", 0, 4},                // "[" and "{" differ by the same bit as a and A
        {"@A`a", "`", 0, 2},
        {"abc", "abcd", 0, npos},
        {"abc", "", 0, npos},
        {"abc", "c", 3, npos},
        {"abc", "c", 99, npos},
        {"x 1.500000", " 1", 0, 1},
        // Longer than one SIMD block, match in the tail.
        {std::string(40, 'q') + "Zz", "zZ", 0, 40},
        {std::string(40, 'q') + "Zz", "zZ", 41, npos},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindIgnoringAsciiCase(c.haystack, c.needle, c.from), c.expected)
            << c.haystack << " / " << c.needle << " from " << c.from;
    }
}

// Long texts take the sampled scan (a rare byte alone, or two common ones):
// every answer must equal the obvious upper-case-everything search.
TEST(CaseInsensitiveFind, LongTextsAgreeWithTheObviousSearch) {
    std::string text;
    // The fixed seed makes a failure repeatable. The same generator later picks the start offsets,
    // so an extra draw while building the text shifts them too.
    std::mt19937 random(7);
    for (int line = 0; text.size() < 200'000; ++line) {
        text += "V " + std::to_string(line) + ":  0.000000; -1.250000;  " + std::to_string(random() % 1000) + ".5\r\n";
        if (random() % 97 == 0) text += "Name: Box_" + std::to_string(line) + "\r\n";
        if (random() % 211 == 0) text += "name: bOX\xE4\r\n";
    }
    std::string upper = text;
    // Going through unsigned char keeps \xE4 at 228 instead of a negative value where char is
    // signed.
    for (char& c : upper) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
    // The mix covers needles that cross a line break, one that is absent ("zzz") and the text's
    // last nine bytes, which must be found right up to the end.
    const std::string needles[] = {"box", "BOX\xE4", " 0.000000; -1", "0;", "\r\nname: b", "5\r\nV 1", "x", "zzz",
                                   std::string(text.end() - 9, text.end())};
    for (const std::string& needle : needles) {
        std::string upperNeedle = needle;
        for (char& c : upperNeedle) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
        // Steps are 1 to 9000 bytes, so starts fall at irregular places within lines.
        for (std::size_t from = 0; from < text.size(); from += 1 + random() % 9000) {
            const std::size_t expected = upper.find(upperNeedle, from);
            ASSERT_EQ(FindIgnoringAsciiCase(text, needle, from), expected) << needle << " from " << from;
        }
    }
}

class FindNextTest : public ::testing::Test {
protected:
    void report(std::initializer_list<std::string_view> lines) {
        for (auto l : lines) session.report.AddLine(l);
    }
    // Leaves the selection alone, which lets a test place the caret first and check that it stays
    // put.
    void search(std::string text, bool names = false) {
        session.search.SearchText = std::move(text);
        session.search.SearchInNames = names;
        session.search.SearchPos = 0;
    }
    std::string selected() const {
        return std::string(session.report.WholeText().substr(session.report.SelectionStart(),
                                                             session.report.SelectionLength()));
    }
    Session session;
};

// In "xaaaa" the letters sit at offsets 1 to 4. After the hit at 1 the search resumes at 3, and
// after 3 at 5, so the next hit is the "A" in "end A".
TEST_F(FindNextTest, StepsTwoCharactersAfterEachMatch) {
    report({"intro", "xaaaa", "end A"});
    search("a");
    const std::uint64_t line1 = session.report.lineStart(1);
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(session.report.SelectionStart(), line1 + 1);
    EXPECT_EQ(session.report.SelectionLength(), 1u);
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(session.report.SelectionStart(), line1 + 3);  // the 2nd and 4th a are passed over
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(session.report.SelectionStart(), session.report.lineStart(2) + 4);
    EXPECT_EQ(FindNextMatch(session), SearchStep::NotFound);
    RestartSearch(session);
    EXPECT_EQ(session.report.SelectionStart(), 0u);
    EXPECT_EQ(session.report.SelectionLength(), 0u);
    EXPECT_EQ(session.search.SearchPos, 0);
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(session.report.SelectionStart(), line1 + 1);
}

TEST_F(FindNextTest, OverlappingMatchesTwoApart) {
    report({"ababab"});
    search("ab");
    std::vector<std::uint64_t> found;
    while (FindNextMatch(session) == SearchStep::Found) found.push_back(session.report.SelectionStart());
    EXPECT_EQ(found, (std::vector<std::uint64_t>{0, 2, 4}));
}

// The blank must not be trimmed: "box" alone would match at 0. "box1" plus its line break takes
// six characters, hence the start at 6.
TEST_F(FindNextTest, TrailingBlankIsPartOfTheSearch) {
    report({"box1", "box 2"});
    search("box ");
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(selected(), "box ");
    EXPECT_EQ(session.report.SelectionStart(), 6u);
}

TEST_F(FindNextTest, BlankSearchTextDoesNothing) {
    report({"a b"});
    session.report.SetSelectionStart(2);
    for (const std::string& blank : {std::string(), std::string("  "), std::string("\t")}) {
        search(blank);
        EXPECT_EQ(FindNextMatch(session), SearchStep::NothingToFind);
        EXPECT_EQ(session.report.SelectionStart(), 2u);
    }
}

// A usable search text with no report lines gives NotFound, not NothingToFind.
TEST_F(FindNextTest, EmptyReportFindsNothing) {
    search("x");
    EXPECT_EQ(FindNextMatch(session), SearchStep::NotFound);
}

// A small report with objects named as given, laid out as loads write them.
class NameSearchTest : public FindNextTest {
protected:
    void objects(std::initializer_list<std::string_view> names) {
        report({"path", "0 Byte", "n objects"});
        int counter = 0;
        for (auto name : names) {
            report({"", "---------------", ""});
            session.report.AddLine(std::to_string(++counter) + ". COLL (92 + 8 Byte)");
            // The header goes directly above the name line because selecting an object covers
            // both. The index gets the line number AddLine returned, so nothing here counts lines
            // by hand.
            const auto nameLine = session.report.AddLine("Name: " + std::string(name));
            session.objects.AddObjectEntry(name, nameLine);
            report({"ID: 00 00 00 00 \r\n"});
        }
        // Runs once, after the last entry is added and before a test searches.
        session.objects.FinishObjectIndex();
    }
};

TEST_F(NameSearchTest, FindsObjectsInFileOrderAndSelectsHeaderAndNameLines) {
    objects({"box1", "lid", "MyBox"});
    search("box", true);
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(selected(), "1. COLL (92 + 8 Byte)\r\nName: box1");
    EXPECT_EQ(session.report.caret(), session.report.SelectionStart() + session.report.SelectionLength());
    EXPECT_EQ(session.report.scrollRequest().offset, session.report.caret());
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(selected(), "3. COLL (92 + 8 Byte)\r\nName: MyBox");
    EXPECT_EQ(FindNextMatch(session), SearchStep::NotFound);
}

TEST_F(NameSearchTest, MatchesAnyPartOfTheName) {
    objects({"box1"});
    search("ox", true);
    ASSERT_EQ(FindNextMatch(session), SearchStep::Found);
    EXPECT_EQ(selected(), "1. COLL (92 + 8 Byte)\r\nName: box1");
    EXPECT_EQ(session.search.SearchPos, 1);
}

// Headers count from 1 but ObjectsInFileOrder from 0, so index 1 is the object headed "2.". The
// text is copied beforehand so that the comparison doesn't depend on the report's own storage.
TEST_F(NameSearchTest, SelectObjectLinesLeavesTheTextAsItWas) {
    objects({"a", "b"});
    const std::string before(session.report.WholeText());
    SelectObjectLines(session.report, session.objects.ObjectsInFileOrder[1].NameLine);
    EXPECT_EQ(std::string(session.report.WholeText()), before);
    EXPECT_EQ(selected(), "2. COLL (92 + 8 Byte)\r\nName: b");
}

TEST_F(NameSearchTest, LineBeyondTheReportSelectsTwoCharactersAtTheCaret) {
    report({"abc", "def"});
    session.report.SetSelectionStart(1);
    SelectObjectLines(session.report, 50);
    EXPECT_EQ(session.report.SelectionStart(), 1u);
    EXPECT_EQ(session.report.SelectionLength(), 2u);
}

}  // namespace
}  // namespace brantel
