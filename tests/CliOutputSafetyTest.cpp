// brantel-report tried as a hostile user would: output files under a size
// limit, killed mid-write, behind hard links and pipes; inputs that are pipes
// or the material file's own name; names that OBJ readers or terminals would
// take apart. Each rule that holds for every mode is run over all of them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/CollisionFileBuilder.h"
#include "support/ReportRun.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::ProgramRun;
using testing::readFile;
using testing::RecordSpec;
using testing::RunReport;
using testing::RunSetup;
using testing::TempFolder;
using testing::writeFile;

// The modes that write a file, as their options.
struct Mode {
    const char* name;
    std::vector<std::string> options;
};
const Mode kWritingModes[] = {
    {"report", {}},
    {"json", {"--format", "json"}},
    {"obj", {"--format", "obj"}},
    {"check", {"--check"}},
};

// Records whose vertices lie far outside their bounds: every mode has much
// to say about each (the check two problems a vertex).
std::string FarVertexRecords(int records, int vertices) {
    RecordSpec far = barrierRecord();
    for (int i = 0; i < vertices; ++i) far.vertices.push_back({100.0f + static_cast<float>(i), 100.0f, 100.0f});
    return encodeRecords(std::vector<RecordSpec>(static_cast<std::size_t>(records), far));
}

bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class CliOutputSafetyTest : public ::testing::Test {
protected:
    ProgramRun run(const std::vector<std::string>& args, const RunSetup& setup = {}) {
        return RunReport(args, {}, scratch, setup);
    }
    static std::vector<std::string> With(const Mode& mode, std::vector<std::string> rest) {
        std::vector<std::string> args = mode.options;
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }
    // The output file, with old bytes and, when asked, a second name.
    std::string target(const std::string& name, bool hardLinked) {
        const std::string path = out.file(name);
        writeFile(path, "old bytes\n");
        if (hardLinked) {
            EXPECT_EQ(::link(path.c_str(), out.file("second-" + name).c_str()), 0);
        }
        return path;
    }

    TempFolder in, out, scratch;
};

// Past the limit a write fails: the old file stays whole, under either way of
// replacing it, and no spare file is left behind.
TEST_F(CliOutputSafetyTest, FileSizeLimitKeepsTheOldFileInEveryMode) {
    const std::string input = in.file("far.col");
    writeFile(input, FarVertexRecords(40, 200));  // every output is well over 64 KiB
    RunSetup limited;
    limited.fileSizeLimit = 65536;
    for (const Mode& mode : kWritingModes) {
        for (const bool hardLinked : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (hardLinked ? " hard-linked" : ""));
            const std::string path = target(std::string(mode.name) + (hardLinked ? "-linked" : ""), hardLinked);
            const ProgramRun r = run(With(mode, {"-o", path, input}), limited);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "brantel-report: Stream write error.\n");
            EXPECT_EQ(readFile(path), "old bytes\n");
        }
    }
    for (const std::string& name : Names(out.path())) EXPECT_EQ(name.find(".brantel-"), std::string::npos) << name;
}

// A full disk: a 1 MiB file system of its own, mounted in a mount namespace
// that ends with the shell, with the old file taking much of it.
TEST_F(CliOutputSafetyTest, FullDiskKeepsTheOldFileInEveryMode) {
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "cannot make a mount namespace";
    const std::string input = in.file("far.col");
    writeFile(input, FarVertexRecords(200, 1000));  // every output is well over 1 MiB
    const std::string disk = out.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    for (const Mode& mode : kWritingModes) {
        for (const bool hardLinked : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (hardLinked ? " hard-linked" : ""));
            std::string command = "unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs \"$0\" && cd \"$0\" && "
                                  "head -c 400000 /dev/urandom >out && cp out expected && " +
                                  std::string(hardLinked ? "ln out second && " : "") + "\"$1\"";
            for (const std::string& option : mode.options) command += " " + option;
            // The error output goes elsewhere: the full disk would swallow it.
            command += " -o out \"$2\" 2>\"$3\"; echo $?; cmp -s out expected && echo kept; ls -A' '" + disk +
                       "' " BRANTEL_REPORT_EXE " '" + input + "' '" + scratch.file("error") + "' >'" +
                       scratch.file("full") + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            const std::string names = hardLinked ? "expected\nout\nsecond\n" : "expected\nout\n";
            EXPECT_EQ(readFile(scratch.file("full")), "2\nkept\n" + names);
            EXPECT_EQ(readFile(scratch.file("error")), "brantel-report: Stream write error.\n");
        }
    }
}

// A spare file the program is writing, seen through its descriptors: the
// named temporary beside the target or a nameless one.
bool WritingASpare(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* folder = ::opendir(fds.c_str());
    if (!folder) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string fd = fds + "/" + entry->d_name;
        char link[4096];
        const ssize_t n = ::readlink(fd.c_str(), link, sizeof link);
        if (n <= 0) continue;
        const std::string name(link, static_cast<std::size_t>(n));
        struct stat info {};
        const bool spare = name.find("/.brantel-") != std::string::npos || name.find(" (deleted)") != std::string::npos;
        if (spare && ::stat(fd.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) found = true;
    }
    ::closedir(folder);
    return found;
}

// SIGTERM once the new bytes are flowing: the old file survives whole.
TEST_F(CliOutputSafetyTest, TerminationMidWriteKeepsTheOldFileInEveryMode) {
    const std::string input = in.file("far.col");
    writeFile(input, FarVertexRecords(200, 1000));
    for (const Mode& mode : kWritingModes) {
        for (const bool hardLinked : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (hardLinked ? " hard-linked" : ""));
            const std::string path = target(std::string(mode.name) + (hardLinked ? "-linked" : ""), hardLinked);
            const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            const pid_t pid = testing::StartReport(With(mode, {"-o", path, input}), {}, devNull,
                                                   scratch.file("stdout"), scratch.file("stderr"), RunSetup{});
            ::close(devNull);
            bool caught = false;
            for (int i = 0; i < 200000 && !caught; ++i) {
                caught = WritingASpare(pid);
                if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            ::kill(pid, SIGTERM);
            const testing::ChildEnd end = testing::WaitForChild(pid);
            ASSERT_TRUE(caught) << "the program ended before it could be caught writing";
            EXPECT_EQ(end.signal, SIGTERM);
            EXPECT_EQ(readFile(path), "old bytes\n");
        }
    }
    for (const std::string& name : Names(out.path())) EXPECT_EQ(name.find(".brantel-"), std::string::npos) << name;
}

// A named pipe nobody reads fails the run at once in every mode.
TEST_F(CliOutputSafetyTest, PipeTargetWithoutReaderDoesNotHang) {
    const std::string input = in.file("barrier.col");
    writeFile(input, encodeRecords({barrierRecord()}));
    const std::string fifo = out.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RunSetup quick;
    quick.timeoutSeconds = 10;
    for (const Mode& mode : kWritingModes) {
        const ProgramRun r = run(With(mode, {"-o", fifo, input}), quick);
        EXPECT_EQ(r.signal, 0) << mode.name;
        EXPECT_EQ(r.status, 2) << mode.name;
        EXPECT_EQ(r.err, "brantel-report: Cannot create file " + fifo + ".\n") << mode.name;
    }
}

// The material file is named by the program, not the user: it must never be
// the input, whichever name leads there, and it is replaced only together
// with the model.
TEST_F(CliOutputSafetyTest, MaterialFileNeverReplacesTheInput) {
    const std::string bytes = encodeRecords({barrierRecord()});
    const std::string input = in.file("model.mtl");
    writeFile(input, bytes);
    const std::string elsewhere = in.file("data.col");
    writeFile(elsewhere, bytes);
    ASSERT_EQ(::symlink(elsewhere.c_str(), in.file("linked.mtl").c_str()), 0);
    const struct {
        std::string output, input;
    } cases[] = {
        {in.file("model.obj"), input},
        {in.file("linked.obj"), elsewhere},
        {in.file("linked"), elsewhere},  // "linked" + ".mtl"
    };
    for (const auto& c : cases) {
        const ProgramRun r = run({"--format", "obj", "-o", c.output, c.input});
        EXPECT_EQ(r.status, 2) << c.output;
        EXPECT_THAT(r.err, ::testing::EndsWith(" is the input file.\n")) << c.output;
        EXPECT_EQ(readFile(c.input), bytes) << c.output;
        EXPECT_FALSE(std::filesystem::exists(c.output)) << c.output;
    }

    // A material file that cannot be written: the old model stays too.
    const std::string model = out.file("model.obj");
    writeFile(model, "old model\n");
    ASSERT_EQ(::mkdir(out.file("model.mtl").c_str(), 0755), 0);
    const ProgramRun r = run({"--format", "obj", "-o", model, elsewhere});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brantel-report: Cannot create file " + out.file("model.mtl") + ".\n");
    EXPECT_EQ(readFile(model), "old model\n");
}

// Standard input and pipes in every mode: the same output as from the file,
// also where a mode reads a record again (spheres and boxes beyond what OBJ
// holds, vertices beyond what the check holds).
TEST_F(CliOutputSafetyTest, PipedInputGivesWhatTheFileGives) {
    RecordSpec boxes = barrierRecord();
    boxes.name = "many boxes";
    boxes.boxes.assign(50000, boxes.boxes.front());  // 1.4 MB of boxes
    RecordSpec vertices = barrierRecord();
    vertices.name = "many vertices";
    vertices.vertices.assign((std::size_t{1} << 21) + 1000, {0.5f, 0.5f, 0.5f});
    const auto last = static_cast<std::uint32_t>(vertices.vertices.size() - 1);
    vertices.vertices[last] = {900.0f, 0.0f, 0.0f};
    vertices.faces.push_back({last, last - 1, last - 2, 1});  // far beyond those held: one line
    vertices.faces.push_back({last - 5, last - 4, last - 3, 1});  // zero area
    const std::string bytes = encodeRecords({boxes, vertices});
    const std::string file = in.file("big.col");
    writeFile(file, bytes);
    RunSetup piped;
    piped.pipedInput = bytes;
    for (const Mode& mode : kWritingModes) {
        if (std::string(mode.name) == "report") continue;  // its pipe tests are CliTest's
        SCOPED_TRACE(mode.name);
        const ProgramRun fromFile = run(With(mode, {file}));
        const ProgramRun fromPipe = run(With(mode, {"-"}), piped);
        EXPECT_EQ(fromPipe.status, fromFile.status);
        EXPECT_EQ(fromPipe.err, "");
        // JSON and the check name the file as it was given.
        std::string expected = fromFile.out;
        for (std::size_t at = 0; (at = expected.find(file, at)) != std::string::npos; at += 1) {
            expected.replace(at, file.size(), "-");
        }
        EXPECT_EQ(fromPipe.out, expected);
        if (std::string(mode.name) == "check") {
            EXPECT_THAT(fromPipe.out, ::testing::HasSubstr(": face 2: zero area"));
            EXPECT_THAT(fromPipe.out, ::testing::HasSubstr(": vertex " + std::to_string(last) + ": outside"));
        }
        if (std::string(mode.name) == "obj") {
            // Each box: 8 vertices and 12 faces.
            EXPECT_GT(std::count(fromPipe.out.begin(), fromPipe.out.end(), '\n'), 50000 * 20);
        }
    }
}

// --diff reads both files more than once: "-" and process substitutions too.
TEST_F(CliOutputSafetyTest, DiffTakesStandardInputAndPipes) {
    RecordSpec changed = barrierRecord();
    changed.radius = 9.0f;
    const std::string before = in.file("before.col"), after = in.file("after.col");
    writeFile(before, encodeRecords({barrierRecord()}));
    writeFile(after, encodeRecords({changed}));
    const ProgramRun files = run({"--diff", before, after});
    ASSERT_EQ(files.status, 1);
    ASSERT_NE(files.out, "");
    RunSetup piped;
    piped.pipedInput = readFile(before);
    const ProgramRun fromStdin = run({"--diff", "-", after}, piped);
    EXPECT_EQ(fromStdin.status, 1);
    EXPECT_EQ(fromStdin.err, "");
    EXPECT_EQ(fromStdin.out, files.out);
    const ProgramRun itself = run({"--diff", "-", "-"}, piped);
    EXPECT_EQ(itself.status, 0);
    EXPECT_EQ(itself.out, "");

    if (!HaveTool("bash")) GTEST_SKIP() << "no bash for process substitution";
    const std::string command = "bash -c '\"$0\" --diff <(cat \"$1\") <(cat \"$2\")' " BRANTEL_REPORT_EXE " '" +
                                before + "' '" + after + "' >" + scratch.file("substituted");
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(scratch.file("substituted")), files.out);
}

// Names ending in a backslash, or differing only in blanks, give a model a
// real reader takes whole: every face, one object per record.
TEST_F(CliOutputSafetyTest, OddNamesGiveAModelAReaderTakesWhole) {
    if (!HaveTool("assimp")) GTEST_SKIP() << "assimp (assimp-utils) not installed";
    std::vector<RecordSpec> records;
    for (const char* name : {"gate\\", "b c", "b\tc", "b_c", "x#y", "gate\\"}) {
        // Each in a place of its own: the reader would share identical meshes.
        RecordSpec r = barrierRecord();
        r.name = name;
        const auto shift = static_cast<float>(records.size());
        for (auto& v : r.vertices) v.z += shift;
        r.boxes[0].maximum.z += shift;
        r.spheres[0].radius += shift;
        records.push_back(r);
    }
    const std::string input = in.file("odd.col");
    writeFile(input, encodeRecords(records));
    const std::string model = out.file("odd.obj");
    ASSERT_EQ(run({"--format", "obj", "-o", model, input}).status, 0);
    const std::string info = scratch.file("info");
    const int status = std::system(("assimp info '" + model + "' >'" + info + "' 2>&1").c_str());
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(info);
    // Per record: 1 face, 12 box faces, 80 sphere faces.
    const std::string text = readFile(info);
    const std::size_t label = text.find("Faces:");
    ASSERT_NE(label, std::string::npos) << text;
    const std::size_t digits = text.find_first_not_of(" \t", label + 6);
    ASSERT_NE(digits, std::string::npos) << text;
    EXPECT_EQ(std::stoul(text.substr(digits)), records.size() * (1 + 12 + 80)) << text;
    // Six objects, each a node under the root.
    for (const char* word : {"gate%5C", "b%20c", "b%09c", "b_c", "x%23y", "gate%5C%00_6"}) {
        EXPECT_THAT(text, ::testing::HasSubstr(word)) << word;
    }
}

// Help and version are output like any other: a full standard output fails them.
TEST_F(CliOutputSafetyTest, HelpAndVersionToAFullOutputFail) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    RunSetup full;
    full.standardOutput = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
          std::vector<std::string>{"--diff", "--help"}}) {
        const ProgramRun r = run(args, full);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "brantel-report: Stream write error.\n") << args[0];
    }
}

// A name holds any byte: on standard error none may reach the terminal raw.
TEST_F(CliOutputSafetyTest, WarningsEscapeTheNames) {
    RecordSpec odd = barrierRecord();
    odd.name = "a\x1B[2J\x07\nb\\";
    odd.unknownValue = 5;
    const std::string input = in.file("odd.col");
    writeFile(input, encodeRecords({odd}));
    const ProgramRun r = run({input});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "brantel-report: a\\x1B[2J\\x07\\x0Ab\\\\: Unknown value is not 0 but 5 !!!\n");
}

}  // namespace
}  // namespace brantel
