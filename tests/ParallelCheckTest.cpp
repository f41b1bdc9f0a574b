#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "check/FileCheck.h"
#include "check/ParallelCheck.h"
#include "check/RepeatedNames.h"
#include "support/CollisionFileBuilder.h"
#include "support/SameText.h"
#include "support/ExportRun.h"
#include "support/SyntheticCollisionFile.h"

// The check in runs on several threads writes the lines one walk finds, with
// the same count, whatever the runs and threads.
namespace brantel {
namespace {

using testing::SameText;

using testing::encodeRecords;
using testing::RecordSpec;

// Two names the name table keeps alike: only the file tells them apart.
constexpr const char* kAlikeName = "name216546";
constexpr const char* kAlikeOtherName = "name453080";

// A record with more problems than are held: every face has two corners alike.
RecordSpec ManyProblems() {
    RecordSpec r = testing::barrierRecord();
    r.name = "many";
    r.faces.assign(FileCheck::kMaxHeldProblems + 40, {0, 0, 1, 0});
    return r;
}

std::vector<RecordSpec> AwkwardRecords() {
    bench::SyntheticRecords generator(23);
    std::vector<RecordSpec> records;
    for (std::size_t i = 0; i < 60; ++i) {
        records.push_back(generator.next(i % 7 == 0 ? 40'000 : 3'000));
        RecordSpec& r = records.back();
        if (i % 9 == 4) r.name = records[i / 2].name;      // a name met before, often in another run
        if (i % 10 == 7) r.name = records[i - 1].name;     // the record before's, mostly in the same run
        if (i % 11 == 5) r.name.clear();
        if (i % 13 == 6) r.unknownValue = static_cast<std::int32_t>(i);
    }
    records[20].name = kAlikeName;
    records[35].name = kAlikeOtherName;
    records[45].name = kAlikeOtherName;
    records[50].name = kAlikeName;
    // A walk with the report's rules ends at a signalling NaN in a header; the check goes on.
    records[24].radius = std::bit_cast<float>(0x7FA00000u);
    // Negative as a signed count: no spheres are read, and the size is wrong.
    records[28].spheres.clear();
    records[28].sphereCount = 0x80000003u;
    records[38] = ManyProblems();
    records[39].name = "many";
    return records;
}

struct Awkward {
    const char* name;
    std::string bytes;
};

std::vector<Awkward> AwkwardFiles() {
    const std::vector<RecordSpec> records = AwkwardRecords();
    const std::string whole = encodeRecords(records);
    const std::string firstHalf = encodeRecords({records.begin(), records.begin() + 30});
    const std::string allButLast = encodeRecords({records.begin(), records.end() - 1});
    const RecordSpec& last = records.back();
    // Header, sphere count, spheres, unknownValue, then two bytes of the box count.
    const std::size_t intoBoxCount = 72 + 4 + 20 * last.spheres.size() + 4 + 2;
    return {
        {"whole", whole},
        {"cut among elements", whole.substr(0, whole.size() - 1000)},
        {"cut inside a count", allButLast + encodeRecords({last}).substr(0, intoBoxCount)},
        {"bad tag halfway", firstHalf + std::string(200, 'x') + whole.substr(firstHalf.size())},
        {"short header at the end", whole + std::string(40, '\0')},
        {"one record", encodeRecords({records.front()})},
        {"empty", ""},
    };
}

struct Checked {
    std::string text;
    std::uint64_t problems = 0;
};

// One walk, through the checker the window uses, as lines.
Checked OneWalk(const std::string& bytes) {
    class Lines final : public ProblemSink {
    public:
        void problem(const Problem& p) override {
            text += ProblemLine("in.col", p);
            text += '\n';
        }
        std::string text;
    };
    Checked checked;
    testing::RunExport(bytes, [&](const std::string& path, FileReader& file, BufferedOutput&) {
        Lines lines;
        checked.problems = CheckFile(file, path, lines);
        checked.text = std::move(lines.text);
    });
    return checked;
}

Checked InRuns(const std::string& bytes, unsigned threads, std::uint64_t runBytes) {
    Checked checked;
    checked.text = testing::RunExport(bytes, [&](const std::string& path, FileReader& file, BufferedOutput& out) {
        checked.problems = CheckFileToLines(file, path, "in.col", out, threads, runBytes);
    });
    return checked;
}

TEST(ParallelCheck, NamesAlikeInTheTableAreTold) {
    // Else the table never confirms against the file, and the fixtures below test less.
    ASSERT_EQ(RepeatedNames::TagOf(kAlikeName), RepeatedNames::TagOf(kAlikeOtherName));
    const Checked one = OneWalk(encodeRecords(AwkwardRecords()));
    EXPECT_EQ(one.text.find(" 36 'name453080': name: the same name"), std::string::npos);
    EXPECT_NE(one.text.find(" 46 'name453080': name: the same name as object 36\n"), std::string::npos);
    EXPECT_NE(one.text.find(" 51 'name216546': name: the same name as object 21\n"), std::string::npos);
    EXPECT_NE(one.text.find(" 39 'many': record: 40 more problems in this record are not listed\n"),
              std::string::npos);
}

TEST(ParallelCheck, RunsEqualOneWalk) {
    for (const Awkward& file : AwkwardFiles()) {
        const Checked one = OneWalk(file.bytes);
        for (const unsigned threads : {2u, 3u, 7u}) {
            for (const std::uint64_t runBytes : {std::uint64_t{1}, std::uint64_t{20'000}, std::uint64_t{300'000}}) {
                SCOPED_TRACE(std::string(file.name) + ", " + std::to_string(threads) + " threads, runs of " +
                             std::to_string(runBytes));
                const Checked many = InRuns(file.bytes, threads, runBytes);
                EXPECT_TRUE(SameText(many.text, one.text));
                EXPECT_EQ(many.problems, one.problems);
            }
        }
    }
}

// A record's corners beyond the vertices held are read from the file: in a
// run's own checker too.
TEST(ParallelCheck, VerticesBeyondThoseHeldInALaterRun) {
    RecordSpec big = testing::barrierRecord();
    big.name = "big";
    big.vertices.assign(FileCheck::kMaxHeldVertices + 4, {0, 0, 0});
    const std::uint32_t past = static_cast<std::uint32_t>(FileCheck::kMaxHeldVertices);
    big.vertices[past] = {1, 0, 0};
    big.vertices[past + 1] = {2, 0, 0};
    big.vertices[past + 2] = {0, 1, 0};
    big.faces = {{past, past + 1, past + 3, 0}, {past, past + 1, past + 2, 0}, {0, past + 1, 2, 0}};
    const std::string bytes = encodeRecords({testing::barrierRecord(), big, testing::barrierRecord()});
    const Checked one = OneWalk(bytes);
    ASSERT_NE(one.text.find("'big': face 0: zero area"), std::string::npos);
    for (const unsigned threads : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Checked many = InRuns(bytes, threads, 1);
        EXPECT_TRUE(SameText(many.text, one.text));
        EXPECT_EQ(many.problems, one.problems);
    }
}

}  // namespace
}  // namespace brantel
