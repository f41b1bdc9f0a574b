/*
 * Makes each report twice from the same input, once in a ReportText that may keep runs of element
 * lines by reference, and once in a NaiveText that holds the plain bytes, and expects the two to
 * agree. TwoReports feeds both sides from one made-up element file; FillMixed and FillLong decide
 * which entries and runs go in. The ReportTextRuns tests then read, edit, search or save the
 * result. Contents and choices come from fixed seeds, so a failure repeats with the same standard
 * library. The last two tests use no report: they check the written element lines against the byte
 * set, the length limit and the measured lengths.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/TextRules.h"
#include "report/ElementLine.h"
#include "report/ElementRun.h"
#include "report/ReportText.h"
#include "support/ChildProcess.h"
#include "support/NaiveText.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::expectSameModel;
using testing::NaiveText;

// A file's bytes in memory; unreadable ones fail every read.
class MemoryBytes final : public ElementBytes {
public:
    MemoryBytes(std::vector<unsigned char> bytes, bool readable) : bytes_(std::move(bytes)), readable_(readable) {}
    bool read(std::uint64_t offset, std::span<unsigned char> out) const noexcept override {
        // The offset is compared with the size first, so the subtraction after it cannot wrap
        // below zero. With 10 bytes, a read of 4 at offset 6 succeeds, one at offset 7 fails, and
        // an empty read at offset 10 succeeds.
        if (!readable_ || offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }

private:
    std::vector<unsigned char> bytes_;
    // Decided once for the whole object: when false, even a read that lies within the bytes fails.
    bool readable_;
};

// Element bytes that print in every way a line can: ordinary and extreme
// floats, infinities, quiet not-a-numbers, signalling ones (the error line),
// and any bits at all.
std::vector<unsigned char> ElementFile(std::size_t words, std::uint32_t seed) {
    // Bit patterns rather than float literals, because a signalling not-a-number may turn quiet
    // when it is handled as a float. The words stay integers until memcpy puts them into the file.
    constexpr std::uint32_t kSpecials[] = {0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0xFFA00000, 0x80000000,
                                           0x00000001, 0x7F7FFFFF, 0x5F000000, 0xDF800000, 0x3F800000, 0};
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(words * 4);
    for (std::size_t i = 0; i < words; ++i) {
        std::uint32_t word = 0;
        // About a quarter of the words are specials, a quarter are any bits, and the remaining two
        // cases leave about half as ordinary floats between -5000 and 5000.
        switch (random() % 4) {
            case 0: word = kSpecials[random() % std::size(kSpecials)]; break;
            case 1: word = static_cast<std::uint32_t>(random()); break;
            default:
                word = std::bit_cast<std::uint32_t>(std::uniform_real_distribution<float>(-5000.0f, 5000.0f)(random));
        }
        std::memcpy(bytes.data() + i * 4, &word, 4);
    }
    return bytes;
}

// One report made twice: with element runs kept by reference, and the slow
// way, every line as bytes.
struct TwoReports {
    // Must stay declared before `bytes`, whose initializer copies it. It stays readable here even
    // when the copy behind `bytes` refuses every read, so the expected lines can still be written.
    std::vector<unsigned char> file;
    // The source handed to each run in addRun; shared ownership lets the runs of one report use a
    // single copy of the file.
    std::shared_ptr<const ElementBytes> bytes;
    ReportText kept;
    NaiveText naive;

    TwoReports(std::uint32_t seed, bool readable, std::size_t words = 60000)
        : file(ElementFile(words, seed)), bytes(std::make_shared<MemoryBytes>(file, readable)) {}

    void addLine(const std::string& entry) {
        kept.AddLine(entry);
        naive.add(entry);
    }

    // Writes each line once from `file`. The kept side is told only the line's length and whether
    // it is the error line, while the naive side gets the bytes. With `readable` false the
    // expected bytes become '?' at the same length, which must match the flag given to the
    // constructor. The elements must lie within `file`, as nothing here checks the offset.
    void addRun(Section section, char sep, int language, std::uint32_t firstIndex, std::uint64_t offset,
                std::uint32_t count, bool readable = true) {
        ElementRun run(bytes, section, sep, language, firstIndex, offset);
        char line[kEntryCapacity];
        const std::size_t size = ElementSize(section);
        for (std::uint32_t i = 0; i < count; ++i) {
            bool errorLine = false;
            const std::size_t n = WriteElementLine(line, section, file.data() + offset + i * size, firstIndex + i,
                                                   sep, language, &errorLine);
            ASSERT_TRUE(run.addLine(n, errorLine));
            if (!readable) std::memset(line, '?', n);
            naive.add(std::string(line, n));
        }
        // The run is handed over only after its last line is in. If addLine refuses a line, the
        // assertion above leaves this method and the run is not appended.
        kept.AppendElementRun(std::move(run));
    }
};

// Megabytes of report: `runs` runs of one section, `lines` long, each after a mark of its own.
void FillLong(TwoReports& reports, Section section, int runs, std::uint32_t lines) {
    // Each run starts in the file where the one before it ended, so the file must hold at least
    // `runs` times `lines` elements of the section. The mark between two runs is a line added as
    // plain text.
    for (int step = 0; step < runs; ++step) {
        reports.addLine("mark" + std::to_string(step));
        reports.addRun(section, '.', 0, 0, static_cast<std::uint64_t>(step) * lines * ElementSize(section), lines);
    }
}

// Gives 0 to 23 characters. CR and LF turn up alone, in pairs and in odd orders, so one entry may
// be empty or hold several line breaks. The modulus leaves out the array's closing NUL.
std::string RandomEntry(std::mt19937& random) {
    static constexpr char kBytes[] = "Name: ab\r\nxyZ0.5;|[]\r\r\n\n \t";
    std::string entry(random() % 24, ' ');
    for (char& c : entry) c = kBytes[random() % (sizeof kBytes - 1)];
    return entry;
}

// Entries and runs of every kind, length and place, as a load makes them and beyond.
void FillMixed(TwoReports& reports, std::uint32_t seed, bool readable = true) {
    constexpr std::uint32_t kCounts[] = {1, 2, 63, 64, 65, 129, 700, 2500};
    std::mt19937 random(seed);
    for (int step = 0; step < 40; ++step) {
        if (random() % 3 == 0) {
            // Now and then a mark found nowhere else, for searches across segments.
            reports.addLine(random() % 2 ? RandomEntry(random) : "mark" + std::to_string(step));
            continue;
        }
        const Section section = kSectionsInFileOrder[random() % kSectionCount];
        const std::uint32_t count = kCounts[random() % std::size(kCounts)];
        const std::size_t size = ElementSize(section);
        // The offset need not be a multiple of 4, so elements also start in the middle of a word.
        // The file must be longer than the longest run, 2500 elements, or the subtraction wraps or
        // the modulus is zero.
        const std::uint64_t offset = random() % (reports.file.size() - count * size);
        // Runs that start at an index from 995 to 1004 can pass from three digits to four partway:
        // one from 995 with 63 lines reaches 1000 at its sixth line.
        reports.addRun(section, random() % 2 ? '.' : ',', static_cast<int>(random() % 2),
                       random() % 2 ? 0u : static_cast<std::uint32_t>(995 + random() % 10), offset, count, readable);
    }
}

void ExpectSameBytes(const ReportText& text, const NaiveText& naive, std::uint32_t seed) {
    expectSameModel(text, naive);
    for (std::size_t at = 0; at < naive.s.size(); ++at) ASSERT_EQ(text.byteAt(at), naive.s[at]) << "offset " << at;
    // One past the last byte is a valid question and reads as NUL.
    EXPECT_EQ(text.byteAt(naive.s.size()), '\0');
    std::mt19937 random(seed);
    for (int i = 0; i < 50; ++i) {
        // `begin` may equal the size, which substr accepts and answers with an empty string; one
        // more would make it throw. A length that runs past the end is cut at the end, and
        // TextRange must do the same.
        const std::size_t begin = random() % (naive.s.size() + 1);
        const std::size_t length = random() % 5000;
        ASSERT_EQ(text.TextRange(begin, length), naive.s.substr(begin, length)) << begin << " + " << length;
    }
    EXPECT_EQ(text.IsBlankText(), IsBlank(naive.s));
}

TEST(ReportTextRuns, KeptLinesReadAsTheirBytes) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        TwoReports reports(seed, true);
        FillMixed(reports, seed);
        // Without this the test could pass with the runs copied in as bytes, and the reading of
        // kept runs would go untested.
        ASSERT_GT(reports.kept.runBytes(), reports.kept.size() / 2) << "the runs should be kept by reference";
        ExpectSameBytes(reports.kept, reports.naive, seed);
    }
}

TEST(ReportTextRuns, ARunAfterAnOpenLineJoinsItAsAddLineWould) {
    TwoReports reports(7, true);
    reports.kept.ReplaceLine(0, "open");  // no CR LF after it
    reports.naive.replace(0, "open");
    // After an open line every line break comes before its entry, so the
    // text stays open and each run goes in as bytes.
    reports.addRun(Section::Vertices, '.', 0, 0, 12, 70);
    reports.addRun(Section::Faces, ',', 1, 3, 400, 5);
    EXPECT_EQ(reports.kept.runBytes(), 0u);
    ExpectSameBytes(reports.kept, reports.naive, 7);
}

TEST(ReportTextRuns, EditsGiveWhatTheBytesWouldGive) {
    for (const std::uint32_t seed : {11u, 12u, 13u}) {
        TwoReports reports(seed, true);
        FillMixed(reports, seed);
        std::mt19937 random(seed);
        for (int edit = 0; edit < 60; ++edit) {
            // Counted anew for each edit, since a removal or a replacement with line breaks in it
            // changes the number of pieces.
            const std::size_t pieces = reports.naive.pieces().size();
            // Mostly lines that exist, now and then the last or one past it.
            const std::size_t line = random() % 8 == 0 ? pieces - 1 + random() % 2 : random() % pieces;
            if (random() % 3 == 0) {
                reports.kept.DeleteLine(line);
                reports.naive.remove(line);
            } else {
                const std::string text = RandomEntry(random);
                reports.kept.ReplaceLine(line, text);
                reports.naive.replace(line, text);
            }
            // Compared after each edit, not only at the end, so the message names the first edit
            // that went wrong and the loop stops there.
            ASSERT_NO_FATAL_FAILURE(expectSameModel(reports.kept, reports.naive))
                << "seed " << seed << ", edit " << edit << " at line " << line;
        }
        ExpectSameBytes(reports.kept, reports.naive, seed);
        reports.kept.ClearText();
        EXPECT_EQ(reports.kept.WholeText(), "");
        EXPECT_EQ(reports.kept.runBytes(), 0u);
    }
}

std::string Upper(std::string s) {
    // The change is byte for byte and keeps the length, so an offset found in the upper-case copy
    // is the same offset in the text.
    for (char& c : s) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
    return s;
}

std::size_t NaiveFind(const std::string& haystack, const std::string& needle, std::size_t from) {
    return Upper(haystack).find(Upper(needle), from);
}

TEST(ReportTextRuns, SearchFindsWhatTheBytesHold) {
    TwoReports reports(21, true);
    FillMixed(reports, 21);
    const std::string& s = reports.naive.s;
    std::mt19937 random(21);
    std::vector<std::string> needles = {"name: AB", "ab\r\nV", "xyz\r\nS", "\r\n\r\n", "]\r\nname", "q", "nan",
                                        "INF", "e18", "[", "V 9", "F 0996:"};
    // Across the edges of the segments: a mark and the run lines after or before it.
    for (std::size_t at = s.find("mark"); at != std::string::npos; at = s.find("mark", at + 1)) {
        // Eighteen characters from the mark reach past its line break into what follows. The next
        // needle starts up to 12 characters earlier, so it ends with the start of the mark; near
        // the start of the text it begins at 0 instead.
        needles.push_back(s.substr(at, 18));
        needles.push_back(s.substr(at >= 12 ? at - 12 : 0, 16));
    }
    // Pieces of the text itself, across lines and segments, with letters in either case.
    for (int i = 0; i < 150; ++i) {
        const std::size_t at = random() % s.size();
        std::string needle = s.substr(at, 1 + random() % 30);
        for (char& c : needle) {
            if (random() % 2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        needles.push_back(needle);
    }
    for (const std::string& needle : needles) {
        for (int i = 0; i < 4; ++i) {
            // The first search starts at 0, the others at random places up to one past the end of
            // the text, where nothing may be found.
            const std::size_t from = i == 0 ? 0 : random() % (s.size() + 2);
            const std::size_t expected = NaiveFind(s, needle, from);
            const std::optional<TextOffset> found = reports.kept.FindIgnoringAsciiCase(needle, from);
            if (expected == std::string::npos) {
                EXPECT_FALSE(found) << ::testing::PrintToString(needle) << " from " << from;
            } else {
                ASSERT_TRUE(found) << ::testing::PrintToString(needle) << " from " << from;
                EXPECT_EQ(*found, expected) << ::testing::PrintToString(needle) << " from " << from;
            }
        }
    }
}

// A search in parts, as the threads of one search have it: a match that
// begins before a part's end and ends after it belongs to that part.
TEST(ReportTextRuns, SearchPartsEndWhereTheyAreTold) {
    TwoReports reports(22, true);
    FillMixed(reports, 22);
    const std::string& s = reports.naive.s;
    const std::string upper = Upper(s);
    std::mt19937 random(22);
    for (int i = 0; i < 400; ++i) {
        const std::size_t at = random() % s.size();
        const std::string needle = s.substr(at, 1 + random() % 24);
        // Starts at most 99 bytes before the place the needle was cut from, so a match at or after
        // `from` surely exists, though an earlier one may come first.
        const std::size_t from = at >= 100 ? at - random() % 100 : 0;
        // Limits at, inside and right after the match that begins at or after `from`.
        const std::size_t first = upper.find(Upper(needle), from);
        ASSERT_NE(first, std::string::npos);
        // The limit bounds where a match begins, not where it ends. With a first match at 50 and a
        // needle of 4, limits run from 50 to 54: 50 must find nothing, while 51 must find 50
        // although the match ends at 54.
        const std::size_t limit = first + random() % (needle.size() + 1);
        const std::optional<TextOffset> found = reports.kept.FindIgnoringAsciiCase(needle, from, limit);
        if (first < limit) {
            ASSERT_TRUE(found) << ::testing::PrintToString(needle) << " in [" << from << ", " << limit << ")";
            EXPECT_EQ(*found, first);
        } else {
            EXPECT_FALSE(found) << ::testing::PrintToString(needle) << " in [" << from << ", " << limit << ")";
        }
    }
}

// A report of many megabytes is searched on every core in parts.
TEST(ReportTextRuns, LongSearchesFindTheFirstMatch) {
    TwoReports reports(23, true, 3'000'000);
    FillLong(reports, Section::Vertices, 6, 100'000);
    const std::string& s = reports.naive.s;
    ASSERT_GT(s.size(), std::size_t{12} << 20);
    // Made once for the whole test, as NaiveFind would copy and convert the megabytes of text
    // again for each search.
    const std::string upper = Upper(s);
    std::mt19937 random(23);
    // "mark5" stands before the last of the six runs, so a search from 0 has five runs to pass.
    // The second needle reaches from an added line into the first line of the run after it.
    std::vector<std::string> needles = {"mark5", "MARK4\r\nv 000", "0.1234567", "]"};
    for (int i = 0; i < 12; ++i) needles.push_back(s.substr(random() % s.size(), 1 + random() % 20));
    for (const std::string& needle : needles) {
        for (const std::size_t from : {std::size_t{0}, s.size() / 3, static_cast<std::size_t>(random() % s.size())}) {
            const std::size_t expected = upper.find(Upper(needle), from);
            const std::optional<TextOffset> found = reports.kept.FindIgnoringAsciiCase(needle, from);
            ASSERT_EQ(found.has_value(), expected != std::string::npos) << ::testing::PrintToString(needle);
            if (found) {
                EXPECT_EQ(*found, expected) << ::testing::PrintToString(needle) << " from " << from;
            }
        }
    }
}

TEST(ReportTextRuns, SaveWritesTheWholeText) {
    TwoReports reports(31, true);
    FillMixed(reports, 31);
    testing::TempFolder folder;
    reports.kept.SaveText(folder.file("report.txt"));
    EXPECT_EQ(testing::readFile(folder.file("report.txt")), reports.naive.s);
}

// A save writes the runs piece by piece: a write that fails partway fails the
// save, and the file saved over stays as it was.
TEST(ReportTextRuns, AFailedSaveLeavesTheFileAsItWas) {
    TwoReports reports(61, true, 3'000'000);
    FillLong(reports, Section::Boxes, 4, 20'000);
    ASSERT_GT(reports.kept.size(), std::uint64_t{4} << 20);
    try {
        // On Linux, writes to /dev/full fail as on a full disk, so this covers the failure itself;
        // the child process below covers what happens to an existing file.
        reports.kept.SaveText("/dev/full");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Stream write error");
    }
    testing::TempFolder folder;
    const std::string target = folder.file("report.txt");
    // The temporary stream closes at the end of this statement, so the old text is on file before
    // the child starts.
    std::ofstream(target) << "the old report";
    // The size limit would hold for the whole process and could not be raised again without
    // privileges, so it is set in a child. Its result tells the cases apart: 0 for the expected
    // failure, 2 when the limit could not be set, 3 for another message, 4 when the save went
    // through.
    const testing::ChildEnd end = testing::RunInChild([&] {
        // One mebibyte, against a report asserted above to be over four, so the file cannot be
        // written in full.
        const rlimit limit{std::uint64_t{1} << 20, std::uint64_t{1} << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        try {
            reports.kept.SaveText(target);
        } catch (const Failure& failure) {
            return std::string(failure.what()) == "Stream write error" ? 0 : 3;
        }
        return 4;
    });
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(testing::readFile(target), "the old report");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

TEST(ReportTextRuns, UnreadableElementsKeepTheirPlaces) {
    // Lines whose elements cannot be read again read as '?', each as long as it was.
    TwoReports reports(41, false);
    // The flag is given twice: to the constructor, so that reads fail, and here, so that '?' is
    // what the naive side expects.
    FillMixed(reports, 41, false);
    ExpectSameBytes(reports.kept, reports.naive, 41);
}

TEST(ElementLineBytes, HoldEveryByteOfEveryLine) {
    const std::vector<unsigned char> file = ElementFile(200000, 51);
    char line[kEntryCapacity];
    for (const Section section : kSectionsInFileOrder) {
        for (const char sep : {'.', ','}) {
            for (const int language : {0, 1}) {
                // The set is asked for without a language, so the same one must cover the lines of
                // both languages. The check goes one way: each written byte must be in the set,
                // but a byte in the set need not turn up.
                const std::bitset<256> possible = ElementLineBytes(section, sep);
                ASSERT_LE(ElementErrorLine(section, language).size(), ElementRun::kMaxLineLength);
                const std::size_t size = ElementSize(section);
                std::size_t errorLines = 0;
                for (std::size_t at = 0; at + size <= file.size(); at += size) {
                    bool errorLine = false;
                    const std::size_t n = WriteElementLine(line, section, file.data() + at,
                                                           static_cast<std::uint32_t>(at), sep, language, &errorLine);
                    ASSERT_LE(n, ElementRun::kMaxLineLength);
                    if (errorLine) {
                        ++errorLines;
                        // Error lines are compared whole with their fixed text and then skipped,
                        // so their bytes are not looked up in the set.
                        ASSERT_EQ(std::string(line, n), ElementErrorLine(section, language));
                        continue;
                    }
                    for (std::size_t i = 0; i < n; ++i) {
                        ASSERT_TRUE(possible[static_cast<unsigned char>(line[i])])
                            << "byte " << ::testing::PrintToString(line[i]) << " in " << std::string(line, n);
                    }
                }
                // The file holds signalling not-a-numbers: every kind with floats met its error line.
                if (section != Section::Faces) {
                    EXPECT_GT(errorLines, 0u);
                }
            }
        }
    }
}

// A line kept by reference is laid out by its measured length: it must be
// the written line's, error lines and surface values included.
template <Section Kind>
void ExpectMeasuresOfWrittenLines(const std::vector<unsigned char>& file) {
    constexpr std::uint32_t kIndices[] = {0, 7, 999, 1000, 65535, 4294967295U};
    char line[kEntryCapacity];
    const std::size_t size = ElementSize(Kind);
    std::size_t mismatches = 0;
    std::size_t errorLines = 0;
    for (const char sep : {'.', ','}) {
        for (const int language : {0, 1}) {
            for (std::size_t at = 0; at + size <= file.size(); at += size) {
                // Elements 0 to 5 take the listed indices as they are; from element 7 on, one is
                // added. So 999 becomes 1000 and gains a digit, and 4294967295 wraps around to 0,
                // which unsigned arithmetic allows.
                const std::uint32_t index = kIndices[(at / size) % std::size(kIndices)] + (at / size > 6 ? 1u : 0u);
                const WrittenElementLine written = WriteElementLineOf<Kind>(line, file.data() + at, index, sep, language);
                const WrittenElementLine measured = MeasureElementLineOf<Kind>(file.data() + at, index, sep, language);
                // The surface is compared only when the written line has one; otherwise its value
                // does not count.
                const bool same = measured.length == written.length && measured.errorLine == written.errorLine &&
                                  measured.hasSurface == written.hasSurface &&
                                  (!written.hasSurface || measured.surface == written.surface);
                // Each mismatch is counted, but only the first five are printed, so a broken
                // measure does not flood the log. The total is checked after the loops.
                if (!same && ++mismatches <= 5) {
                    ADD_FAILURE() << "measured " << measured.length << " for \"" << std::string(line, written.length)
                                  << "\"";
                }
                errorLines += written.errorLine ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Every kind with floats met signalling not-a-numbers.
    if (Kind != Section::Faces) {
        EXPECT_GT(errorLines, 0u);
    }
}

TEST(ElementLineMeasure, GivesWhatTheWrittenLineGives) {
    const std::vector<unsigned char> file = ElementFile(100000, 77);
    ExpectMeasuresOfWrittenLines<Section::Spheres>(file);
    ExpectMeasuresOfWrittenLines<Section::Boxes>(file);
    ExpectMeasuresOfWrittenLines<Section::Vertices>(file);
    ExpectMeasuresOfWrittenLines<Section::Faces>(file);
}

}  // namespace
}  // namespace brantel
