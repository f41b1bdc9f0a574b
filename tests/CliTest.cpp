// brantel-report as scripts see it: the built program is run with a chosen
// environment, and its output, error output and exit status are compared.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliOptions.h"
#include "report/CollisionLoader.h"
#include "cli/DataModes.h"
#include "base/Failure.h"
#include "locale/MessageCatalogue.h"
#include "report/ReportEntry.h"
#include "cli/ReportStream.h"
#include "support/ChildProcess.h"
#include "support/CollisionFileBuilder.h"
#include "support/JsonReader.h"
#include "support/ReportRun.h"
#include "support/TempFolder.h"
#include "support/TestLoadHost.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::readFile;
using testing::RecordSpec;
using testing::TempFolder;
using testing::ProgramRun;
using testing::RunReport;
using testing::RunSetup;

// The report of examples/barrier.col: `#` stands for the decimal separator.
std::string BarrierReport(const std::string& path, bool german, char separator) {
    // The text is built with placeholders first, so one template serves both languages and any
    // separator. It describes a single record, the one SetUp writes to barrier.col, and the
    // numbers in it have to match what barrierRecord() encodes.
    std::string body =
        "\r\n"
        "---------------\r\n"
        "\r\n"
        "1. COLL (184 + 8 Byte)\r\n"
        "Name: barrier\r\n"
        "ID: 2A 01 00 00 \r\n"
        "\r\n"
        "Radius :  5#500000\r\n";
    body += german ? "Zentrum:  0#000000;  0#000000;  1#250000\r\n" : "Center :  0#000000;  0#000000;  1#250000\r\n";
    body +=
        "Minimum: -4#000000; -1#000000;  0#000000\r\n"
        "Maximum:  4#000000;  1#000000;  2#500000\r\n"
        "\r\n";
    body += german ? "=> Kugel-Anzahl: 1\r\n" : "=> Sphere count: 1\r\n";
    body += "S 000:  1#000000 |  2#000000;  0#000000;  1#000000  |  [3]\r\n\r\n";
    body += german ? "=> Quader-Anzahl: 1\r\n" : "=> Box count: 1\r\n";
    body += "B 000: -4#000000; -1#000000;  0#000000  |   4#000000;  1#000000;  2#500000  |  [3]\r\n\r\n";
    body += german ? "=> Vertex-Anzahl: 3\r\n" : "=> Vertex count: 3\r\n";
    body +=
        "V 000:  0#000000;  0#000000;  0#000000\r\n"
        "V 001:  1#000000;  0#000000;  0#000000\r\n"
        "V 002:  0#000000;  1#000000;  0#000000\r\n"
        "\r\n";
    // The literal is split after \xE4 because a hex escape takes in every hex digit that follows:
    // joined, the c of "chen" would become part of the escape. The report therefore holds the
    // umlaut as one byte, not as UTF-8.
    body += german ? "=> Fl\xE4" "chen-Anzahl: 1\r\n" : "=> Face count: 1\r\n";
    body += "F 000: 0; 1; 2  |  [12]\r\n";
    // The separator goes in before the path is put in front, so a '#' in the name of a temporary
    // folder stays as it is.
    std::replace(body.begin(), body.end(), '#', separator);
    // The size line is fixed at 192 bytes, the 184 + 8 of the record's own heading. A test whose
    // file is longer has to cut this line out and supply its own.
    return path + "\r\n192 Byte\r\n" + (german ? "1 Kollisionsobjekt(e)" : "1 collision object(s)") + "\r\n" + body;
}

// The text without the lines that begin with any of `prefixes`.
std::string WithoutLines(const std::string& text, const std::vector<std::string>& prefixes) {
    // Cuts the text line by line and keeps the \r\n with each line, so the kept lines join up
    // again byte for byte. The text has to end in \r\n: without a match, npos + 2 wraps round to 1
    // and the loop would not move forward.
    std::string result;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find("\r\n", begin) + 2;
        const std::string line = text.substr(begin, end - begin);
        // The prefixes carry a trailing space, as in "S ", so "S 000: ..." goes while a count line
        // such as "=> Sphere count: 1" stays.
        if (std::none_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return line.starts_with(p); })) {
            result += line;
        }
        begin = end;
    }
    return result;
}

// True for exactly one newline, standing at the very end. The empty test comes first because
// back() must not be called on an empty string; no output at all thus counts as false.
bool IsOneLine(const std::string& s) {
    return !s.empty() && s.back() == '\n' && std::count(s.begin(), s.end(), '\n') == 1;
}

// The decimal point LC_NUMERIC=name gives a program here: "." when the locale
// is not installed.
char InstalledDecimalPoint(const char* name) {
    // newlocale gives a null handle for a locale the system lacks. Asking for a separate locale
    // object leaves the locale of the test process itself unchanged.
    const locale_t loc = ::newlocale(LC_NUMERIC_MASK, name, locale_t{});
    if (!loc) return '.';
    const char* point = ::nl_langinfo_l(RADIXCHAR, loc);
    // A decimal point is taken over only if it is exactly one byte; an empty or multi-byte one
    // falls back to '.', as the report has room for a single char. The byte is copied here because
    // the string belongs to the locale object, which is freed next.
    const char c = point && point[0] && !point[1] ? point[0] : '.';
    ::freelocale(loc);
    return c;
}

// The decimal point of the numeric locale `env` selects (LC_ALL, LC_NUMERIC,
// LANG, the first one set and not empty).
char NumericLocalePoint(const std::vector<std::string>& env) {
    // The variables form the outer loop, so their precedence decides and not the order of entries
    // in env. The first one with a value settles the answer, even when its locale is not installed
    // and '.' comes back.
    for (const std::string variable : {"LC_ALL=", "LC_NUMERIC=", "LANG="}) {
        for (const std::string& e : env) {
            // The size test skips a variable that is set but empty. For {"LC_ALL=",
            // "LC_MESSAGES=", "LANG=de_AT"}, LC_ALL is passed over, LC_NUMERIC is absent, and
            // de_AT is looked up.
            if (e.starts_with(variable) && e.size() > variable.size()) {
                return InstalledDecimalPoint(e.substr(variable.size()).c_str());
            }
        }
    }
    return '.';
}

// Fixture for the tests that start the program. Inputs and captured output live in separate
// folders, so a test can count the entries in scratch to find leftover temporary files without its
// input files getting in the way.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh fixture object, so this file is written anew every time and a
        // test that damages it cannot affect the next one.
        barrier = folder.file("barrier.col");
        testing::writeFile(barrier, encodeRecords({barrierRecord()}));
    }
    // The environment is empty unless a test passes one, which is why tests without it can expect
    // English and '.' whatever the machine is set to. Results are compared after later runs too,
    // so a ProgramRun has to keep its own copy of the output.
    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const RunSetup& setup = {}) {
        return RunReport(args, env, scratch, setup);
    }
    // Returns the full path for use as an argument. A name used twice within a test replaces the
    // earlier contents, which the loops over broken inputs rely on.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder.file(name);
        testing::writeFile(path, bytes);
        return path;
    }

    TempFolder folder;   // input files
    TempFolder scratch;  // captured output
    std::string barrier;
};

TEST_F(CliTest, WorkedExampleByteForByte) {
    const ProgramRun english = run({barrier});
    EXPECT_EQ(english.status, 0);
    EXPECT_EQ(english.out, BarrierReport(barrier, false, '.'));
    EXPECT_EQ(english.err, "");

    // --lang de changes the words but not the numbers: the separator is a setting of its own and
    // stays '.' because no numeric locale is set.
    const ProgramRun german = run({"--lang", "de", barrier});
    EXPECT_EQ(german.status, 0);
    EXPECT_EQ(german.out, BarrierReport(barrier, true, '.'));
    EXPECT_EQ(german.err, "");
}

TEST_F(CliTest, DecimalSeparatorOption) {
    // Both spellings of an option with a value are run, as two arguments and joined by '='; they
    // have to give the same bytes.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--decimal-separator", ",", barrier},
                                                 std::vector<std::string>{"--decimal-separator=,", barrier}}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, BarrierReport(barrier, false, ','));
    }
    // The option wins over the locale, in both directions.
    const ProgramRun r = run({"--decimal-separator", "x", "--lang", "de", barrier}, {"LC_ALL=C"});
    // LC_ALL=C alone would give English and '.', so German text with an 'x' shows that both
    // options were taken over the environment.
    EXPECT_EQ(r.out, BarrierReport(barrier, true, 'x'));
}

TEST_F(CliTest, SectionOptionsLeaveOutElementLinesButKeepCounts) {
    const std::string full = BarrierReport(barrier, false, '.');
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> droppedLines;
    } cases[] = {
        {{"--no-spheres"}, {"S "}},
        {{"--no-boxes"}, {"B "}},
        {{"--no-vertex-face"}, {"V ", "F "}},
        {{"--no-spheres", "--no-boxes", "--no-vertex-face"}, {"S ", "B ", "V ", "F "}},
        // The summary needs all three sections.
        {{"--no-boxes", "--surface-summary"}, {"B "}},
    };
    // The expected text is cut from the full report instead of being written out, so the cases
    // also check that the remaining lines keep their order and spacing.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(barrier);
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.options);
        // In the last case nothing is appended for --surface-summary: the expected text is the
        // plain report without its box line, although the summary was asked for.
        EXPECT_EQ(r.out, WithoutLines(full, c.droppedLines)) << ::testing::PrintToString(c.options);
    }
}

TEST_F(CliTest, SurfaceSummaryEndsTheReport) {
    const ProgramRun r = run({"--surface-summary", barrier});
    EXPECT_EQ(r.status, 0);
    // The summary names the file without its folder and lists each surface once: the sphere and
    // the box both carry 3 and the face carries 12, which gives "3 12".
    EXPECT_EQ(r.out, BarrierReport(barrier, false, '.') + "\r\n\r\n=> Surface Variation:\r\nbarrier.col   3 12\r\n");
}

TEST_F(CliTest, BadRecordGivesStatus1AndStillTheReport) {
    const std::string bytes = encodeRecords({barrierRecord()});
    // This record differs from the good one in its tag alone, so the tag is what stops the load.
    // The other case appends ten bytes instead, which are no record at all.
    RecordSpec untagged = barrierRecord();
    untagged.tag = "XCOL";
    const struct {
        std::string file;
        std::string lastLine;
    } cases[] = {
        {bytes + std::string(10, 'x'), "[ERROR while reading collision data]"},
        {bytes + encodeRecords({untagged}), "[No collision data found!]"},
    };
    for (const auto& c : cases) {
        const std::string path = write("bad.col", c.file);
        // Both files begin with a good record. It has to be reported in full before the stop, and
        // the reason appears as the last line of the report, not on standard error.
        const ProgramRun r = run({path});
        EXPECT_EQ(r.status, 1) << c.lastLine;
        EXPECT_EQ(r.err, "");
        const std::string expected = BarrierReport(path, false, '.');
        // Everything after the size line is the barrier report, then the stop.
        const std::string sizeLine = std::to_string(c.file.size()) + " Byte\r\n";
        // The 2 + 10 skips the \r\n after the path and the ten bytes of "192 Byte\r\n", because
        // these files are longer; the first, for example, has 192 + 10 = 202 bytes.
        EXPECT_EQ(r.out, path + "\r\n" + sizeLine + expected.substr(path.size() + 2 + 10) +
                             "\r\n---------------\r\n\r\n" + c.lastLine + "\r\n");
    }
}

TEST_F(CliTest, FailedLoadGivesStatus2AndOneErrorLine) {
    const std::string missing = folder.file("no-such.col");
    const std::string folderPath = folder.path();
    // Two ways an open can fail: the name does not exist, or it names a folder. The reason in the
    // message has to be the system's own wording for each.
    for (const auto& [path, why] : {std::pair{missing, "No such file or directory"}, std::pair{folderPath, "Is a directory"}}) {
        const ProgramRun r = run({path});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "brantel-report: Cannot open file " + path + ": " + why + ".\n");
        // When the file cannot be opened, standard output still gets a start: the waiting text
        // stands where the size would be, and the object count of 0 has no line end after it.
        EXPECT_EQ(r.out, path + "\r\n-> PLEASE WAIT! <-\r\n0 collision object(s)");
    }

    // A record that ends inside its sphere count.
    const std::string cut = write("cut.col", encodeRecords({barrierRecord()}).substr(0, 74));
    const ProgramRun truncated = run({cut});
    EXPECT_EQ(truncated.status, 2);
    EXPECT_EQ(truncated.err, "brantel-report: Stream read error.\n");
    EXPECT_THAT(truncated.out, ::testing::StartsWith(cut + "\r\n74 Byte\r\n1 collision object(s)\r\n"));
    EXPECT_THAT(truncated.out, ::testing::EndsWith("Maximum:  4.000000;  1.000000;  2.500000\r\n"));

    RecordSpec nan = barrierRecord();
    // The value is made from its bits: the exponent is all ones, the fraction is not zero and its
    // top bit is clear, which marks a signalling NaN. The report gives up on such a number, while
    // the JSON output writes it as a string.
    nan.radius = std::bit_cast<float>(0x7F800001u);  // a signalling not-a-number
    const ProgramRun invalid = run({write("nan.col", encodeRecords({nan}))});
    EXPECT_EQ(invalid.status, 2);
    EXPECT_EQ(invalid.err, "brantel-report: Invalid floating point operation.\n");
}

TEST_F(CliTest, OutputFileGetsExactlyTheReport) {
    const std::string bad = write("bad.col", encodeRecords({barrierRecord()}) + "xyz");
    // The second input stops at a bad record and gives status 1. That still counts as a report, so
    // the file has to be written for it too. Both rounds use the same output name, so the second
    // also replaces an existing file.
    for (const std::string& input : {barrier, bad}) {
        const ProgramRun toStdout = run({"--surface-summary", input});
        const std::string out = folder.file("report.txt");
        const ProgramRun toFile = run({"--surface-summary", "-o", out, input});
        EXPECT_EQ(toFile.status, toStdout.status) << input;
        EXPECT_EQ(toFile.out, "") << input;
        EXPECT_EQ(toFile.err, "") << input;
        EXPECT_EQ(readFile(out), toStdout.out) << input;
    }

    // The folder in this path does not exist, so the output cannot be created. Standard output has
    // to stay empty: the report must not be sent there instead.
    const std::string unwritable = folder.file("no-folder/report.txt");
    const ProgramRun r = run({"-o", unwritable, barrier});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "brantel-report: Cannot create file " + unwritable + ".\n");
}

// Exit status 2 means there is no report: an earlier good one must survive a
// typo in the input name or a file the load gives up on.
TEST_F(CliTest, FailedLoadLeavesTheOutputFileAsItWas) {
    RecordSpec nan = barrierRecord();
    nan.radius = std::bit_cast<float>(0x7F800001u);
    // The three inputs fail at different points: on opening, in the middle of a record, and on a
    // number that cannot be printed. By the last two, part of the report has already been
    // produced.
    const struct {
        std::string input;
        std::string message;
    } cases[] = {
        {folder.file("harbour.coll"), "Cannot open file " + folder.file("harbour.coll") + ": No such file or directory."},
        {write("cut.col", encodeRecords({barrierRecord()}).substr(0, 74)), "Stream read error."},
        {write("nan.col", encodeRecords({nan})), "Invalid floating point operation."},
    };
    for (const auto& c : cases) {
        const std::string out = scratch.file("good.txt");
        // The old report is written again for every case, so each one starts from the same
        // contents and a loss in one round cannot hide behind another.
        testing::writeFile(out, "a good earlier report\r\n");
        const ProgramRun r = run({"-o", out, c.input});
        EXPECT_EQ(r.status, 2) << c.input;
        EXPECT_EQ(r.err, "brantel-report: " + c.message + "\n");
        EXPECT_EQ(readFile(out), "a good earlier report\r\n") << c.input;
    }
}

TEST_F(CliTest, OutputNamingTheInputIsRefused) {
    const std::string original = readFile(barrier);
    // Three names for one file. A symbolic link can be resolved to the input's path, but a hard
    // link has a path of its own, so comparing resolved names would miss it; the files themselves
    // have to be compared.
    const std::string link = folder.file("link.col"), hardLink = folder.file("hard.col");
    // These are ASSERTs because without the links the other two output names would be ordinary new
    // files, and a report written to them would be correct.
    ASSERT_EQ(::symlink(barrier.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(barrier.c_str(), hardLink.c_str()), 0);
    for (const std::string& output : {barrier, link, hardLink}) {
        const ProgramRun r = run({"-o", output, barrier});
        EXPECT_EQ(r.status, 2) << output;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(IsOneLine(r.err)) << r.err;
        EXPECT_EQ(r.err, "brantel-report: output file " + output + " is the input file.\n");
        // The input is read back after every attempt, since opening it for output with truncation
        // would already have emptied it before any message was printed.
        EXPECT_EQ(readFile(barrier), original) << output;
    }
}

TEST_F(CliTest, FileSizeLimitGivesAWriteErrorNotASignal) {
    const std::string out = scratch.file("report.txt");
    testing::writeFile(out, "old");
    // Past this limit the system sends SIGXFSZ, which ends a process by default. Expecting signal
    // 0 and status 2 means the program has to live through it and report the failed write itself.
    RunSetup limited;
    limited.fileSizeLimit = 100;  // the report is 1 KB
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{barrier}, std::vector<std::string>{"-o", out, barrier}}) {
        // args.size() labels the case in a failure: 1 is the run to standard output, 3 the run
        // with -o. The error line has 36 bytes, so it fits under the limit of 100 as well.
        const ProgramRun r = run(args, {}, limited);
        EXPECT_EQ(r.signal, 0) << args.size();
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.err, "brantel-report: Stream write error.\n") << args.size();
    }
    EXPECT_EQ(readFile(out), "old");
    // The three entries are report.txt and the captured output and error files of the runs. A
    // fourth would be a partly written file left behind after the failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 3) << "no temporary file";
}

// A report long enough to be formatted in many runs on several threads,
// cut off by the file-size limit: what was written is the report's start,
// a replaced file stays as it was, and one error line says why.
TEST_F(CliTest, AWriteFailingMidLongReportStopsIt) {
    // 400 records with 400 vertices each make 160,000 vertex lines of 40 bytes, about 6.4 million
    // bytes of text. The extra vertices do not disturb the face, whose indices 0, 1 and 2 remain
    // valid.
    std::vector<RecordSpec> records;
    for (int i = 0; i < 400; ++i) {
        RecordSpec r = barrierRecord();
        r.name = "part" + std::to_string(i);
        r.vertices.assign(400, {1.5f, -2.5f, 3.25f});
        records.push_back(std::move(r));
    }
    const std::string input = folder.file("long.col");
    testing::writeFile(input, encodeRecords(records));
    const ProgramRun whole = run({input});
    ASSERT_EQ(whole.status, 0);
    // The report has to be well above the 3 MiB limit set below, or the cut would not fall inside
    // it and the rest of the test would show nothing.
    ASSERT_GT(whole.out.size(), std::size_t{5} << 20);

    const std::string out = scratch.file("report.txt");
    testing::writeFile(out, "old");
    RunSetup limited;
    limited.fileSizeLimit = 3 << 20;
    const ProgramRun toStdout = run({input}, {}, limited);
    EXPECT_EQ(toStdout.signal, 0);
    EXPECT_EQ(toStdout.status, 2);
    EXPECT_EQ(toStdout.err, "brantel-report: Stream write error.\n");
    EXPECT_LE(toStdout.out.size(), std::size_t{3} << 20);
    // Compares as many bytes of the whole report as were written. Pieces written out of order, or
    // a gap before the cut, would make this differ even though the length is within the limit.
    EXPECT_EQ(whole.out.compare(0, toStdout.out.size(), toStdout.out), 0) << "not the report's start";

    const ProgramRun toFile = run({"-o", out, input}, {}, limited);
    EXPECT_EQ(toFile.signal, 0);
    EXPECT_EQ(toFile.status, 2);
    EXPECT_EQ(toFile.err, "brantel-report: Stream write error.\n");
    // With -o nothing of the failed report may reach the target name, although up to 3 MiB could
    // have been written elsewhere before the limit was hit.
    EXPECT_EQ(readFile(out), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 3) << "no temporary file";
}

TEST_F(CliTest, OutputToAPipeNobodyReadsFailsAtOnce) {
    const std::string fifo = scratch.file("fifo");
    // A normal open of a named pipe for writing waits until someone opens it for reading. Nobody
    // does here, so a program that waited would hang the test instead of giving the expected
    // error.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun r = run({"-o", fifo, barrier});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brantel-report: Cannot create file " + fifo + ".\n");
}

TEST_F(CliTest, OutputNameOfTheLongestLength) {
    // 255 bytes is the usual limit for one file name on Linux. A temporary file named after the
    // output with something added would be too long, so such a name must not be needed to write
    // the report.
    const std::string out = scratch.file(std::string(255, 'r'));
    const ProgramRun r = run({"-o", out, barrier});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out), BarrierReport(barrier, false, '.'));
}

// Data that can be read only once is read to its end, then reported as a
// file of that size would be.
TEST_F(CliTest, PipedInputIsReadToItsEnd) {
    const std::string bytes = readFile(barrier);
    RunSetup piped;
    // The same 192 bytes as barrier.col come through standard input, where the size cannot be
    // asked for beforehand; the size line must nevertheless be right.
    piped.pipedInput = bytes;
    for (const std::string& name : {std::string("-"), std::string("/dev/stdin")}) {
        const ProgramRun r = run({"--surface-summary", name}, {}, piped);
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        // Both names give the same report: "-" appears as /dev/stdin in the first line, and the
        // summary uses the last part of that path, "stdin".
        EXPECT_EQ(r.out, BarrierReport("/dev/stdin", false, '.') + "\r\n\r\n=> Surface Variation:\r\nstdin   3 12\r\n")
            << name;
    }

    // A named pipe whose writer has written and gone: the data waits for us.
    const std::string fifo = folder.file("pipe.col");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first because a non-blocking open for writing fails while a pipe
    // has no reader. It also stays open until the run is over: once every end is closed, the bytes
    // in the pipe are lost.
    const int holder = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_GE(writer, 0);
    // The 192 bytes fit into the pipe's own buffer, so the write completes although nothing is
    // reading yet. A short write would leave a cut record, hence the comparison with the full
    // size.
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(writer);
    // The writing end is closed by now, so the program meets the end of the data after 192 bytes.
    // With it still open, the program would wait for more and the run would not finish.
    const ProgramRun fromFifo = run({fifo});
    ::close(holder);
    EXPECT_EQ(fromFifo.status, 0);
    EXPECT_EQ(fromFifo.out, BarrierReport(fifo, false, '.'));

    // Nobody writes: an empty file, at once.
    const ProgramRun empty = run({fifo});
    // The earlier data has been read and both ends are closed, so the pipe is empty and has no
    // writer. That counts as a file of 0 bytes: status 0, and unlike a failed open the count line
    // ends in \r\n.
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, fifo + "\r\n0 Byte\r\n0 collision object(s)\r\n");
}

TEST_F(CliTest, CharacterDevicesAreRefused) {
    // /dev/zero would deliver bytes without end. /dev/null would end at once, but it is refused in
    // the same way, so the kind of file decides and not what it would deliver.
    for (const std::string device : {"/dev/zero", "/dev/null"}) {
        const ProgramRun r = run({device});
        EXPECT_EQ(r.status, 2) << device;
        EXPECT_EQ(r.err, "brantel-report: Cannot open file " + device + ": a character device has no end to read to.\n");
        EXPECT_EQ(r.out, device + "\r\n-> PLEASE WAIT! <-\r\n0 collision object(s)");
    }
}

TEST_F(CliTest, HelpAndVersion) {
    // The third case puts a file in front of --help: the help text still has to be the entire
    // output, without any report of that file.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
                                                 std::vector<std::string>{barrier, "--help"}}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(kCliUsage) + kDataModesUsage);
        EXPECT_EQ(r.err, "");
    }
    const ProgramRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "brantel-report 1.0\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(CliTest, DefaultLanguageFollowsTheLocaleVariablesInOrder) {
    // The language follows from the name of the locale alone, so the table holds for locales that
    // are not installed. The decimal separator does depend on that and is worked out by
    // NumericLocalePoint for each case.
    const struct {
        std::vector<std::string> env;
        bool german;
    } cases[] = {
        {{}, false},
        {{"LANG=de_DE.UTF-8"}, true},
        {{"LANG=en_US.UTF-8"}, false},
        {{"LC_MESSAGES=de_DE.UTF-8"}, true},
        {{"LC_ALL=", "LC_MESSAGES=de_DE.UTF-8"}, true},
        {{"LC_ALL=", "LC_MESSAGES=", "LANG=de_AT"}, true},
        {{"LC_ALL=C", "LANG=de_AT"}, false},
        {{"LC_ALL=C.UTF-8", "LC_MESSAGES=de_DE.UTF-8"}, false},
        {{"LC_MESSAGES=en_GB.UTF-8", "LANG=de_DE.UTF-8"}, false},
        {{"LC_ALL=de_CH.UTF-8", "LC_MESSAGES=C", "LANG=C"}, true},
        // Only the message categories count.
        {{"LC_CTYPE=de_DE.UTF-8", "LC_TIME=de_DE.UTF-8"}, false},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run({barrier}, c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, BarrierReport(barrier, c.german, NumericLocalePoint(c.env))) << ::testing::PrintToString(c.env);
    }
    // The option wins over the environment.
    EXPECT_EQ(run({"--lang", "en", barrier}, {"LANG=de_DE.UTF-8", "LC_NUMERIC=C"}).out,
              BarrierReport(barrier, false, '.'));
    EXPECT_EQ(run({"--lang=de", barrier}, {"LC_ALL=C"}).out, BarrierReport(barrier, true, '.'));
}

TEST_F(CliTest, DefaultDecimalSeparatorComesFromTheNumericLocale) {
    // The list mixes names that may or may not be installed with one that does not exist. The
    // expected separator is looked up on the same machine, so the test holds either way; an
    // unknown locale has to give '.' and not an error.
    for (const char* name : {"C", "C.UTF-8", "de_DE.UTF-8", "de_DE", "no_SUCH.locale"}) {
        const char expected = InstalledDecimalPoint(name);
        const ProgramRun numeric = run({barrier}, {std::string("LC_NUMERIC=") + name});
        // LC_NUMERIC has no say in the language, so the text stays English even for the German
        // names, with whatever separator the locale provides.
        EXPECT_EQ(numeric.out, BarrierReport(barrier, false, expected)) << name;
        // LC_ALL overrides LC_NUMERIC (and makes German the language for "de").
        const ProgramRun all = run({barrier}, {std::string("LC_ALL=") + name, "LC_NUMERIC=C"});
        EXPECT_EQ(all.out, BarrierReport(barrier, std::string_view(name).starts_with("de"), expected)) << name;
    }
}

TEST_F(CliTest, UsageErrorsGiveStatus64AndOneLine) {
    // Options that take no value are unknown when written with '=', and options that need one
    // complain when it is missing, empty or too long. The empty argument list shows that a missing
    // file is an error and does not mean standard input.
    const struct {
        std::vector<std::string> args;
        std::string message;  // after "brantel-report: ", before the hint
    } cases[] = {
        {{"--bogus", barrier}, "unknown option '--bogus'"},
        {{"-x", barrier}, "unknown option '-x'"},
        {{"--no-spheres=yes", barrier}, "unknown option '--no-spheres=yes'"},
        {{barrier, barrier}, "more than one FILE given"},
        {{}, "no FILE given"},
        {{"--surface-summary"}, "no FILE given"},
        {{"--lang", "fr", barrier}, "option '--lang' takes de or en, not 'fr'"},
        {{barrier, "--lang"}, "option '--lang' needs de or en"},
        {{"--decimal-separator", "ab", barrier}, "option '--decimal-separator' needs exactly one character"},
        {{"--decimal-separator=", barrier}, "option '--decimal-separator' needs exactly one character"},
        {{barrier, "-o"}, "option '-o' needs a file name"},
        {{"-o", "", barrier}, "option '-o' needs a file name"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.message;
        // Nothing may be printed to standard output for a wrong call, so a script that redirects
        // it gets an empty file and not the usage text.
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_TRUE(IsOneLine(r.err)) << r.err;
        EXPECT_EQ(r.err, "brantel-report: " + c.message + " (try 'brantel-report --help')\n");
    }
}

TEST_F(CliTest, UnknownValueWarningsGoToStandardErrorOneLineEach) {
    // Two records with different names and values show that each warning is tied to its own record
    // and that the warnings come in file order. The -1 also shows that the field is printed as a
    // signed number.
    RecordSpec first = barrierRecord(), second = barrierRecord();
    first.unknownValue = -1;
    second.name = "gate";
    second.unknownValue = 7;
    const std::string path = write("warn.col", encodeRecords({first, second}));
    const ProgramRun r = run({path});
    // A warning does not change the status, and the text on standard output runs through to the
    // last face line as if nothing had been found.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "brantel-report: barrier: Unknown value is not 0 but -1 !!!\n"
              "brantel-report: gate: Unknown value is not 0 but 7 !!!\n");
    EXPECT_THAT(r.out, ::testing::HasSubstr("\r\nName: gate\r\n"));
    EXPECT_THAT(r.out, ::testing::EndsWith("F 000: 0; 1; 2  |  [12]\r\n"));
}

// The program's answer for every prefix of a three-record file, under several
// option sets, must match the loader's own: same bytes, the status for its
// outcome, its message. The tool writes the report in two passes without ever
// holding it whole, so this is what keeps the two ways of building it alike.
TEST_F(CliTest, EveryTruncationOfAFileIsHandled) {
    // The three records cover different sections: the barrier has every kind of element, this one
    // has spheres and a warning, and the last has boxes, vertices and faces. A cut can thus fall
    // into each kind of data.
    RecordSpec spheres;
    spheres.name = "Bollard";
    spheres.spheres = {{0.3f, {0, 0, 0.3f}, 9}, {0.25f, {0, 0, 0.7f}, 9}};
    spheres.unknownValue = 3;
    RecordSpec mesh;
    mesh.name = "ramp";
    mesh.boxes = {{{-1, 0, 0}, {1, 3, 1}, 2}};
    mesh.vertices = {{-1, 0, 0}, {1, 0, 0}, {1, 3, 1}, {-1, 3, 1}};
    mesh.faces = {{0, 1, 2, 1}, {0, 2, 3, 1}};
    // Once a prefix reaches this vertex, the load fails on the value and no longer on missing
    // bytes, so the longest prefixes test a failure after two complete records.
    mesh.vertices[2].y = std::bit_cast<float>(0x7F800001u);  // an element that cannot be printed
    const std::string whole = encodeRecords({barrierRecord(), spheres, mesh});
    const std::string path = folder.file("cut.col");
    const struct {
        std::vector<std::string> args;
        // The values stand in the order vertices and faces, boxes, spheres, summary. {true, true,
        // false, true} is therefore --no-spheres with --surface-summary; the empty braces are the
        // defaults.
        SectionOptions sections;
        int language;
        char separator;
    } optionSets[] = {
        {{}, {}, kEnglish, '.'},
        {{"--surface-summary", "--lang", "de", "--decimal-separator", ","}, {true, true, true, true}, kGerman, ','},
        {{"--no-spheres", "--surface-summary"}, {true, true, false, true}, kEnglish, '.'},
        {{"--no-vertex-face", "--no-boxes"}, {false, false, true, false}, kEnglish, '.'},
    };
    for (const auto& set : optionSets) {
        // Every length with the default options; every fourth (the fields are
        // four bytes wide) with the others, which are slow under the sanitizers.
        const std::size_t step = set.args.empty() ? 1 : 4;
        // The loop includes length 0, an empty file, and the full length. In between lie the
        // record borders such as 192, where the file counts as complete, and the few bytes after
        // them, where it stops at a bad record.
        for (std::size_t length = 0; length <= whole.size(); length += step) {
            testing::writeFile(path, std::string_view(whole).substr(0, length));
            std::vector<std::string> args = set.args;
            args.push_back(path);
            const ProgramRun r = run(args);
            ASSERT_EQ(r.signal, 0) << "length " << length;

            // Session and host are new for each length, so neither report text nor warnings from a
            // shorter prefix can carry over into the expected result.
            Session session;
            testing::TestLoadHost host;
            host.options = set.sections;
            host.language = set.language;
            host.separator = set.separator;
            const LoadResult expected = LoadCollisionFile(session, path, host);
            // The same mapping the program has to use for its exit status: 1 for a stop at a bad
            // record, 2 for a failure, 0 for the rest.
            const int status = expected.outcome == LoadOutcome::StoppedAtBadRecord ? 1
                               : expected.outcome == LoadOutcome::Failed           ? 2
                                                                                   : 0;
            const std::string context = ::testing::PrintToString(set.args) + " length " + std::to_string(length);
            EXPECT_EQ(r.status, status) << context;
            // An ASSERT, unlike the checks around it: after one difference in the text, hundreds
            // of longer prefixes would probably fail too and bury the first one.
            ASSERT_EQ(r.out, session.report.WholeText()) << context;
            std::string err;
            // Each warning is taken by value because replace changes it. The loader puts a line
            // break after the record's name; the program prints ": " there, so that every warning
            // stays on one line.
            for (std::string warning : host.warnings) {
                err += "brantel-report: " + warning.replace(warning.find("\r\n"), 2, ": ") + "\n";
            }
            // The error line comes after the warnings, as the load met them first. Sphere records
            // with an unknown value of 3 followed by a cut thus give two lines in this order.
            if (status == 2) err += "brantel-report: " + ErrorBoxText(expected.failure) + "\n";
            EXPECT_EQ(r.err, err) << context;
        }
    }
}

// --- the output buffer, without a process ---

class CollectingSink final : public ByteSink {
public:
    bool write(std::string_view bytes) override {
        // Refused calls are counted as well. With failAfter = 0 the first call already fails; with
        // 2, two succeed and the third fails; a negative value turns failing off.
        ++writes;
        if (failAfter >= 0 && writes > failAfter) return false;
        collected += bytes;
        return true;
    }
    std::string collected;
    int writes = 0;
    int failAfter = -1;
};

TEST(BufferedLinesTest, HandsOnEveryByteInOrderInLargePieces) {
    CollectingSink sink;
    BufferedLines lines(sink);
    std::string expected;
    for (int i = 0; i < 200000; ++i) {  // about 4 MB of lines
        const std::string entry = "V " + std::to_string(i) + ":  1.000000;  2.000000";
        lines.AddLine(entry);
        expected += entry + "\r\n";
    }
    const std::string summary(3 << 20, 's');  // longer than the buffer
    // append adds no line end, unlike AddLine, so "last" follows the long block directly in the
    // expected text. The block has to go out after the lines already waiting in the buffer, not
    // ahead of them.
    lines.append(summary);
    expected += summary;
    lines.AddLine("last");
    expected += "last\r\n";
    EXPECT_TRUE(lines.flush());
    EXPECT_EQ(sink.collected, expected);
    // 200,000 lines and a 3 MiB block in at most five calls: handing on single lines would go far
    // beyond this, even if every byte arrived in order.
    EXPECT_LE(sink.writes, 5);
}

// Entries assembled in the buffer's room, full-sized ones included, mixed with
// copied ones: the room moves on with every line and flushes before it runs short.
TEST(BufferedLinesTest, EntriesAssembledInTheRoomKeepTheirOrder) {
    CollectingSink sink;
    BufferedLines lines(sink);
    std::string expected;
    // The eight bytes left over are for the number and the colon: the largest number, 29999, takes
    // five and the colon one, so the longest entry is two bytes short of the full capacity.
    const std::string longest(kEntryCapacity - 8, 'x');
    for (int i = 0; i < 30000; ++i) {
        const std::string number = std::to_string(i);
        // The entries take turns: copied from outside, assembled with the long text, assembled
        // with the short text. With 29999 this gives 29999 % 3 = 2, a short one, as the last line.
        if (i % 3 == 0) {
            lines.AddLine("copied " + number);
            expected += "copied " + number + "\r\n";
            continue;
        }
        // The room is asked for again for each entry, since the place of the previous one is taken
        // by its line once it has been added. The entry writes straight into the buffer.
        ReportEntry entry(lines.EntryRoom());
        entry.text(number).text(":").text(i % 3 == 1 ? std::string_view(longest) : "short");
        lines.AddLine(entry.view());
        // The view is read once more after AddLine, so the entry's bytes have to remain in the
        // buffer at least until this copy is made.
        expected += std::string(entry.view()) + "\r\n";
    }
    EXPECT_TRUE(lines.flush());
    EXPECT_EQ(sink.collected, expected);
    // More than one write shows that the buffer filled up and was emptied along the way; otherwise
    // the test would not have covered a change of room between entries.
    EXPECT_GT(sink.writes, 1);
}

TEST(BufferedLinesTest, AFailedWriteStaysFailed) {
    CollectingSink sink;
    sink.failAfter = 0;
    BufferedLines lines(sink);
    lines.AddLine("a");
    // Adding the line only stores it, so the sink has not been called and there is nothing to
    // report yet. The failure comes to light on the flush.
    EXPECT_FALSE(lines.failed());
    EXPECT_FALSE(lines.flush());
    EXPECT_TRUE(lines.failed());
    // A later line may still be added without harm, but the flush after it fails again: once bytes
    // are missing, the output cannot become whole any more.
    lines.AddLine("b");
    EXPECT_FALSE(lines.flush());
    EXPECT_EQ(sink.collected, "");
}

// --- the data modes: --format json, --format obj, --check ---

// Whether a program is on the PATH (for jq and python3).
bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell command; its exit status, and its standard output in `out`.
int Shell(const std::string& command, std::string* out = nullptr) {
    testing::TempFolder scratch;
    const std::string captured = scratch.file("out");
    const int status = std::system((command + " >'" + captured + "' 2>/dev/null").c_str());
    // The captured text has to be read here, before the temporary folder goes away at the end of
    // the function.
    if (out) *out = readFile(captured);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CliTest, DataModesExitStatusesAndStreams) {
    const std::string bad = write("bad.col", encodeRecords({barrierRecord()}) + "xyz");
    const std::string gone = folder.file("gone.col");
    const std::string cannotOpen = "brantel-report: Cannot open file " + gone + ": No such file or directory.\n";
    // The three modes are told apart below by their first argument: "--format" is the JSON case
    // because its value is a separate argument, while "--format=obj" is a single one and ends up
    // in the last branch.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--format", "json"}, std::vector<std::string>{"--format=obj"},
          std::vector<std::string>{"--check"}}) {
        SCOPED_TRACE(mode[0]);
        const auto with = [&](const std::string& input) {
            std::vector<std::string> args = mode;
            args.push_back(input);
            return run(args);
        };
        const ProgramRun good = with(barrier), stopped = with(bad), failed = with(gone);
        EXPECT_EQ(good.status, 0);
        EXPECT_EQ(good.err, "");
        EXPECT_EQ(stopped.status, 1);
        EXPECT_EQ(stopped.err, "");
        EXPECT_EQ(failed.status, 2);
        // A failed open leaves standard output empty in these modes, unlike the plain report,
        // which prints its first lines. A program reading the output does not get half a document.
        EXPECT_EQ(failed.out, "");
        EXPECT_EQ(failed.err, cannotOpen);
        if (mode[0] == "--check") {
            EXPECT_EQ(good.out, "");
            // 192 is the offset of the first byte after the good record, where the three extra
            // bytes begin. In this mode the finding itself is the output, and a good file prints
            // nothing.
            EXPECT_EQ(stopped.out, bad + ":192: file: 3 bytes after the last record are too few for a record\n");
        } else if (mode[0] == "--format") {
            // The output is parsed and not compared as text, so the test depends on the values
            // alone. A stop at a bad record still has to give a complete document, which names the
            // outcome.
            const auto doc = testing::JsonReader::Parse(stopped.out);
            EXPECT_EQ(doc.at("file").text, bad);
            EXPECT_EQ(doc.at("outcome").text, "stopped");
            EXPECT_EQ(testing::JsonReader::Parse(good.out).at("outcome").text, "complete");
        } else {
            EXPECT_THAT(good.out, ::testing::StartsWith("o barrier\nv 0 0 0\n"));
        }
    }
}

TEST_F(CliTest, DataModesWriteToTheOutputFile) {
    const std::string json = folder.file("out.json");
    const ProgramRun toFile = run({"--format", "json", "-o", json, barrier});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(readFile(json), run({"--format", "json", barrier}).out);

    const std::string model = folder.file("model.obj");
    EXPECT_EQ(run({"--format", "obj", "-o", model, barrier}).status, 0);
    const std::string onStdout = run({"--format", "obj", barrier}).out;
    // Written to a file, the model gets one line more than on standard output, because only then
    // is there a place for the material file. Its name follows the output: model.obj goes with
    // model.mtl.
    EXPECT_EQ(readFile(model), "mtllib model.mtl\n" + onStdout);
    const std::string materials = readFile(folder.file("model.mtl"));
    // The materials are those of the surfaces in the record, 3 from the sphere and box and 12 from
    // the face. The leading \n makes sure that newmtl starts a line.
    EXPECT_THAT(materials, ::testing::HasSubstr("\nnewmtl surface_3\nKd "));
    EXPECT_THAT(materials, ::testing::HasSubstr("\nnewmtl surface_12\nKd "));

    const std::string unwritable = folder.file("no-folder/out.json");
    const ProgramRun r = run({"--format", "json", "-o", unwritable, barrier});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brantel-report: Cannot create file " + unwritable + ".\n");
}

TEST_F(CliTest, DataModeUsageErrors) {
    // --format json together with --check is refused instead of letting the later one win. --check
    // takes no value, so --check=yes is reported as unknown, like the other plain switches.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--format", "xml", barrier}, "option '--format' takes json or obj, not 'xml'"},
        {{barrier, "--format"}, "option '--format' needs json or obj"},
        {{"--format", "json", "--check", barrier}, "only one of '--format json', '--format obj' and '--check' may be given"},
        {{"--check=yes", barrier}, "unknown option '--check=yes'"},
        {{"--check"}, "no FILE given"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, "brantel-report: " + c.message + " (try 'brantel-report --help')\n");
    }
}

// jq and Python's JSON module read the JSON of every edge case, and jq sees
// the values the file holds.
TEST_F(CliTest, JqAndPythonReadEveryJsonOutput) {
    if (!HaveTool("jq") || !HaveTool("python3")) GTEST_SKIP() << "jq or python3 missing";
    RecordSpec odd = barrierRecord();
    // The length is given so that the string is exactly these nine bytes: a quote, a backslash and
    // control characters, which JSON must escape, and three bytes above 7F, which are not valid
    // UTF-8 as they stand.
    odd.name = std::string("q\"\\\x01\r\n\x80\x81\xFF", 9);
    odd.radius = std::bit_cast<float>(0x7F800001u);
    odd.center = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -0.0f};
    // The smallest positive float there is. Printed with a fixed number of decimals it would
    // become 0; the JSON has to keep it as 1e-45.
    odd.vertices[0].x = 1e-45f;
    RecordSpec huge = barrierRecord();
    huge.spheres.clear();
    // The count claims over four billion spheres with no sphere data behind it. The expected
    // result is an empty list with the boxes after it read normally, so the count must not be used
    // as a size to read or reserve.
    huge.sphereCount = 0xFFFFFFFFu;
    const std::string whole = encodeRecords({odd, huge});
    const std::vector<std::string> files = {"", whole, whole.substr(0, 100), whole.substr(0, 74),
                                            whole.substr(0, whole.size() - 3), whole + "COLX" + std::string(80, '\0'),
                                            whole + "tail"};
    std::string outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string input = write("edge" + std::to_string(i) + ".col", files[i]);
        const std::string output = folder.file("edge" + std::to_string(i) + ".json");
        const ProgramRun r = run({"--format", "json", "-o", output, input});
        // Even the 74-byte prefix, which gives status 2 in the plain report, and the signalling
        // NaN must produce a document here. Status 2 would mean there is none for jq to read.
        EXPECT_TRUE(r.status == 0 || r.status == 1);
        EXPECT_EQ(Shell("jq . '" + output + "'"), 0);
        // Each name is put in quotes with a space in front, so the collected text can be added to
        // the Python command as its argument list.
        outputs += " '" + output + "'";
    }
    // One Python for all files (it starts slowly); bare NaN and Infinity,
    // which Python would let through, are refused as JSON forbids them.
    EXPECT_EQ(Shell("python3 -c 'import json, sys\n"
                    "def refuse(word): raise ValueError(word)\n"
                    "for name in sys.argv[1:]: json.load(open(name, encoding=\"utf-8\"), parse_constant=refuse)'" +
                    outputs),
              0);
    // Index 1 in the list is the complete file, the one that holds both odd records in full.
    const std::string json = folder.file("edge1.json");
    std::string value;
    EXPECT_EQ(Shell("jq -j '.objects[0].name' '" + json + "'", &value), 0);
    // The high bytes are read as Windows-1252: 80 becomes the euro sign and FF stays U+00FF. 81
    // has no character there and becomes the code point of the same number. jq's -j adds no line
    // end, so the comparison is exact.
    EXPECT_EQ(value, "q\"\\\x01\r\n\u20AC\u0081\u00FF");
    EXPECT_EQ(Shell("jq -c '[.objects[0].radius, .objects[0].center, .objects[0].vertices[0][0], "
                    ".objects[1].spheres, .objects[1].boxes[0].surface, .outcome]' '" + json + "'", &value), 0);
    // Values JSON has no number for are written as strings, the NaN with its bits, so nothing is
    // lost. The minus sign of -0 is kept too.
    EXPECT_EQ(value, "[\"NaN(0x7f800001)\",[\"Infinity\",\"-Infinity\",-0],1e-45,[],3,\"complete\"]\n");
}

// --- brantel-report --diff OLD NEW ---

TEST_F(CliTest, DiffPrintsFindingsAndExitsAsCmpDoes) {
    RecordSpec changed = barrierRecord();
    changed.vertices[1].z = 0.5f;
    const std::string changedPath = write("changed.col", encodeRecords({changed}));
    // This file has the same record and two more bytes. Such a difference is printed as a note
    // with '#', but the status stays 0, as the objects themselves are equal.
    const std::string trailing = write("trailing.col", encodeRecords({barrierRecord()}) + "zz");
    // The first file named is the old one wherever --diff stands: with changed.col in front, the
    // arrow runs from 0.5 to 0. Objects are counted from 1 and vertices from 0, so "vertex 1" is
    // the second one.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--diff", barrier, barrier}, 0, ""},
        {{"--diff", barrier, trailing}, 0, "# bytes after the last record differ: 0 bytes at offset 192 -> 2 bytes at offset 192\n"},
        {{"--diff", barrier, changedPath}, 1, "~ 'barrier' (#1 -> #1): vertex 1: 1 0 0 -> 1 0 0.5\n"},
        {{barrier, "--diff", changedPath}, 1, "~ 'barrier' (#1 -> #1): vertex 1: 1 0 0 -> 1 0 0.5\n"},
        {{changedPath, barrier, "--format=text", "--diff"}, 1, "~ 'barrier' (#1 -> #1): vertex 1: 1 0 0.5 -> 1 0 0\n"},
        {{"--diff", "--", trailing, barrier}, 0, "# bytes after the last record differ: 2 bytes at offset 192 -> 0 bytes at offset 192\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << ::testing::PrintToString(c.args);
    }
}

TEST_F(CliTest, DiffAsJson) {
    RecordSpec changed = barrierRecord();
    changed.radius = 6;
    const std::string changedPath = write("changed.col", encodeRecords({changed}));
    const ProgramRun differ = run({"--diff", "--format", "json", barrier, changedPath});
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.err, "");
    // The whole output is compared, so the order of the keys and the line breaks are fixed as
    // well. One finding stands on a line of its own; with none, as in the second run, the list
    // closes on the same line.
    EXPECT_EQ(differ.out, "{\"old\": \"" + barrier + "\", \"new\": \"" + changedPath +
                              "\", \"findings\": [\n"
                              "  {\"finding\": \"changed\", \"name\": \"barrier\", \"oldIndex\": 1, \"newIndex\": 1, "
                              "\"moved\": false, \"fields\": [{\"field\": \"radius\", \"old\": 5.5, \"new\": 6}], "
                              "\"sections\": []}\n"
                              "], \"notes\": [], \"differ\": true}\n");
    const ProgramRun same = run({"--diff", "--format=json", barrier, barrier});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "{\"old\": \"" + barrier + "\", \"new\": \"" + barrier +
                            "\", \"findings\": [], \"notes\": [], \"differ\": false}\n");
}

TEST_F(CliTest, DiffOfAnUnreadableFileGivesStatus2AndNoOutput) {
    const std::string missing = folder.file("no-such.col");
    for (const std::string format : {"text", "json"}) {
        // The unreadable file is tried on both sides. With the new one unreadable, the old one has
        // been read without trouble, yet nothing may be printed before both are known to be
        // readable.
        for (const auto& [before, after] : {std::pair{missing, barrier}, std::pair{barrier, missing},
                                            std::pair{barrier, folder.path()}}) {
            const ProgramRun r = run({"--diff", "--format", format, before, after});
            EXPECT_EQ(r.status, 2) << format << " " << before << " " << after;
            EXPECT_EQ(r.out, "") << format;
            // In each pair exactly one path is the barrier file, so the other one is the file the
            // message has to name.
            const std::string& unreadable = before == barrier ? after : before;
            const std::string why = unreadable == missing ? "No such file or directory" : "Is a directory";
            EXPECT_EQ(r.err, "brantel-report: Cannot open file " + unreadable + ": " + why + ".\n");
        }
    }
}

TEST_F(CliTest, DiffUsageErrorsGiveStatus64) {
    // --diff has its own rules: text or json for --format, where obj makes no sense for a
    // comparison, and no options that shape the plain report. A --format without a value gets the
    // same message as one with a wrong value.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--diff", barrier}, "--diff needs two files, OLD and NEW"},
        {{"--diff", barrier, barrier, barrier}, "--diff needs two files, OLD and NEW"},
        {{"--diff", "--format", "obj", barrier, barrier}, "option '--format' with --diff takes text or json"},
        {{"--diff", barrier, barrier, "--format"}, "option '--format' with --diff takes text or json"},
        {{"--diff", "--lang", "de", barrier, barrier}, "option '--lang' does not go with --diff"},
        {{"--diff", "-o", "out.txt", barrier, barrier}, "option '-o' does not go with --diff"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "brantel-report: " + c.message + " (try 'brantel-report --help')\n");
    }
    const ProgramRun help = run({"--diff", "--help"});
    EXPECT_EQ(help.status, 0);
    // With --diff in front, the help is the first usage text alone, while a plain --help adds the
    // one for the data modes.
    EXPECT_EQ(help.out, kCliUsage);
    // After "--", "--diff" is a file name.
    EXPECT_EQ(run({"--", "--diff"}).err, "brantel-report: Cannot open file --diff: No such file or directory.\n");
}

// --- the option table, without a process ---

TEST(ParseCliOptionsTest, AcceptedArguments) {
    // Both defaults differ from the usual English and '.', so a case that does not set them shows
    // that they come from the environment passed in and not from a constant in the parser.
    const CliEnvironment germanComma{kGerman, ','};
    const struct {
        std::vector<std::string> args;
        int language;
        char separator;
        SectionOptions sections;
        std::optional<std::string> output;
        std::string input;
    } cases[] = {
        {{"in.col"}, kGerman, ',', {}, std::nullopt, "in.col"},
        {{"--lang", "en", "in.col"}, kEnglish, ',', {}, std::nullopt, "in.col"},
        {{"in.col", "--lang=de", "--lang=en"}, kEnglish, ',', {}, std::nullopt, "in.col"},
        {{"--decimal-separator", ".", "in.col"}, kGerman, '.', {}, std::nullopt, "in.col"},
        {{"--decimal-separator=;", "in.col"}, kGerman, ';', {}, std::nullopt, "in.col"},
        {{"--no-spheres", "--no-boxes", "in.col"}, kGerman, ',', {true, false, false, false}, std::nullopt, "in.col"},
        {{"--no-vertex-face", "--surface-summary", "in.col"}, kGerman, ',', {false, true, true, true}, std::nullopt,
         "in.col"},
        {{"-o", "out.txt", "in.col"}, kGerman, ',', {}, "out.txt", "in.col"},
        {{"in.col", "--output=o.txt"}, kGerman, ',', {}, "o.txt", "in.col"},
        // After "--" everything is the file; "-" alone is a file name too.
        {{"--", "--lang"}, kGerman, ',', {}, std::nullopt, "--lang"},
        {{"--", "--"}, kGerman, ',', {}, std::nullopt, "--"},
        {{"--lang=en", "--", "--lang=de"}, kEnglish, ',', {}, std::nullopt, "--lang=de"},
        {{"-"}, kGerman, ',', {}, std::nullopt, "-"},
    };
    // Every field is compared in every case, so an option that also changed a setting it has
    // nothing to do with would be noticed. When an option is repeated, as in --lang=de --lang=en,
    // the later one counts.
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseCliOptions(c.args, germanComma, error);
        // An ASSERT because the result is dereferenced below; if parsing failed, there is no value
        // to look at, and the error text tells why.
        ASSERT_TRUE(options.has_value()) << ::testing::PrintToString(c.args) << ": " << error;
        EXPECT_EQ(options->action, CliOptions::Action::Report);
        EXPECT_EQ(options->languageIndex, c.language) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options->decimalSeparator, c.separator) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options->sections.showVertexFace, c.sections.showVertexFace) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options->sections.showBoxes, c.sections.showBoxes) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options->sections.showSpheres, c.sections.showSpheres) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options->sections.surfaceSummary, c.sections.surfaceSummary) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options->outputPath, c.output) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options->inputPath, c.input) << ::testing::PrintToString(c.args);
    }
}

TEST(ParseCliOptionsTest, HelpAndVersionStopTheParse) {
    std::string error;
    // Arguments are taken from left to right and --help ends the work, so --bogus after it is not
    // looked at. In the opposite order the unknown option is met first and wins.
    EXPECT_EQ(ParseCliOptions({"--help", "--bogus"}, {}, error)->action, CliOptions::Action::Help);
    // Two file names would normally be an error; after --version they are not examined.
    EXPECT_EQ(ParseCliOptions({"--version", "a", "b"}, {}, error)->action, CliOptions::Action::Version);
    EXPECT_FALSE(ParseCliOptions({"--bogus", "--help"}, {}, error).has_value());
    EXPECT_EQ(error, "unknown option '--bogus'");
}

TEST(ParseCliOptionsTest, DataModes) {
    // The mode counts, not how often it is named: --check given twice is no conflict. Without a
    // mode option the plain report is chosen.
    const struct {
        std::vector<std::string> args;
        CliOptions::Output output;
    } cases[] = {
        {{"in.col"}, CliOptions::Output::Report},
        {{"--format", "json", "in.col"}, CliOptions::Output::Json},
        {{"in.col", "--format=obj"}, CliOptions::Output::Obj},
        {{"--check", "in.col"}, CliOptions::Output::Check},
        {{"--check", "--check", "in.col"}, CliOptions::Output::Check},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseCliOptions(c.args, {}, error);
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(options->output, c.output) << ::testing::PrintToString(c.args);
    }
}

TEST(ParseCliOptionsTest, LanguageForLocaleNames) {
    EXPECT_EQ(LanguageForLocale("de_DE.UTF-8"), kGerman);
    EXPECT_EQ(LanguageForLocale("de"), kGerman);
    // A name shorter than the "de" it is compared with must simply not match.
    EXPECT_EQ(LanguageForLocale("d"), kEnglish);
    EXPECT_EQ(LanguageForLocale("en_US"), kEnglish);
    EXPECT_EQ(LanguageForLocale("C"), kEnglish);
    // A null pointer is what getenv returns for a variable that is not set, so it has to be
    // accepted and lead to the default, English.
    EXPECT_EQ(LanguageForLocale(nullptr), kEnglish);
}

}  // namespace
}  // namespace brantel
