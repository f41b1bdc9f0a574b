// The report formatted in runs on several threads against one walk through a
// ReportBuilder: the same bytes, warnings, surface values and ending, however
// the records are cut into runs and however many threads share them.

#include <gtest/gtest.h>
#include <sched.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/CollisionFileBuilder.h"
#include "support/ReportCases.h"
#include "report/ElementHelper.h"
#include "base/Failure.h"
#include "format/FileReader.h"
#include "report/ObjectIndex.h"
#include "report/ParallelReport.h"
#include "report/ReportBuilder.h"
#include "report/ReportText.h"
#include "report/SplitWalk.h"
#include "support/TempFolder.h"
#include "support/TestLoadHost.h"

namespace brantel {
namespace {

using testing::FileCase;
using testing::FormatCase;
using testing::kFormats;
using testing::kSignallingNaN;
using testing::mixedRecords;
using testing::RecordSpec;
using testing::fileCases;

// What one walk gives, or the threads.
struct Outcome {
    std::string bytes;
    std::vector<std::string> warnings;
    std::vector<std::uint32_t> values;
    std::int32_t records = 0;
    WalkEnd end = WalkEnd::EndOfData;
    std::optional<std::string> failure;

    bool operator==(const Outcome&) const = default;
};

class StringLines final : public ReportLines {
public:
    std::string text;
    std::int64_t AddLine(std::string_view entry) override {
        text.append(entry).append("\r\n");
        return 0;
    }
};

Outcome oneWalk(const std::string& bytes, const FormatCase& c) {
    testing::TestLoadHost host;
    host.options = c.format.sections;
    host.language = c.format.languageIndex;
    host.separator = c.format.decimalSeparator;
    StringLines lines;
    SurfaceValues values;
    ReportBuilder builder(lines, host, nullptr, c.surfaceValues ? &values : nullptr);
    FileReader file(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    Outcome outcome;
    try {
        outcome.end = DecodeRecords(file, builder, ReportWalkRules()).end;
    } catch (const Failure& failure) {
        outcome.failure = failure.what();
    }
    outcome.bytes = std::move(lines.text);
    outcome.warnings = host.warnings;
    outcome.values = values.values();
    outcome.records = builder.records();
    return outcome;
}

class GatheringSink final : public OrderedSink {
public:
    std::string bytes;
    std::vector<std::string> warnings;
    std::size_t failAfterWrites = SIZE_MAX;
    std::size_t writes = 0;
    std::size_t writesAfterFailure = 0;

    bool write(std::string_view piece) override {
        if (writes >= failAfterWrites) {
            ++writesAfterFailure;
            return false;
        }
        ++writes;
        bytes.append(piece);
        return writes < failAfterWrites;
    }
    void warn(std::string_view message) override { warnings.emplace_back(message); }
};

// Runs of about `runBytes`, all found before any is formatted.
void planOf(FileReader& file, std::uint64_t runBytes, PublishedRuns& runs) {
    RunCutter(runs, SectionOptions{false, false, false, false}, runBytes).walk(file);
}

// `alongside`: the runs are found by a walk on a thread of its own while
// they are formatted, as the command line does it.
Outcome inRuns(FileReader& file, const FormatCase& c, std::uint64_t runBytes, unsigned threads, bool alongside) {
    PublishedRuns runs;
    std::jthread planner;
    if (alongside) {
        planner = std::jthread([&runs, runBytes, reader = std::make_shared<FileReader>(FileReader::Twin{}, file)] {
            planOf(*reader, runBytes, runs);
        });
    } else {
        planOf(file, runBytes, runs);
    }
    GatheringSink sink;
    SurfaceValues values;
    const ParallelReportResult result =
        FormatReportInParallel(file, runs, c.format, c.surfaceValues ? &values : nullptr, sink, threads);
    EXPECT_FALSE(result.outputFailed);
    Outcome outcome;
    outcome.bytes = std::move(sink.bytes);
    outcome.warnings = std::move(sink.warnings);
    outcome.values = values.values();
    outcome.records = result.records;
    outcome.end = result.walk.end;
    outcome.failure = result.failure;
    return outcome;
}

TEST(ParallelReport, RunsOnThreadsGiveWhatOneWalkGives) {
    // One record per run up to the whole file in one run; more threads than runs.
    const std::uint64_t runSizes[] = {1, 300, 5000, RunPlan::kRunBytes};
    const unsigned threadCounts[] = {1, 2, 3, 7};
    for (const FileCase& file : fileCases()) {
        for (const FormatCase& format : kFormats) {
            const Outcome expected = oneWalk(file.bytes, format);
            for (const std::uint64_t runBytes : runSizes) {
                for (const unsigned threads : threadCounts) {
                    SCOPED_TRACE(std::string(file.name) + ", " + format.name + ", runs of " +
                                 std::to_string(runBytes) + " bytes, " + std::to_string(threads) + " threads");
                    for (const bool alongside : {false, true}) {
                        FileReader reader(std::vector<unsigned char>(file.bytes.begin(), file.bytes.end()));
                        EXPECT_EQ(inRuns(reader, format, runBytes, threads, alongside), expected) << alongside;
                    }
                }
            }
        }
    }
}

TEST(ParallelReport, ThreadsReadAFileOnDiskThroughTheirOwnReaders) {
    // Larger than one reader's buffer, so that the threads' readers refill.
    const std::string bytes = testing::encodeRecords(mixedRecords(300, 400));
    testing::TempFolder folder;
    const std::string path = folder.file("many.col");
    std::ofstream(path, std::ios::binary) << bytes;
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        FileReader reader(path);
        EXPECT_EQ(inRuns(reader, format, 64 * 1024, 3, true), oneWalk(bytes, format));
    }
}

// Small records of 92 bytes each, named by `name`.
std::vector<RecordSpec> smallRecords(int count, const std::string& name = "r") {
    std::vector<RecordSpec> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        records[static_cast<std::size_t>(i)].name = name + std::to_string(i);
        records[static_cast<std::size_t>(i)].radius = 1.5f;
    }
    return records;
}

// A record whose vertices are the bytes of other records: a walk that lands
// inside them finds a chain of records where there is none.
RecordSpec recordHoldingRecords(int held) {
    const std::string inside = testing::encodeRecords(smallRecords(held, "fake"));
    RecordSpec holder;
    holder.name = "holder";
    for (std::size_t at = 0; at + 12 <= inside.size(); at += 12) {
        float v[3];
        for (int k = 0; k < 3; ++k) {
            std::uint32_t bits = 0;
            for (int b = 3; b >= 0; --b) bits = bits << 8 | static_cast<unsigned char>(inside[at + 4 * static_cast<std::size_t>(k) + static_cast<std::size_t>(b)]);
            v[k] = std::bit_cast<float>(bits);
        }
        holder.vertices.push_back({v[0], v[1], v[2]});
    }
    return holder;
}

// The runs a first walk published, in order.
std::vector<PlannedRun> publishedRuns(PublishedRuns& runs) {
    std::vector<PlannedRun> all;
    while (const std::optional<PlannedRun> run = runs.wait(all.size())) all.push_back(*run);
    return all;
}

// Runs that cover every record once, in order, from the file's start.
void expectRunsCoverTheRecords(const std::vector<PlannedRun>& runs) {
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().offset, 0u);
    EXPECT_EQ(runs.front().recordsBefore, 0);
    EXPECT_EQ(runs.back().limit, 0);
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        EXPECT_GT(runs[i].limit, 0) << "run " << i;
        EXPECT_EQ(runs[i].nextOffset, runs[i + 1].offset) << "run " << i;
        EXPECT_EQ(runs[i].recordsBefore + runs[i].limit, runs[i + 1].recordsBefore) << "run " << i;
    }
}

struct SplitCase {
    const char* name;
    std::string bytes;
    bool split;  // whether the back half is walked apart
};

std::vector<SplitCase> splitCases() {
    using testing::encodeRecords;
    std::vector<SplitCase> cases;
    cases.push_back({"small records", encodeRecords(smallRecords(3000)), true});
    cases.push_back({"records with elements", encodeRecords(mixedRecords(300, 20)), true});
    cases.push_back({"a bad tag before the middle",
                     encodeRecords(smallRecords(1000)) + std::string(80, 'x') + encodeRecords(smallRecords(2000)),
                     false});
    cases.push_back({"a bad tag after the middle",
                     encodeRecords(smallRecords(2000)) + std::string(80, 'x') + encodeRecords(smallRecords(1000)),
                     true});
    {
        auto records = smallRecords(3000);
        records[2500].center.y = std::bit_cast<float>(kSignallingNaN);
        cases.push_back({"a header that cannot be printed after the middle", encodeRecords(records), true});
        records[2500].center.y = 0;
        records[500].minimum.x = std::bit_cast<float>(kSignallingNaN);
        cases.push_back({"a header that cannot be printed before the middle", encodeRecords(records), false});
    }
    {
        auto records = smallRecords(3000);
        records.back().faceCount = 1000;  // the file ends inside the faces
        cases.push_back({"cut short at the end", encodeRecords(records) + "", true});
    }
    cases.push_back({"a short tail", encodeRecords(smallRecords(3000)) + std::string(10, 'C'), true});
    cases.push_back({"the tag in every name", encodeRecords(smallRecords(3000, "COLLCOLLCOLLCOLL")), true});
    {
        // The middle falls among records held as vertices: the second walker
        // starts there, and the first walk passes over them.
        std::vector<RecordSpec> records = smallRecords(1000);
        records.push_back(recordHoldingRecords(300));
        const auto after = smallRecords(1000);
        records.insert(records.end(), after.begin(), after.end());
        cases.push_back({"records held inside a record across the middle", encodeRecords(records), false});
    }
    return cases;
}

// The walk in two halves against one walk: the same end and count, runs that
// cover the records, and the same report formatted from them.
TEST(SplitWalk, GivesWhatOneWalkGives) {
    for (const SplitCase& c : splitCases()) {
        for (const FormatCase& format : kFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + format.name);
            const SectionOptions& sections = format.format.sections;
            FileReader reader(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
            PublishedRuns oneRuns;
            const WalkResult one = RunCutter(oneRuns, sections, 8 * 1024).walk(reader);
            PublishedRuns twoRuns;
            const WalkResult two = CutRunsInTwo(reader, twoRuns, sections, {8 * 1024, 0});
            EXPECT_EQ(two.end, one.end);
            EXPECT_EQ(two.records, one.records);
            EXPECT_EQ(two.endOffset, one.endOffset);
            expectRunsCoverTheRecords(publishedRuns(twoRuns));

            GatheringSink fromOne;
            GatheringSink fromTwo;
            const ParallelReportResult a = FormatReportInParallel(reader, oneRuns, format.format, nullptr, fromOne, 2);
            const ParallelReportResult b = FormatReportInParallel(reader, twoRuns, format.format, nullptr, fromTwo, 2);
            EXPECT_TRUE(fromTwo.bytes == fromOne.bytes) << "the reports differ";
            EXPECT_EQ(b.records, a.records);
            EXPECT_EQ(b.walk.end, a.walk.end);

            // Runs larger than the file: one run, or two where the back half
            // was walked apart.
            PublishedRuns halves;
            CutRunsInTwo(reader, halves, sections, {std::uint64_t{1} << 40, 0});
            const std::vector<PlannedRun> cut = publishedRuns(halves);
            expectRunsCoverTheRecords(cut);
            EXPECT_EQ(cut.size(), c.split ? 2u : 1u);
        }
    }
}

// From a file on disk the halves read through readers of their own; a file
// below the threshold is walked whole.
TEST(SplitWalk, ReadsAFileOnDiskAndWalksASmallOneWhole) {
    const std::string bytes = testing::encodeRecords(smallRecords(20000));
    testing::TempFolder folder;
    const std::string path = folder.file("small.col");
    std::ofstream(path, std::ios::binary) << bytes;
    for (const std::uint64_t minBytes : {std::uint64_t{0}, std::uint64_t{bytes.size() + 1}}) {
        SCOPED_TRACE(minBytes);
        FileReader reader(path);
        PublishedRuns runs;
        const WalkResult walk = CutRunsInTwo(reader, runs, SectionOptions{}, {std::uint64_t{1} << 40, minBytes});
        EXPECT_EQ(walk.records, 20000);
        EXPECT_EQ(walk.end, WalkEnd::EndOfData);
        EXPECT_EQ(walk.endOffset, bytes.size());
        const std::vector<PlannedRun> cut = publishedRuns(runs);
        expectRunsCoverTheRecords(cut);
        EXPECT_EQ(cut.size(), minBytes == 0 ? 2u : 1u);
    }
}

TEST(ParallelReport, AWalkEndingEarlierThanPlannedEndsTheOutputThere) {
    // Planned on one file, formatted from another whose second record has
    // lost its tag (a file changed between the walks): nothing of the runs
    // after it goes out, though records long enough to fill a thread's blocks
    // were being formatted when the walk ended.
    auto records = mixedRecords(8, 4);
    for (const std::size_t big : {3u, 5u, 6u}) {
        records[big].vertices.assign(250000, {0.25f, -1.5f, 7.0f});
    }
    const std::string planned = testing::encodeRecords(records);
    std::string changed = planned;
    const std::size_t second = testing::recordLength(records[0]);
    changed.replace(second, 4, "XXXX");
    const FormatCase& format = kFormats[1];
    const Outcome expected = oneWalk(changed, format);
    for (const unsigned threads : {2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        FileReader plannedReader(std::vector<unsigned char>(planned.begin(), planned.end()));
        PublishedRuns runs;
        planOf(plannedReader, 1, runs);
        FileReader reader(std::vector<unsigned char>(changed.begin(), changed.end()));
        GatheringSink sink;
        const ParallelReportResult result = FormatReportInParallel(reader, runs, format.format, nullptr, sink, threads);
        EXPECT_EQ(sink.bytes, expected.bytes);
        EXPECT_EQ(result.walk.end, WalkEnd::BadTag);
        EXPECT_EQ(result.records, expected.records);
    }
}

TEST(ParallelReport, AFailedWriteEndsTheOutputThere) {
    // Several megabytes of report, so that it leaves in many blocks.
    const std::string bytes = testing::encodeRecords(mixedRecords(400, 400));
    const FormatCase& format = kFormats[0];
    const Outcome whole = oneWalk(bytes, format);
    for (const std::size_t goodWrites : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        for (const unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::to_string(goodWrites) + " good writes, " + std::to_string(threads) + " threads");
            FileReader reader(std::vector<unsigned char>(bytes.begin(), bytes.end()));
            PublishedRuns runs;
            planOf(reader, 16 * 1024, runs);
            GatheringSink sink;
            sink.failAfterWrites = goodWrites + 1;  // the write after them fails
            const ParallelReportResult result = FormatReportInParallel(reader, runs, format.format, nullptr, sink, threads);
            EXPECT_TRUE(result.outputFailed);
            EXPECT_EQ(sink.writesAfterFailure, 0u);
            EXPECT_LT(sink.bytes.size(), whole.bytes.size());
            EXPECT_EQ(whole.bytes.compare(0, sink.bytes.size(), sink.bytes), 0) << "not a prefix of the report";
        }
    }
}

TEST(ParallelReport, ThreadsFollowTheCoresTheProcessMayUse) {
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<std::size_t> allowed;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
    }
    // Pinned to one core, then to two where there are two: as many threads.
    for (const std::size_t cores : {std::size_t{1}, std::size_t{2}}) {
        if (cores > allowed.size()) continue;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (std::size_t i = 0; i < cores; ++i) CPU_SET(allowed[i], &pinned);
        ASSERT_EQ(::sched_setaffinity(0, sizeof pinned, &pinned), 0);
        const unsigned threads = ReportThreads();
        ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
        EXPECT_EQ(threads, cores);
    }
}

}  // namespace
}  // namespace brantel

// The window's load hands half of each long slice of elements to a second
// thread: the report, its object index and the surface values are the same.
namespace brantel {
namespace {

class TextLines final : public ReportLines {
public:
    explicit TextLines(ReportText& text) : text_(text) {}
    std::int64_t AddLine(std::string_view entry) override { return text_.AddLine(entry); }
    void AddLines(std::string_view lines, std::span<const std::uint32_t> lineEnds) override {
        text_.AppendLines(lines, lineEnds);
    }

private:
    ReportText& text_;
};

struct Built {
    std::string text;
    std::vector<std::tuple<std::string, std::int64_t, std::array<std::uint32_t, kSectionCount>>> objects;
    std::vector<std::uint32_t> values;

    bool operator==(const Built&) const = default;
};

Built build(const std::string& bytes, const FormatCase& c, ElementHelper* helper) {
    testing::TestLoadHost host;
    host.options = c.format.sections;
    host.language = c.format.languageIndex;
    host.separator = c.format.decimalSeparator;
    ReportText text;
    text.AddLine("first line");
    TextLines lines(text);
    ObjectIndex objects;
    SurfaceValues values;
    ReportBuilder builder(lines, host, &objects, c.surfaceValues ? &values : nullptr);
    builder.shareElementsWith(helper);
    FileReader file(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    try {
        DecodeRecords(file, builder, ReportWalkRules());
    } catch (const Failure&) {
    }
    Built built;
    built.text = std::string(text.WholeText());
    for (const ObjectEntry& entry : objects.ObjectsInFileOrder) {
        built.objects.emplace_back(std::string(entry.Name.view()), std::int64_t{entry.NameLine},
                                   entry.FirstElementLineDelta);
    }
    built.values = values.values();
    return built;
}

TEST(ElementHelper, HalfOfEachLongSliceOnAnotherThreadGivesTheSameReport) {
    auto records = mixedRecords(12, 700);  // slices long enough to share (256 elements and more)
    // Elements that cannot be printed in the front and in the back half.
    records[2].vertices[3].y = std::bit_cast<float>(kSignallingNaN);
    records[2].vertices[650].z = std::bit_cast<float>(kSignallingNaN);
    records[5].spheres.assign(300, {2.5f, {1, 2, 3}, 4});
    records[5].spheres[299].radius = std::bit_cast<float>(kSignallingNaN);
    for (std::size_t i = 0; i < records[7].faces.size(); ++i) records[7].faces[i].surface = static_cast<std::uint32_t>(i % 5 + 40);
    const std::string bytes = testing::encodeRecords(records);
    ElementHelper helper;
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        const Built alone = build(bytes, format, nullptr);
        EXPECT_EQ(build(bytes, format, &helper), alone);
    }
}

TEST(ReportTextAppendLines, ManyLinesAtOnceAreWhatOneLineAtATimeGives) {
    const std::string lines = "V 1: 2\r\n\r\nF 3: 4; 5\r\nlast\r\n";
    const std::uint32_t ends[] = {8, 10, 21, 27};
    // The text before: empty, ending in a line break, or ending without one.
    const struct {
        const char* line;
        const char* tail;
    } befores[] = {{nullptr, nullptr}, {"x", nullptr}, {"x", "tail"}};
    for (const auto& before : befores) {
        SCOPED_TRACE(std::string(before.line ? before.line : "-") + (before.tail ? before.tail : "-"));
        ReportText oneByOne;
        ReportText atOnce;
        for (ReportText* text : {&oneByOne, &atOnce}) {
            if (before.line) text->AddLine(before.line);
            if (before.tail) text->ReplaceLine(text->pieceCount() - 1, before.tail);
        }
        std::uint32_t start = 0;
        for (const std::uint32_t end : ends) {
            oneByOne.AddLine(std::string_view(lines).substr(start, end - start - 2));
            start = end;
        }
        atOnce.AppendLines(lines, ends);
        EXPECT_EQ(atOnce.WholeText(), oneByOne.WholeText());
        ASSERT_EQ(atOnce.LineCount(), oneByOne.LineCount());
        for (LineNumber i = 0; i < atOnce.pieceCount(); ++i) EXPECT_EQ(atOnce.lineText(i), oneByOne.lineText(i)) << i;
        EXPECT_EQ(atOnce.longestLineLength(), oneByOne.longestLineLength());
    }
}

}  // namespace
}  // namespace brantel
