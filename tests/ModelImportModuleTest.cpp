// Which files are models, answered without the import module; and an import
// where the module cannot serve. The last test is built once per way a module
// fails (BRANTEL_EXPECTED_REASON), each with the loader pointed at it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "make/ModelImport.h"

namespace brantel {
namespace {

using ::testing::HasSubstr;

TEST(ModelFiles, KnownByTheirExtensionInAnyCase) {
    const struct {
        const char* path;
        bool model;
    } cases[] = {
        {"cube.obj", true},        {"CUBE.OBJ", true},    {"models/part.Stl", true},
        {"scan.ply", true},        {"level.mesh.xml", true}, {".obj", true},
        {"harbour.col", false},    {"obj", false},        {"models.obj/readme", false},
        {"ends in a dot.", false}, {"", false},           {"archive.obj.gz", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsModelFile(c.path), c.model) << c.path;
}

TEST(ModelFiles, PatternsAreSortedAndEachNamesAModel) {
    const std::vector<std::string> patterns = ModelFilePatterns();
    ASSERT_FALSE(patterns.empty());
    EXPECT_TRUE(std::is_sorted(patterns.begin(), patterns.end()));
    EXPECT_EQ(std::adjacent_find(patterns.begin(), patterns.end()), patterns.end());
    for (const char* expected : {"*.obj", "*.stl", "*.ply", "*.gltf", "*.dae"}) {
        EXPECT_NE(std::find(patterns.begin(), patterns.end(), expected), patterns.end()) << expected;
    }
    for (const std::string& pattern : patterns) {
        ASSERT_TRUE(pattern.starts_with("*.")) << pattern;
        EXPECT_TRUE(IsModelFile("model" + pattern.substr(1))) << pattern;
    }
}

#ifdef BRANTEL_EXPECTED_REASON
TEST(ModelImportModule, WithoutAUsableModuleAnImportFailsSayingWhy) {
    struct Records final : RecordTarget {
        void record(std::string_view, MadeRecord&) override { ++count; }
        int count = 0;
    } records;
    struct Quiet final : MakeMessages {
        void warning(std::string_view, const Problem&) override {}
    } messages;
    const std::string model = BRANTEL_TEST_MODELS "/cube_two_materials.obj";
    try {
        ImportModel(model, {}, records, messages);
        ADD_FAILURE() << "imported without a usable module";
    } catch (const MakeFailure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("model import module is missing"));
        EXPECT_THAT(failure.what(), HasSubstr(BRANTEL_EXPECTED_REASON));
        EXPECT_THAT(failure.what(), HasSubstr(model));
    }
    EXPECT_EQ(records.count, 0);
    // The same again: the first answer is kept, and still says why.
    EXPECT_THROW(ImportModel(model, {}, records, messages), MakeFailure);
}
#endif

}  // namespace
}  // namespace brantel
