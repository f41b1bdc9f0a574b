// Report building throughput: a realistic generated file, and the two shapes
// that stress the bookkeeping instead of the number texts (a million tiny
// records, a million distinct surface values).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/CollisionFileBuilder.h"
#include "format/FileReader.h"
#include "report/CollisionLoader.h"
#include "report/ParallelReport.h"
#include "support/SyntheticCollisionFile.h"
#include "support/TempFolder.h"
#include "support/TestLoadHost.h"

// Every case warms up first, so the figures are steady state; the cold start
// of a whole brantel-report run is what run-benchmarks.sh times.
namespace {

using brantel::LoadOutcome;
using brantel::SectionOptions;
namespace testing = brantel::testing;

using BenchHost = testing::TestLoadHost;  // loads with nothing to wait for

testing::TempFolder& Folder() {
    static testing::TempFolder folder;
    return folder;
}

std::uint64_t FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<std::uint64_t>(in.tellg());
}

// Written once per run, on first use.
const std::string& GeneratedFile() {
    static const std::string path = [] {
        std::string p = Folder().file("generated-32mb.col");
        std::ofstream out(p, std::ios::binary);
        brantel::bench::WriteSyntheticCollisionFile(out, 32000000, 1);
        if (!out) throw std::runtime_error("cannot write " + p);
        return p;
    }();
    return path;
}

constexpr std::uint32_t kMillion = 1000000;
// A prime above a million: i * k mod it scatters 0..999999 without repeats.
constexpr std::uint64_t kScatterPrime = 1000003;

const std::string& TinyRecordsFile() {
    static const std::string path = [] {
        std::string p = Folder().file("tiny-records.col");
        std::ofstream out(p, std::ios::binary);
        // Distinct names in no particular order, so the sort has real work.
        brantel::bench::WriteTinyRecordsFile(out, kMillion);
        if (!out) throw std::runtime_error("cannot write " + p);
        return p;
    }();
    return path;
}

const std::string& DistinctSurfacesFile() {
    static const std::string path = [] {
        testing::RecordSpec r;
        r.name = "terrain";
        r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        r.faces.reserve(kMillion);
        for (std::uint32_t i = 0; i < kMillion; ++i) {
            // Scattered over the whole unsigned range, no two alike.
            const auto value = static_cast<std::uint32_t>(std::uint64_t{i} * 2654435761u % 4294967291u);
            r.faces.push_back({0, 1, 2, value});
        }
        std::string p = Folder().file("distinct-surfaces.col");
        testing::writeFile(p, testing::encodeRecords({r}));
        return p;
    }();
    return path;
}

void LoadRepeatedly(benchmark::State& state, const std::string& path, BenchHost& host) {
    const std::uint64_t inputBytes = FileSize(path);
    std::uint64_t reportBytes = 0;
    std::int64_t records = 0;
    for (auto _ : state) {
        // A fresh session each time, as brantel-report has.
        auto session = std::make_unique<brantel::Session>();
        const brantel::LoadResult result = brantel::LoadCollisionFile(*session, path, host);
        if (result.outcome != LoadOutcome::Complete) {
            state.SkipWithError("the load did not complete");
            break;
        }
        reportBytes = session->report.size();
        records = result.records;
        benchmark::DoNotOptimize(session->report.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(inputBytes) * state.iterations());
    state.SetItemsProcessed(records * state.iterations());
    state.counters["input_MB"] = static_cast<double>(inputBytes) / 1e6;
    state.counters["report_per_input"] = static_cast<double>(reportBytes) / static_cast<double>(inputBytes);
}

void BM_ReportGenerated32MB(benchmark::State& state) {
    BenchHost host;
    LoadRepeatedly(state, GeneratedFile(), host);
}
BENCHMARK(BM_ReportGenerated32MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_ReportGenerated32MBGermanComma(benchmark::State& state) {
    BenchHost host;
    host.language = 0;
    host.separator = ',';
    host.options.surfaceSummary = true;
    LoadRepeatedly(state, GeneratedFile(), host);
}
BENCHMARK(BM_ReportGenerated32MBGermanComma)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// Every section hidden: only headers and counts, the reader skips the rest.
void BM_ReportGenerated32MBCountsOnly(benchmark::State& state) {
    BenchHost host;
    host.options = {false, false, false, false};
    LoadRepeatedly(state, GeneratedFile(), host);
}
BENCHMARK(BM_ReportGenerated32MBCountsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// 1,000,000 records of 92 bytes with distinct names: the object index, its
// name sort and the header lines.
void BM_ReportMillionTinyRecords(benchmark::State& state) {
    BenchHost host;
    LoadRepeatedly(state, TinyRecordsFile(), host);
}
BENCHMARK(BM_ReportMillionTinyRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// The first walk of a threaded report alone: where each run of records
// begins, on the same million records. It runs beside the formatting threads
// and takes a core's share from them.
void BM_CutRunsMillionTinyRecords(benchmark::State& state) {
    brantel::FileReader file(TinyRecordsFile());
    std::int64_t records = 0;
    for (auto _ : state) {
        brantel::PublishedRuns runs;
        const brantel::WalkResult walk = brantel::RunCutter(runs, SectionOptions{}).walk(file);
        if (walk.end != brantel::WalkEnd::EndOfData) {
            state.SkipWithError("the walk did not reach the end");
            break;
        }
        records = walk.records;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(file.size()) * state.iterations());
    state.SetItemsProcessed(records * state.iterations());
}
BENCHMARK(BM_CutRunsMillionTinyRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// The name sort alone, on the same million names: in the calling thread, as
// after a load that failed, and on worker threads while the caller keeps
// its window painting, as after a load that completed.
void FinishMillionNames(benchmark::State& state, bool asTheWindowDoes) {
    std::vector<std::string> names;
    names.reserve(kMillion);
    for (std::uint32_t i = 0; i < kMillion; ++i) {
        const std::uint64_t key = std::uint64_t{i} * 7919 % kScatterPrime;
        names.push_back((key % 2 ? "Object_" : "object_") + std::to_string(key));
    }
    for (auto _ : state) {
        state.PauseTiming();
        brantel::ObjectIndex index;
        for (std::uint32_t i = 0; i < kMillion; ++i) index.AddObjectEntry(names[i], 7 + 26 * std::int64_t{i});
        state.ResumeTiming();
        if (asTheWindowDoes) {
            index.FinishObjectIndex([] {});
        } else {
            index.FinishObjectIndex();
        }
        benchmark::DoNotOptimize(&index.ObjectsByName[0]);
    }
    state.SetItemsProcessed(std::int64_t{kMillion} * state.iterations());
}
void BM_FinishObjectIndexMillionNames(benchmark::State& state) { FinishMillionNames(state, false); }
BENCHMARK(BM_FinishObjectIndexMillionNames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);
void BM_FinishObjectIndexMillionNamesOnWorkers(benchmark::State& state) { FinishMillionNames(state, true); }
BENCHMARK(BM_FinishObjectIndexMillionNamesOnWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// One record of 1,000,000 faces, each with its own surface value, summary on.
void BM_ReportMillionDistinctSurfaceValues(benchmark::State& state) {
    BenchHost host;
    host.options.surfaceSummary = true;
    LoadRepeatedly(state, DistinctSurfacesFile(), host);
}
BENCHMARK(BM_ReportMillionDistinctSurfaceValues)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

}  // namespace
