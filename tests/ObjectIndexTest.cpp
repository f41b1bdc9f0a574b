/*
 * Checks the index of object names, the list of surface values, the summary text made from that
 * list, and the helpers that split paths. The index collects entries in file order;
 * FinishObjectIndex then makes ObjectsByName a stably sorted view while ObjectsInFileOrder stays
 * as it was. Until that call, and again after a later addition, both lists read in file order.
 * Line numbers serve as identities here, because they tell entries with equal names apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "report/CollisionLoader.h"
#include "report/ObjectIndex.h"
#include "base/Paths.h"
#include "report/ReportText.h"

namespace brantel {
namespace {

// A template, so that it takes either list whatever its type. The names are copied into strings
// and stay valid after the index is gone.
template <typename List>
std::vector<std::string> namesOf(const List& entries) {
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
    // The "_" case shows that keys use capitals: it would come before lower-case letters. The case
    // with 0xE4 and 0xC4 shows that bytes above 127 are compared as unsigned and are not folded:
    // the two would otherwise be equal and keep file order, with 0xE4 first.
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
    // The entries were added as b 7, A 32, a 57, B 82. Sorted to A, a, b, B, their lines read 32,
    // 57, 7, 82.
    EXPECT_EQ(lines, (std::vector<std::int64_t>{32, 57, 7, 82}));
}

TEST(ObjectIndexSort, NamesAreCutToTwentyBytesAndAtAZeroByte) {
    ObjectIndex index;
    index.AddObjectEntry("0123456789012345678901234", 1);
    // The explicit length carries the zero byte into the call; a plain literal would already end
    // in front of it.
    index.AddObjectEntry(std::string_view("ab\0cd", 5), 2);
    EXPECT_EQ(index.ObjectsInFileOrder[0].Name.view(), "01234567890123456789");
    EXPECT_EQ(index.ObjectsInFileOrder[1].Name.view(), "ab");
}

TEST(ObjectIndexEntry, BytesAfterAZeroPlayNoPartInTheOrderByName) {
    ObjectIndex index;
    index.AddObjectEntry(std::string_view("ab\0zz", 5), 1);
    index.AddObjectEntry("abc", 2);
    // If the bytes behind the zero counted, "aa" would put this entry before the first one, which
    // has "zz" there.
    index.AddObjectEntry(std::string_view("AB\0aa", 5), 3);
    index.FinishObjectIndex();
    std::vector<std::int64_t> order;
    for (const ObjectEntry& entry : index.ObjectsByName) order.push_back(entry.NameLine);
    // "ab" and "AB" are equal names and keep file order, before "abc".
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 3, 2}));
}

TEST(ObjectIndexEntry, LinesAndOffsetsKeepTheirFullWidth) {
    // Values on both sides of 16 bits, past 32 bits, the largest 47-bit number and -1. Each is
    // paired with every offset, up to 48 bits wide, so that a field spilling into the other would
    // show.
    const std::int64_t lines[] = {0, 7, 65535, 65536, std::int64_t{1} << 32, (std::int64_t{1} << 47) - 1, -1};
    const std::uint64_t offsets[] = {0, 0xFFFF'FFFF, 0x1'0000'0000, 0xFFFF'FFFF'FFFF};
    for (const std::int64_t line : lines) {
        for (const std::uint64_t offset : offsets) {
            ObjectIndex index;
            index.AddObjectEntry("x", line, offset);
            // The braces copy the field into a plain 64-bit value before the comparison and do not
            // compile if that would narrow it.
            EXPECT_EQ(std::int64_t{index.ObjectsInFileOrder[0].NameLine}, line);
            EXPECT_EQ(std::uint64_t{index.ObjectsInFileOrder[0].RecordOffset}, offset);
        }
    }
}

// Names that agree for 0 to 20 bytes, so that ties fall at every place where
// the sort compares a new stretch of bytes; letters of both cases, bytes
// above 127, and names that begin other names.
std::vector<std::string> ManyNamesSharingPrefixes() {
    const std::string stem = "Wall_Segment_Block_X";  // 20 bytes
    const std::string tails[] = {"a", "B", "_", "A", "\xC4", "b", ""};
    std::vector<std::string> names;
    std::uint32_t scatter = 1;
    for (int round = 0; round < 700; ++round) {
        for (std::size_t keep = 0; keep <= stem.size(); ++keep) {
            // A linear congruential step that wraps at 32 bits. Its lowest bits repeat after short
            // periods, so the choices below use higher ones.
            scatter = scatter * 1103515245u + 12345u;
            std::string name = stem.substr(0, keep) + tails[(scatter >> 16) % std::size(tails)];
            if ((scatter >> 8) % 3 == 0) {
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            // With all 20 bytes of the stem kept, the tail would be the 21st byte and is cut off
            // again, which yields names that agree in full, apart from case.
            names.push_back(name.substr(0, ObjectName::kCapacity));
        }
    }
    return names;
}

// The reference order, made with the same key comparison as the index but by the standard library.
// The list is taken by value, so the caller's stays in file order.
std::vector<std::string> StableSortedByKey(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), NameKeyLess);
    return names;
}

TEST(ObjectIndexSort, AgreesWithAStableSortOnNamesThatTieAtEveryByte) {
    const std::vector<std::string> names = ManyNamesSharingPrefixes();
    for (const bool onWorker : {false, true}) {
        ObjectIndex index;
        // The line is the position in the file, which makes both order checks below simple
        // comparisons of numbers.
        for (std::size_t i = 0; i < names.size(); ++i) index.AddObjectEntry(names[i], static_cast<std::int64_t>(i));
        bool sawOtherOrder = false;
        // While the worker sorts, both lists must still read as the file order.
        const auto whileSorting = [&] {
            // Samples every 997th entry, 15 in all, to keep the check short while the sort is
            // running.
            for (std::size_t i = 0; i < names.size(); i += 997) {
                sawOtherOrder |= index.ObjectsByName[i].NameLine != static_cast<std::int64_t>(i);
            }
        };
        // The second argument is the number of names from which the worker is used: 0 is reached
        // by any list, and one more than the size is not.
        index.FinishObjectIndex(whileSorting, onWorker ? 0 : names.size() + 1);
        EXPECT_FALSE(sawOtherOrder);
        EXPECT_EQ(namesOf(index.ObjectsByName), StableSortedByKey(names)) << "worker: " << onWorker;
        EXPECT_EQ(namesOf(index.ObjectsInFileOrder), names);
        // Equal names keep their file order, which the lines tell apart.
        for (std::size_t i = 1; i < index.ObjectsByName.size(); ++i) {
            const ObjectEntry& a = index.ObjectsByName[i - 1];
            const ObjectEntry& b = index.ObjectsByName[i];
            // Covers names that are equal byte for byte. Ties between "a" and "A" are covered by
            // the comparison with the stable sort above.
            if (a.Name.view() == b.Name.view()) {
                ASSERT_LT(a.NameLine, b.NameLine);
            }
        }
    }
}

// Moves once by assignment, onto an index that already has an entry, and once by construction.
// Lists that still referred to the index they came from would read the wrong entries, and "old"
// must be gone.
TEST(ObjectIndexSort, AMovedIndexReadsItsOwnEntries) {
    ObjectIndex moved = finished({"b", "A", "a"});
    ObjectIndex target;
    target.AddObjectEntry("old", 1);
    target = std::move(moved);
    const ObjectIndex constructed(std::move(target));
    EXPECT_EQ(namesOf(constructed.ObjectsByName), (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_EQ(namesOf(constructed.ObjectsInFileOrder), (std::vector<std::string>{"b", "A", "a"}));
}

TEST(ObjectIndexSort, AnEntryAddedAfterTheSortPutsBothListsBackInFileOrder) {
    ObjectIndex index = finished({"b", "a"});
    // Adding undoes the sort, so FinishObjectIndex has to run again before ObjectsByName is in
    // name order.
    index.AddObjectEntry("c", 100);
    EXPECT_EQ(namesOf(index.ObjectsByName), (std::vector<std::string>{"b", "a", "c"}));
    index.clear();
    EXPECT_TRUE(index.ObjectsByName.empty());
    EXPECT_TRUE(index.ObjectsInFileOrder.empty());
}

TEST(SurfaceValueList, KeepsFirstAppearanceOrderAndSortsUnsigned) {
    SurfaceValues values;
    // 7 and 0 come twice and are kept once, at their first place. The two values from 2147483648
    // up would sort before 0 if they were taken as signed.
    for (const std::uint32_t v : {7u, 4294967295u, 0u, 7u, 2147483648u, 0u, 2147483647u}) {
        AddSurfaceValue(values, v);
    }
    EXPECT_EQ(values.values(), (std::vector<std::uint32_t>{7, 4294967295u, 0, 2147483648u, 2147483647u}));
    EXPECT_TRUE(ContainsValue(values, 2147483648u));
    EXPECT_FALSE(ContainsValue(values, 8));
    // An empty list does not contain 0, so unused room in it must not count as a value.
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
    // The values come out in ascending order although 12 was added first. The name is followed by
    // two spaces and each value has one more in front, so a list without values leaves the name
    // with two spaces, as below.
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
    // Only "/" separates folders; a backslash is an ordinary character of the name.
    EXPECT_EQ(FileNameOf("C:\\data\\x.col"), "C:\\data\\x.col");
}

// FolderPartOf and FileNameOf together give back the path, and without a slash the folder part is
// empty. FolderOf instead gives a folder that can be used by itself: the root stays "/", and a
// bare name gives ".".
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
