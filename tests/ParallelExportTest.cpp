#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/JsonExport.h"
#include "support/CollisionFileBuilder.h"
#include "support/ExportRun.h"
#include "support/SyntheticCollisionFile.h"

// The data exports formatted in runs on several threads write what one walk
// writes, whatever the runs and threads, and end the same way.
namespace brantel {
namespace {

using testing::encodeRecords;
using testing::RecordSpec;

struct Awkward {
    const char* name;
    std::string bytes;
};

std::vector<Awkward> AwkwardFiles() {
    bench::SyntheticRecords generator(11);
    std::vector<RecordSpec> records;
    for (std::size_t i = 0; i < 60; ++i) {
        records.push_back(generator.next(i % 7 == 0 ? 40'000 : 3'000));
        if (i % 9 == 4) records.back().name = records[i / 2].name;  // a name met before
        if (i % 11 == 5) records.back().name.clear();
        if (i % 13 == 6) records.back().unknownValue = static_cast<std::int32_t>(i);
    }
    const std::string whole = encodeRecords(records);
    const std::string firstHalf = encodeRecords({records.begin(), records.begin() + 30});
    return {
        {"whole", whole},
        {"cut inside a record", whole.substr(0, whole.size() - 1000)},
        {"bad tag halfway", firstHalf + std::string(200, 'x') + whole.substr(firstHalf.size())},
        {"short header at the end", whole + std::string(40, '\0')},
        {"one record", encodeRecords({records.front()})},
        {"empty", ""},
    };
}

struct Exported {
    std::string text;
    ExportEnd end;
};

Exported Json(const std::string& bytes, ExportSections sections, unsigned threads, std::uint64_t runBytes) {
    Exported result;
    result.text = testing::RunExport(bytes, [&](const std::string&, FileReader& file, BufferedOutput& out) {
        result.end = ExportJson(file, "in.col", out, sections, threads, runBytes);
    });
    return result;
}

TEST(ParallelExport, JsonEqualsOneWalk) {
    const ExportSections sectionSets[] = {{}, {false, true, false}, {true, false, true}};
    for (const Awkward& file : AwkwardFiles()) {
        for (const ExportSections& sections : sectionSets) {
            const Exported one = Json(file.bytes, sections, 1, 0);
            for (const unsigned threads : {2u, 3u, 7u}) {
                for (const std::uint64_t runBytes : {std::uint64_t{1}, std::uint64_t{20'000}, std::uint64_t{300'000}}) {
                    SCOPED_TRACE(std::string(file.name) + ", " + std::to_string(threads) + " threads, runs of " +
                                 std::to_string(runBytes));
                    const Exported many = Json(file.bytes, sections, threads, runBytes);
                    EXPECT_EQ(many.text, one.text);
                    EXPECT_EQ(many.end.complete, one.end.complete);
                    EXPECT_EQ(many.end.message, one.end.message);
                }
            }
        }
    }
}

}  // namespace
}  // namespace brantel
