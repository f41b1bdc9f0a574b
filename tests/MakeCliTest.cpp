// brantel-make as scripts run it: the built programs, real pipes, and the
// output file tried the hostile way (full disk, file-size limit, a signal
// mid-write, a pipe, a name with every byte).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/SyntheticCollisionFile.h"
#include "support/ChildProcess.h"
#include "support/ReportRun.h"
#include "support/CollisionFileBuilder.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::readFile;
using testing::RecordSpec;
using testing::writeFile;

using Ran = testing::ProgramRun;
using testing::RunSetup;

// The environment this test runs in, for the programs it starts.
std::vector<std::string> OwnEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

class MakeCli : public ::testing::Test {
protected:
    // Runs brantel-make with `args`.
    Ran make(const std::vector<std::string>& args, const RunSetup& setup = {}) {
        return testing::RunProgram(BRANTEL_MAKE_EXE, args, OwnEnvironment(), folder, setup);
    }

    // The JSON export of a collision file, by the real report program.
    std::string json(const std::string& col) {
        const std::string out = col + ".json";
        const std::string command = std::string("'") + BRANTEL_REPORT_EXE + "' --format json -o '" + out + "' '" + col + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1);
        return out;
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder.file(name);
        writeFile(path, bytes);
        return path;
    }

    testing::TempFolder folder;
};

std::string Edgy() {
    RecordSpec r = barrierRecord();
    r.name = std::string("x\0y\xFE", 4);
    r.radius = std::bit_cast<float>(0x7FA00001u);
    r.size = 3;
    r.unknownValue = -9;
    RecordSpec counts = barrierRecord();
    counts.boxes.clear();
    counts.boxCount = 0xFFFFFFF0u;
    return encodeRecords({r, counts, barrierRecord()});
}

// Through the real tools, from a file and from standard input.
TEST_F(MakeCli, JsonFromTheReportComesBackByteForByte) {
    bench::SyntheticRecords synthetic(3);
    testing::ByteWriter w;
    for (int i = 0; i < 40; ++i) writeRecord(w, synthetic.next(3000));
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"edgy.col", Edgy()},
                                      {"random.col", w.str()}, {"empty.col", ""}}) {
        SCOPED_TRACE(name);
        const std::string col = write(name, bytes);
        const std::string doc = json(col);
        const std::string out = folder.file("out.col");
        EXPECT_EQ(make({"-o", out, doc}).status, 0);
        EXPECT_EQ(readFile(out), bytes);
        RunSetup piped;
        piped.standardInput = doc;
        piped.standardOutput = folder.file("piped.col");
        const Ran r = make({"-"}, piped);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(*piped.standardOutput), bytes);
        // A collision file passes through as it is, several inputs concatenated.
        EXPECT_EQ(make({"-o", out, col, doc}).status, 0);
        EXPECT_EQ(readFile(out), bytes + bytes);
    }
}

TEST_F(MakeCli, ExitStatusesAndMessages) {
    RecordSpec second = barrierRecord();
    second.name = "second";
    const std::string whole = encodeRecords({barrierRecord(), second});
    const std::string cut = write("cut.col", whole.substr(0, whole.size() - 4));
    const std::string cutJson = json(cut);
    const std::string out = write("out.col", "keep me");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-o", out, cutJson}, 2,
         "brantel-make: " + cutJson + ":" + "*: 2 'second': record: cut short by the end of the file; --repair keeps the elements it has.\n"},
        {{"-o", out, folder.file("missing.json")}, 2, "brantel-make: Cannot open file " + folder.file("missing.json") + ".\n"},
        {{"-o", out, out}, 2, "brantel-make: output file " + out + " is the input file.\n"},
        {{"-o", out, write("junk.obj", "this is no model\nf 1 2\n")}, 2, "brantel-make: *"},
        {{"--surface", "x", cutJson}, 64, "brantel-make: option '--surface' needs a value from 0 to 4294967295 (try 'brantel-make --help')\n"},
        {{"--id", "1,2,3", cutJson}, 64, "brantel-make: option '--id' needs four bytes A,B,C,D (0 to 255) (try 'brantel-make --help')\n"},
        {{"-o", out}, 64, "brantel-make: no INPUT given (try 'brantel-make --help')\n"},
        {{"--frobnicate", cutJson}, 64, "brantel-make: unknown option '--frobnicate' (try 'brantel-make --help')\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Ran r = make(c.args);
        EXPECT_EQ(r.status, c.status);
        const std::size_t star = c.err.find('*');
        if (star == std::string::npos) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_EQ(r.err.substr(0, star), c.err.substr(0, star));
            EXPECT_TRUE(r.err.ends_with(c.err.substr(star + 1))) << r.err;
        }
        EXPECT_EQ(readFile(out), "keep me");
    }
    // Mended, the cut file gives its first record and what the second has.
    const Ran mended = make({"--repair", "-o", out, cut});
    EXPECT_EQ(mended.status, 0);
    EXPECT_NE(mended.err.find(cut + ":"), std::string::npos);
    EXPECT_EQ(readFile(out).substr(0, whole.size() / 2), whole.substr(0, whole.size() / 2));
    const std::string check = std::string("'") + BRANTEL_REPORT_EXE + "' --check '" + out + "' >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// Models by name, glTF (JSON inside) included, concatenated; the checker
// finds nothing in the result.
TEST_F(MakeCli, ModelsThroughTheCommand) {
    const std::string models = BRANTEL_TEST_MODELS;
    const std::string out = folder.file("models.col");
    const Ran r = make({"--surface", "3", "--id", "1,2,3,4", "-o", out, models + "/cube_two_materials.obj",
                        models + "/two_nodes.gltf", models + "/wedge.ply"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string listed = folder.file("names");
    const std::string names = std::string("'") + BRANTEL_REPORT_EXE + "' --format json '" + out +
                              "' | jq -r '.objects[] | \"\\(.name) \\(.id) \\(.faces | length)\"' > '" + listed + "'";
    ASSERT_EQ(std::system(names.c_str()), 0);
    EXPECT_EQ(readFile(listed), "cube [1,2,3,4] 12\nleft [1,2,3,4] 1\nright [1,2,3,4] 1\nwedge [1,2,3,4] 6\n");
    const std::string check = std::string("'") + BRANTEL_REPORT_EXE + "' --check '" + out + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// Without -o the file goes to standard output, but never to a terminal.
TEST_F(MakeCli, RefusesATerminal) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
    const std::string col = write("b.col", encodeRecords({barrierRecord()}));
    const std::string seen = folder.file("seen");
    // python3's pty module gives the program a terminal as standard output.
    const std::string command = "python3 -c 'import os, pty, sys\n"
                                "status = pty.spawn([sys.argv[1], sys.argv[2]])\n"
                                "sys.exit(os.waitstatus_to_exitcode(status))' '" +
                                std::string(BRANTEL_MAKE_EXE) + "' '" + col + "' > '" + seen + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 64);
    EXPECT_NE(readFile(seen).find("brantel-make: standard output is a terminal: give -o FILE or redirect it."),
              std::string::npos);
    EXPECT_EQ(readFile(seen).find("COLL"), std::string::npos);
}

// The output file is complete or untouched, whatever happens to the writing.
TEST_F(MakeCli, HostileOutputs) {
    bench::SyntheticRecords synthetic(9);
    testing::ByteWriter w;
    for (int i = 0; i < 400; ++i) writeRecord(w, synthetic.next(60000));
    const std::string big = write("big.col", w.str());
    const std::string doc = json(big);
    const std::string out = write("out.col", "old");

    // A full disk: the device takes nothing.
    const Ran full = make({"-o", "/dev/full", doc});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "brantel-make: Stream write error.\n");

    // A file-size limit below the output's size.
    RunSetup limited;
    limited.fileSizeLimit = 100000;
    const Ran over = make({"-o", out, doc}, limited);
    EXPECT_EQ(over.status, 2);
    EXPECT_EQ(readFile(out), "old");

    // Standard output a pipe: the bytes arrive whole.
    const std::string piped = folder.file("piped.col");
    const std::string command = std::string("'") + BRANTEL_MAKE_EXE + "' '" + doc + "' | cat > '" + piped + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(piped), w.str());

    // A signal mid-write: the old file stays and no temporary file is left.
    const std::string fifo = folder.file("slow.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char* argv[] = {"brantel-make", "-o", out.c_str(), fifo.c_str(), nullptr};
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        ::execv(BRANTEL_MAKE_EXE, const_cast<char**>(argv));
        ::_exit(127);
    }
    {
        const int feed = ::open(fifo.c_str(), O_WRONLY);
        const std::string text = readFile(doc);
        // Half the document, so that records are already written out.
        ASSERT_EQ(::write(feed, text.data(), text.size() / 2), static_cast<ssize_t>(text.size() / 2));
        ::usleep(300000);
        ::kill(pid, SIGTERM);
        ::close(feed);
    }
    const testing::ChildEnd killed = testing::WaitForChild(pid);
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(readFile(out), "old");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    // stderr, stdout, big.col, its JSON, out.col, piped.col, the FIFO: nothing else.
    EXPECT_EQ(entries, 7u);

    // A name of every byte but '/' and NUL.
    std::string name;
    for (int b = 1; b < 256; ++b) {
        if (b != '/') name += static_cast<char>(b);
    }
    const std::string odd = folder.file(name);
    EXPECT_EQ(make({"-o", odd, big}).status, 0);
    EXPECT_EQ(readFile(odd), w.str());
}

}  // namespace
}  // namespace brantel
