#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CollisionLoader.h"
#include "ObjectIndex.h"
#include "Paths.h"
#include "ReportText.h"

namespace brantel {
namespace {

std::vector<std::string> namesOf(const std::vector<ObjectEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.emplace_back(e.Name.view());
    return names;
}

ObjectIndex finished(const std::vector<std::string>& fileOrder) {
    ObjectIndex index;
    std::int64_t line = 7;
    for (const auto& name : fileOrder) {
        index.AddObjectEntry(name, line);
        line += 25;
    }
    index.FinishObjectIndex();
    return index;
}

TEST(ObjectIndexSort, OrdersByCapitalisedKeyAndKeepsFileOrderOfEqualKeys) {
    struct Case {
        std::vector<std::string> fileOrder, byName;
    };
    const Case cases[] = {
        {{"b", "A", "a", "B"}, {"A", "a", "b", "B"}},
        {{"_x", "zebra", "Apple"}, {"Apple", "zebra", "_x"}},  // "_" lies above the capitals
        {{"ABC", "AB"}, {"AB", "ABC"}},
        {{"\xE4rger", "Zoo", "\xC4rger", "apfel"}, {"apfel", "Zoo", "\xC4rger", "\xE4rger"}},
        {{"x", "", "a"}, {"", "a", "x"}},
        {{"box1", "lid", "MyBox", "box1"}, {"box1", "box1", "lid", "MyBox"}},
        {{"one"}, {"one"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const ObjectIndex index = finished(c.fileOrder);
        EXPECT_EQ(namesOf(index.ObjectsByName), c.byName);
        EXPECT_EQ(namesOf(index.ObjectsInFileOrder), c.fileOrder);
    }
}

TEST(ObjectIndexSort, NameAndLineTravelTogether) {
    const ObjectIndex index = finished({"b", "A", "a", "B"});
    std::vector<std::int64_t> lines;
    for (const auto& e : index.ObjectsByName) lines.push_back(e.NameLine);
    EXPECT_EQ(lines, (std::vector<std::int64_t>{32, 57, 7, 82}));
}

TEST(ObjectIndexSort, NamesAreCutToTwentyBytes) {
    ObjectIndex index;
    index.AddObjectEntry("0123456789012345678901234", 1);
    EXPECT_EQ(index.ObjectsByName[0].Name.view(), "01234567890123456789");
}

TEST(SurfaceValueList, KeepsFirstAppearanceOrderAndSortsUnsigned) {
    SurfaceValues values;
    for (const std::uint32_t v : {7u, 4294967295u, 0u, 7u, 2147483648u, 0u, 2147483647u}) {
        AddSurfaceValue(values, v);
    }
    EXPECT_EQ(values.values(), (std::vector<std::uint32_t>{7, 4294967295u, 0, 2147483648u, 2147483647u}));
    EXPECT_TRUE(ContainsValue(values, 2147483648u));
    EXPECT_FALSE(ContainsValue(values, 8));
    EXPECT_FALSE(ContainsValue(SurfaceValues{}, 0));
    SortValues(values.values());
    EXPECT_EQ(values.values(), (std::vector<std::uint32_t>{0, 7, 2147483647u, 2147483648u, 4294967295u}));
}

TEST(SurfaceSummary, AppendsHeadingAndValueLine) {
    ReportText report;
    report.AddLine("x");
    SurfaceValues values;
    AddSurfaceValue(values, 12);
    AddSurfaceValue(values, 3);
    AppendSurfaceSummary(report, values, "barrier.col");
    EXPECT_EQ(std::string(report.WholeText()), "x\r\n\r\n\r\n=> Surface Variation:\r\nbarrier.col   3 12\r\n");
    SurfaceValues none;
    ReportText empty;
    AppendSurfaceSummary(empty, none, "e.col");
    EXPECT_EQ(std::string(empty.WholeText()), "\r\n\r\n=> Surface Variation:\r\ne.col  \r\n");
}

TEST(FileNames, EverythingAfterTheLastSlash) {
    EXPECT_EQ(FileNameOf("/data/barrier.col"), "barrier.col");
    EXPECT_EQ(FileNameOf("barrier.col"), "barrier.col");
    EXPECT_EQ(FileNameOf("/data/"), "");
    EXPECT_EQ(FileNameOf("C:\\data\\x.col"), "C:\\data\\x.col");
}

TEST(FileNames, FolderPartKeepsItsSlash) {
    EXPECT_EQ(FolderPartOf("/data/barrier.col"), "/data/");
    EXPECT_EQ(FolderPartOf("/barrier.col"), "/");
    EXPECT_EQ(FolderPartOf("barrier.col"), "");
    EXPECT_EQ(FolderOf("/data/barrier.col"), "/data");
    EXPECT_EQ(FolderOf("/barrier.col"), "/");
    EXPECT_EQ(FolderOf("barrier.col"), ".");
}

}  // namespace
}  // namespace brantel
