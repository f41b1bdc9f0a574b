// The window's load with its records formatted on several threads against the
// same load on one: the same report, object lists, warnings, progress and
// ending, however the records are cut into runs and chunks, and also when
// commands run between records.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/FileDescriptor.h"
#include "base/StableFile.h"
#include "format/FileReader.h"
#include "report/CollisionLoader.h"
#include "report/ParallelLoad.h"
#include "report/Session.h"
#include "support/ReportCases.h"
#include "support/SameText.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::FormatCase;
using testing::kFormats;

// A host that records what the window would show, and runs one command at
// the first pump at which the report has reached a given size.
class CommandHost final : public LoadHost {
public:
    CommandHost(Session& session, const FormatCase& format) : session_(session) {
        options = format.format.sections;
        language = format.format.languageIndex;
        separator = format.format.decimalSeparator;
    }

    SectionOptions options;
    int language = 1;
    char separator = '.';
    bool stop = false;
    std::function<void(CommandHost&, Session&)> command;
    std::uint64_t commandFrom = 0;
    std::optional<std::uint64_t> commandAt;                       // the report's size when the command ran
    std::vector<std::pair<std::uint64_t, std::string>> warnings;  // with the report's size then
    std::uint64_t progress = 0;

    SectionOptions sectionOptions() override { return options; }
    int languageIndex() override { return language; }
    char decimalSeparator() override { return separator; }
    void progressStart(std::uint64_t) override { progress = 0; }
    void progressPosition(std::uint64_t position) override { progress = position; }
    void processEvents() override {
        if (!command || commandAt || session_.report.size() < commandFrom) return;
        commandAt = session_.report.size();
        command(*this, session_);
    }
    void warn(std::string_view message) override { warnings.emplace_back(session_.report.size(), message); }
    bool stopRequested() override { return stop; }

private:
    Session& session_;
};

struct Loaded {
    std::string text;
    std::vector<
        std::tuple<std::string, std::int64_t, std::uint64_t, std::array<std::uint32_t, kSectionCount>>>
        inFileOrder;
    std::vector<std::string> byName;
    std::vector<std::pair<std::uint64_t, std::string>> warnings;
    LoadOutcome outcome = LoadOutcome::Complete;
    std::string failure;
    std::int32_t records = 0;
    std::uint64_t progress = 0;

    bool operator==(const Loaded&) const = default;
};

// Where two loads part, readably: texts of megabytes do not print well.
::testing::AssertionResult Same(const Loaded& got, const Loaded& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    if (got.text != expected.text) failure << testing::SameText(got.text, expected.text).message() << "; ";
    if (got.inFileOrder != expected.inFileOrder) failure << "object entries differ; ";
    if (got.byName != expected.byName) failure << "orders by name differ; ";
    if (got.warnings != expected.warnings)
        failure << got.warnings.size() << " warnings against " << expected.warnings.size() << "; ";
    failure << "outcome " << static_cast<int>(got.outcome) << " against "
            << static_cast<int>(expected.outcome) << ", records " << got.records << " against "
            << expected.records << ", progress " << got.progress << " against " << expected.progress
            << ", failure \"" << got.failure << "\" against \"" << expected.failure << "\"";
    return failure;
}

Loaded Load(const std::string& path, CommandHost& host, Session& session, const LoadThreading& threading) {
    const LoadResult result = LoadCollisionFile(session, path, path, host, threading);
    Loaded loaded;
    loaded.text = std::string(session.report.WholeText());
    for (const ObjectEntry& entry : session.objects.ObjectsInFileOrder) {
        loaded.inFileOrder.emplace_back(std::string(entry.Name.view()), std::int64_t{entry.NameLine},
                                        std::uint64_t{entry.RecordOffset}, entry.FirstElementLineDelta);
    }
    for (const ObjectEntry& entry : session.objects.ObjectsByName)
        loaded.byName.emplace_back(entry.Name.view());
    loaded.warnings = host.warnings;
    loaded.outcome = result.outcome;
    loaded.failure = result.failure;
    loaded.records = result.records;
    loaded.progress = host.progress;
    return loaded;
}

LoadThreading OneThread() {
    LoadThreading threading;
    threading.threads = 1;
    return threading;
}

LoadThreading Threads(unsigned threads, const ParallelLoadTuning& tuning, bool keepElementRuns = true) {
    LoadThreading threading;
    threading.threads = threads;
    threading.fromBytes = 0;
    threading.tuning = tuning;
    threading.keepElementRuns = keepElementRuns;
    return threading;
}

// Whether this file system and user let a load keep element runs by reference.
bool CanLease(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return StableFile::Lease(file.get()) != nullptr;
}

// From a record per run and chunks cut inside entries' neighbours to a few
// records per chunk; one chunk per thread keeps the threads waiting for the
// loading thread.
const ParallelLoadTuning kTunings[] = {
    {1, 1, 1, 1},
    {300, 4096, 2000, 2},
    {5000, 64 * 1024, 16 * 1024, 6},
};

class ParallelLoadTest : public ::testing::Test {
protected:
    std::string write(const std::string& bytes) {
        const std::string path = folder_.file("in" + std::to_string(++files_) + ".col");
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    testing::TempFolder folder_;
    int files_ = 0;
};

TEST_F(ParallelLoadTest, ThreadsGiveWhatOneThreadGives) {
    std::vector<testing::FileCase> files = testing::fileCases();
    // Records far longer than a chunk: chunks end inside their sections.
    files.push_back({"long records", testing::encodeRecords(testing::mixedRecords(12, 900))});
    {
        // Names that break their line, or almost: the pieces are the text's own.
        auto records = testing::mixedRecords(30, 3);
        const char* const names[] = {"a\r\nb",         "ends in CR\r", "\r\r\n",
                                     "\nstarts in LF", "\r",           "x\r\n\r\ny"};
        for (std::size_t i = 0; i < records.size(); ++i) records[i].name = names[i % std::size(names)];
        files.push_back({"names with line breaks", testing::encodeRecords(records)});
    }
    for (const testing::FileCase& file : files) {
        const std::string path = write(file.bytes);
        for (const FormatCase& format : kFormats) {
            Session alone;
            CommandHost aloneHost(alone, format);
            const Loaded expected = Load(path, aloneHost, alone, OneThread());
            for (const ParallelLoadTuning& tuning : kTunings) {
                for (const unsigned threads : {2u, 3u}) {
                    for (const bool keep : {true, false}) {
                        SCOPED_TRACE(std::string(file.name) + ", " + format.name + ", runs of " +
                                     std::to_string(tuning.runBytes) + ", chunks of " +
                                     std::to_string(tuning.chunkBytes) + ", " + std::to_string(threads) +
                                     " threads" + (keep ? ", element runs kept by reference" : ""));
                        Session session;
                        CommandHost host(session, format);
                        EXPECT_TRUE(Same(Load(path, host, session, Threads(threads, tuning, keep)), expected));
                        if (!keep || !CanLease(path)) {
                            EXPECT_EQ(session.report.runBytes(), 0u);
                        } else if (file.name == std::string("long records") && format.format.sections.showVertexFace) {
                            EXPECT_GT(session.report.runBytes(), session.report.size() / 2);
                        }
                    }
                }
            }
        }
    }
}

// Element runs read the file again when shown: a file rewritten or cut after
// the load must not change the report. The writer is held until the bytes are
// copied, then goes on.
TEST_F(ParallelLoadTest, TheReportStaysAsLoadedWhenTheFileChanges) {
    const std::string original = testing::encodeRecords(testing::mixedRecords(12, 900));
    const std::string other = testing::encodeRecords(testing::mixedRecords(12, 700));
    if (!CanLease(write(original))) GTEST_SKIP() << "no read leases here";
    const std::function<void(const std::string&)> changes[] = {
        [&](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << other; },
        [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 100), 0); },
        [&](const std::string& path) {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(original.size() / 2));
            file << std::string(4096, '\x7f');
        },
    };
    for (const auto& change : changes) {
        const std::string path = write(original);
        Session alone;
        CommandHost aloneHost(alone, kFormats[0]);
        const Loaded expected = Load(path, aloneHost, alone, OneThread());
        Session session;
        CommandHost host(session, kFormats[0]);
        Load(path, host, session, Threads(2, {}));
        ASSERT_GT(session.report.runBytes(), 0u);
        change(path);
        EXPECT_TRUE(testing::SameText(std::string(session.report.WholeText()), expected.text));
        // Lines looked at one by one, as a view does, read the old bytes too.
        const std::size_t last = session.report.pieceCount() - 1;
        EXPECT_EQ(session.report.lineText(last / 2), alone.report.lineText(last / 2));
    }
}

// A program that rewrites the file while it loads waits for its bytes to be
// copied, and the load goes on with the file as it was.
TEST_F(ParallelLoadTest, AFileRewrittenDuringTheLoadLoadsAsItWas) {
    const std::string original = testing::encodeRecords(testing::mixedRecords(40, 900));
    const std::string other = testing::encodeRecords(testing::mixedRecords(40, 700));
    const std::string path = write(original);
    if (!CanLease(path)) GTEST_SKIP() << "no read leases here";
    Session alone;
    CommandHost aloneHost(alone, kFormats[0]);
    const Loaded expected = Load(path, aloneHost, alone, OneThread());
    for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{200'000}, std::uint64_t{1'000'000}}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
        Session session;
        CommandHost host(session, kFormats[0]);
        host.command = [&](CommandHost&, Session&) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
        };
        host.commandFrom = from;
        const Loaded loaded = Load(path, host, session, Threads(2, {}));
        ASSERT_TRUE(host.commandAt.has_value()) << "the file was never rewritten";
        EXPECT_TRUE(Same(loaded, expected)) << "rewritten at " << *host.commandAt;
    }
}

struct Command {
    const char* name;
    std::function<void(CommandHost&, Session&)> run;
};

const Command kCommands[] = {
    {"hide spheres and boxes",
     [](CommandHost& host, Session&) { host.options.showSpheres = host.options.showBoxes = false; }},
    {"show vertices again",
     [](CommandHost& host, Session&) { host.options.showVertexFace = !host.options.showVertexFace; }},
    {"German", [](CommandHost& host, Session&) { host.language = 0; }},
    {"comma", [](CommandHost& host, Session&) { host.separator = ','; }},
    {"delete output text",
     [](CommandHost&, Session& session) {
         session.report.ClearText();
         session.objects.clear();
     }},
    {"close the window", [](CommandHost& host, Session&) { host.stop = true; }},
};

// A command runs at a pump between two records; the threads' load pumps less
// often than the one-thread load, so the one-thread load runs it at the pump
// where the report had the size the threads' load saw, the same record's end.
TEST_F(ParallelLoadTest, CommandsBetweenRecordsTakeEffectWhereOneThreadHasThem) {
    const auto records = testing::mixedRecords(80, 40);
    const std::string path = write(testing::encodeRecords(records));
    for (const Command& command : kCommands) {
        for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{40'000}, std::uint64_t{150'000}}) {
            for (const ParallelLoadTuning& tuning : kTunings) {
                SCOPED_TRACE(std::string(command.name) + " from " + std::to_string(from) +
                             " bytes, chunks of " + std::to_string(tuning.chunkBytes));
                const FormatCase& format = kFormats[0];
                Session session;
                CommandHost host(session, format);
                host.command = command.run;
                host.commandFrom = from;
                const Loaded threaded = Load(path, host, session, Threads(2, tuning));
                ASSERT_TRUE(host.commandAt.has_value()) << "the command never ran";

                Session alone;
                CommandHost aloneHost(alone, format);
                aloneHost.command = command.run;
                aloneHost.commandFrom = *host.commandAt;
                const Loaded expected = Load(path, aloneHost, alone, OneThread());
                EXPECT_EQ(aloneHost.commandAt, host.commandAt);
                EXPECT_TRUE(Same(threaded, expected));
            }
        }
    }
}

// A record larger than the chunks the threads may fill ahead: the thread
// formatting it goes on past the bound while the others wait.
// However far ahead the later runs get, a load makes no more chunks than its
// bound, and the run being appended still never waits for them.
TEST_F(ParallelLoadTest, ChunksStayWithinTheirBound) {
    const std::string path = write(testing::encodeRecords(testing::mixedRecords(300, 40)));
    for (const ParallelLoadTuning& tuning : {ParallelLoadTuning{300, 4096, 2000, 2}, ParallelLoadTuning{5000, 8192, 1, 3}}) {
        for (const unsigned threads : {2u, 3u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(tuning.chunkBytes));
            Session session;
            CommandHost host(session, kFormats[0]);
            FileReader file(path);
            std::int32_t records = 0;
            const ParallelLoadEnd end = LoadRecordsInParallel(file, session.report, session.objects, nullptr, host,
                                                              threads, records, tuning);
            EXPECT_TRUE(end.walked);
            EXPECT_EQ(records, 300);
            EXPECT_GE(end.chunksMade, 1u);
            EXPECT_LE(end.chunksMade, tuning.chunksPerThread * threads);
        }
    }
}

TEST_F(ParallelLoadTest, ARecordLargerThanEveryChunkTogether) {
    auto records = testing::mixedRecords(6, 5);
    records[2].vertices.assign(60'000, {0.5f, -1.25f, 3.0f});
    records[4].unknownValue = 7;  // a warning after the long one
    const std::string path = write(testing::encodeRecords(records));
    const FormatCase& format = kFormats[0];
    Session alone;
    CommandHost aloneHost(alone, format);
    const Loaded expected = Load(path, aloneHost, alone, OneThread());
    ASSERT_FALSE(expected.warnings.empty());
    for (const unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(threads);
        Session session;
        CommandHost host(session, format);
        EXPECT_TRUE(Same(Load(path, host, session, Threads(threads, {1, 4096, 1, 1})), expected));
    }
}

}  // namespace
}  // namespace brantel
