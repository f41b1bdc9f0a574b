/*
 * Builds damaged and unusual collision files in memory, exports each with one thread as the
 * reference, then repeats the export over a grid of thread counts and run sizes and compares the
 * results. Both tests draw on the same file list, whose records are altered by index so that later
 * output depends on earlier records. The two export helpers hand a callback to RunExport: the text
 * comes back as its return value, while the exporter's own result leaves through a captured local.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "export/JsonExport.h"
#include "export/ObjExport.h"
#include "support/CollisionFileBuilder.h"
#include "support/SameText.h"
#include "support/ExportRun.h"
#include "support/SyntheticCollisionFile.h"

// The data exports formatted in runs on several threads write what one walk
// writes, whatever the runs and threads, and end the same way.
namespace brantel {
namespace {

using testing::SameText;

using testing::encodeRecords;
using testing::RecordSpec;

struct Awkward {
    const char* name;
    std::string bytes;
};

// The files derive from one list of 60 records, so each differs from the whole file only by its
// cut, insertion or tail.
std::vector<Awkward> AwkwardFiles() {
    bench::SyntheticRecords generator(11);
    std::vector<RecordSpec> records;
    for (std::size_t i = 0; i < 60; ++i) {
        records.push_back(generator.next(i % 7 == 0 ? 40'000 : 3'000));
        // Record 4 takes the name of record 2, record 13 that of record 6. This must stay before
        // the clearing below: record 49 matches both tests and ends with an empty name.
        if (i % 9 == 4) records.back().name = records[i / 2].name;  // a name met before
        if (i % 11 == 5) records.back().name.clear();
        if (i % 13 == 6) records.back().unknownValue = static_cast<std::int32_t>(i);
        // Shapes and vertices the model skips or writes as 0 0 0: the vertex numbers of later runs depend on them.
        RecordSpec& r = records.back();
        if (i % 5 == 2 && !r.spheres.empty()) r.spheres[0].radius = std::numeric_limits<float>::infinity();
        // 3e38 is still finite, below the float maximum of about 3.4e38, so a finiteness test on
        // the radius alone lets it through, unlike the infinity above. The remainders 2 and 3 keep
        // the two cases in separate records.
        if (i % 5 == 3 && !r.spheres.empty()) r.spheres.back().radius = 3e38f;  // its mesh overflows
        if (i % 6 == 3 && !r.boxes.empty()) r.boxes[0].minimum.x = std::numeric_limits<float>::quiet_NaN();
        if (i % 4 == 1 && !r.vertices.empty()) r.vertices[0].y = std::numeric_limits<float>::quiet_NaN();
    }
    const std::string whole = encodeRecords(records);
    // The bytes of the first 30 records are also the start of the whole file, so its size is where
    // record 30 begins and the inserted bytes fall exactly between two records.
    const std::string firstHalf = encodeRecords({records.begin(), records.begin() + 30});
    // The 40 zero bytes are fewer than a 72-byte record header, so the walk meets a header it
    // cannot finish.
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

// The fixed name "in.col" is passed instead of the path from RunExport, so the path cannot make
// two texts differ.
Exported Json(const std::string& bytes, ExportSections sections, unsigned threads, std::uint64_t runBytes) {
    Exported result;
    result.text = testing::RunExport(bytes, [&](const std::string&, FileReader& file, BufferedOutput& out) {
        result.end = ExportJson(file, "in.col", out, sections, threads, runBytes);
    });
    return result;
}

TEST(ParallelExport, JsonEqualsOneWalk) {
    // The last two sets are opposites: each of the three flags is on in exactly one of them.
    const ExportSections sectionSets[] = {{}, {false, true, false}, {true, false, true}};
    for (const Awkward& file : AwkwardFiles()) {
        for (const ExportSections& sections : sectionSets) {
            const Exported one = Json(file.bytes, sections, 1, 0);
            for (const unsigned threads : {2u, 3u, 7u}) {
                // A run size of 1 is smaller than any record, whose header alone takes 72 bytes.
                for (const std::uint64_t runBytes : {std::uint64_t{1}, std::uint64_t{20'000}, std::uint64_t{300'000}}) {
                    SCOPED_TRACE(std::string(file.name) + ", " + std::to_string(threads) + " threads, runs of " +
                                 std::to_string(runBytes));
                    const Exported many = Json(file.bytes, sections, threads, runBytes);
                    EXPECT_TRUE(SameText(many.text, one.text));
                    EXPECT_EQ(many.end.complete, one.end.complete);
                    EXPECT_EQ(many.end.message, one.end.message);
                }
            }
        }
    }
}

struct ObjExported {
    std::string text;
    ObjResult result;
};

ObjExported Obj(const std::string& bytes, const ObjOptions& options, unsigned threads, std::uint64_t runBytes) {
    ObjExported exported;
    exported.text = testing::RunExport(bytes, [&](const std::string& path, FileReader& file, BufferedOutput& out) {
        exported.result = ExportObj(file, path, out, options, threads, runBytes);
    });
    return exported;
}

// Vertex numbers run on over records, names written before get their mark,
// and shapes held or read again: all as in one walk.
TEST(ParallelExport, ObjEqualsOneWalk) {
    // Set 0 keeps the defaults, and the trace names a failing set by its index.
    std::vector<ObjOptions> optionSets(4);
    optionSets[1].materialLibrary = "in.mtl";
    optionSets[1].sections.spheres = false;
    optionSets[2].groupedFaceLimit = 5;
    optionSets[2].heldShapeBytes = 100;
    optionSets[3].sections.verticesAndFaces = false;
    for (const Awkward& file : AwkwardFiles()) {
        for (std::size_t o = 0; o < optionSets.size(); ++o) {
            const ObjExported one = Obj(file.bytes, optionSets[o], 1, 0);
            for (const unsigned threads : {2u, 3u}) {
                for (const std::uint64_t runBytes : {std::uint64_t{1}, std::uint64_t{20'000}}) {
                    SCOPED_TRACE(std::string(file.name) + ", options " + std::to_string(o) + ", " +
                                 std::to_string(threads) + " threads, runs of " + std::to_string(runBytes));
                    const ObjExported many = Obj(file.bytes, optionSets[o], threads, runBytes);
                    EXPECT_TRUE(SameText(many.text, one.text));
                    EXPECT_EQ(many.result.end.complete, one.result.end.complete);
                    EXPECT_EQ(many.result.end.message, one.result.end.message);
                    // The surfaces are returned beside the text, so equal texts alone would not
                    // prove them equal.
                    EXPECT_EQ(many.result.surfaces, one.result.surfaces);
                }
            }
        }
    }
}

}  // namespace
}  // namespace brantel
