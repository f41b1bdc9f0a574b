// The geometry view's CPU side on an object of 1,000,000 faces: reading the
// record by its offset and building what the GPU draws, the pick hierarchy,
// picking, and the memory all of it keeps per face. The GL side (first frame,
// redraw, orbit) is bench_geometry_window's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/Camera.h"
#include "support/CollisionFileBuilder.h"
#include "geometry/DrawStats.h"
#include "format/FileReader.h"
#include "geometry/MeshBuffers.h"
#include "geometry/Picker.h"
#include "geometry/RecordGeometry.h"
#include "support/TempFolder.h"

namespace {

using namespace brantel::geometry;
namespace testing = brantel::testing;

constexpr std::uint32_t kColumns = 1000, kRows = 500;  // quads: 1,000,000 faces
constexpr std::uint32_t kFaces = 2 * kColumns * kRows;
constexpr int kWidth = 1280, kHeight = 800;

testing::TempFolder& Folder() {
    static testing::TempFolder folder;
    return folder;
}

// A rolling terrain of 1000 x 500 quads in bands of surface values, behind a
// small record (so the object is read at an offset), with a few spheres and boxes.
const std::string& TerrainFile() {
    static const std::string path = [] {
        testing::RecordSpec small;
        small.name = "marker";
        small.boxes = {{{0, 0, 0}, {1, 1, 1}, 1}};
        testing::RecordSpec r;
        r.name = "terrain";
        r.vertices.reserve(std::size_t{kColumns + 1} * (kRows + 1));
        for (std::uint32_t y = 0; y <= kRows; ++y) {
            for (std::uint32_t x = 0; x <= kColumns; ++x) {
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                r.vertices.push_back({fx, fy, 6 * std::sin(fx * 0.03f) * std::cos(fy * 0.05f)});
            }
        }
        r.faces.reserve(kFaces);
        for (std::uint32_t y = 0; y < kRows; ++y) {
            for (std::uint32_t x = 0; x < kColumns; ++x) {
                const std::uint32_t v = y * (kColumns + 1) + x;
                const std::uint32_t surface = (x / 64 + y / 64) % 13;
                r.faces.push_back({v, v + 1, v + kColumns + 2, surface});
                r.faces.push_back({v, v + kColumns + 2, v + kColumns + 1, surface});
            }
        }
        for (int i = 0; i < 16; ++i) {
            const float f = static_cast<float>(i);
            r.spheres.push_back({3, {60 * f, 250, 10}, 20});
            r.boxes.push_back({{60 * f, 100, 8}, {60 * f + 10, 110, 20}, 21});
        }
        std::string p = Folder().file("terrain.col");
        testing::writeFile(p, testing::encodeRecords({small, r}));
        return p;
    }();
    return path;
}

std::uint64_t TerrainOffset() { return 92 + 28; }  // after the small record

// Everything the view keeps for an open object.
struct OpenObject {
    RecordGeometry geometry;
    DrawStats stats;
    TriangleMesh mesh;
    std::vector<SphereInstance> spheres;
    LineSet boxes;
    PointSet points;
};

OpenObject Open() {
    brantel::FileReader file(TerrainFile());
    OpenObject o;
    RecordRead read = ReadRecordGeometry(file, TerrainOffset(), 2);
    if (read.status != ReadStatus::Read || read.geometry.faces.size() != kFaces) {
        throw std::runtime_error("the terrain record did not read");
    }
    o.geometry = std::move(read.geometry);
    o.stats = ComputeDrawStats(o.geometry);
    o.mesh = BuildTriangleMesh(o.geometry, o.stats);
    o.spheres = BuildSphereInstances(o.geometry, o.stats);
    o.boxes = BuildBoxEdges(o.geometry, o.stats);
    o.points = BuildUnusedVertexPoints(o.geometry);
    return o;
}

template <typename T>
std::size_t Bytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

std::size_t GeometryBytes(const RecordGeometry& g) {
    return Bytes(g.spheres) + Bytes(g.boxes) + Bytes(g.vertices) + Bytes(g.faces);
}

std::size_t BufferBytes(const OpenObject& o) {
    return o.mesh.memoryBytes() + Bytes(o.spheres) + Bytes(o.boxes.points) + Bytes(o.boxes.rowOfSegment) +
           Bytes(o.boxes.elementOfSegment) + Bytes(o.points.positions) + Bytes(o.points.vertexOfPoint) +
           Bytes(o.stats.surfaces);
}

// Target: decode and buffers within the 1 s an object may take to open,
// leaving room for the first frame.
void BM_OpenMillionFaces(benchmark::State& state) {
    TerrainFile();
    for (auto _ : state) {
        OpenObject o = Open();
        benchmark::DoNotOptimize(o.mesh.indices.data());
    }
    state.counters["faces"] = kFaces;
}
BENCHMARK(BM_OpenMillionFaces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BuildPickerMillionFaces(benchmark::State& state) {
    const OpenObject o = Open();
    for (auto _ : state) {
        Picker picker(o.geometry);
        benchmark::DoNotOptimize(&picker);
    }
}
BENCHMARK(BM_BuildPickerMillionFaces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Resident set figures of this process in bytes (Linux): now and at its peak
// since the last ResetPeak.
std::uint64_t StatusField(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    std::uint64_t kb = 0;
    while (in >> key) {
        if (key == field) {
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 16, '\n');
    }
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Target: CPU memory of an open object (record, buffers, pick hierarchy)
// at most 64 bytes per face. Counted from the containers' capacities, with the
// resident set's growth (kept, and at the peak while building) beside it.
void BM_MemoryPerFace(benchmark::State& state) {
    TerrainFile();
    malloc_trim(0);
    const std::uint64_t before = StatusField("VmRSS:");
    ResetPeak();
    const OpenObject o = Open();
    const Picker picker(o.geometry);
    malloc_trim(0);
    const std::uint64_t after = StatusField("VmRSS:"), peak = StatusField("VmHWM:");
    for (auto _ : state) benchmark::DoNotOptimize(picker.memoryBytes());
    state.counters["rss_kept_B_per_face"] = (static_cast<double>(after) - static_cast<double>(before)) / kFaces;
    state.counters["rss_peak_B_per_face"] = (static_cast<double>(peak) - static_cast<double>(before)) / kFaces;
    const double faces = kFaces;
    const auto geometry = static_cast<double>(GeometryBytes(o.geometry));
    const auto buffers = static_cast<double>(BufferBytes(o));
    const auto pick = static_cast<double>(picker.memoryBytes());
    state.counters["record_B_per_face"] = geometry / faces;
    state.counters["buffers_B_per_face"] = buffers / faces;
    state.counters["picker_B_per_face"] = pick / faces;
    state.counters["total_B_per_face"] = (geometry + buffers + pick) / faces;
    // The alternative face buffers for software rasterisers, in place of TriangleMesh.
    const ProvokingMesh provoking = BuildProvokingMesh(o.geometry, o.stats);
    state.counters["provoking_total_B_per_face"] =
        (geometry + buffers - static_cast<double>(o.mesh.memoryBytes()) + static_cast<double>(provoking.memoryBytes()) + pick) /
        faces;
    state.counters["provoking_copies"] = static_cast<double>(provoking.copies.size());
}

void BM_BuildProvokingMeshMillionFaces(benchmark::State& state) {
    const OpenObject o = Open();
    for (auto _ : state) {
        const ProvokingMesh mesh = BuildProvokingMesh(o.geometry, o.stats);
        benchmark::DoNotOptimize(mesh.indices.data());
    }
}
BENCHMARK(BM_BuildProvokingMeshMillionFaces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MemoryPerFace)->Iterations(1);

// Target: a pick within 5 ms once the hierarchy is built. Rays through pixels
// spread over the view, from above at an angle and along the terrain, where
// rays graze many faces before they meet one.
double ThreadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void PickAcross(benchmark::State& state, bool grazing) {
    const OpenObject o = Open();
    const Picker picker(o.geometry);
    Camera camera;
    camera.fit(o.stats.bounds);
    if (grazing) {
        camera.viewAlong(AxisView::Front, false);
        camera.orbit(0, 8);
        camera.zoom(10, kWidth / 2.0f, kHeight / 2.0f, kWidth, kHeight);  // the eye just before the terrain
    } else {
        camera.orbit(40, 110);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> px(0, kWidth), py(0, kHeight);
    std::vector<Ray> rays;
    for (int i = 0; i < 4096; ++i) rays.push_back(camera.rayThroughPixel(px(random), py(random), kWidth, kHeight));
    const PickTolerance tolerance = camera.toleranceFor(4, kHeight);
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto pick = picker.pick(rays[i++ % rays.size()], tolerance);
        hits += pick.has_value();
        benchmark::DoNotOptimize(pick);
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    // The mean hides a slow ray: time each one once, in this thread's CPU time
    // too, which a busy machine's scheduling does not inflate.
    double slowestWall = 0, slowestCpu = 0;
    for (const Ray& ray : rays) {
        const double cpu = ThreadCpuMicroseconds();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(picker.pick(ray, tolerance));
        const auto wall = std::chrono::steady_clock::now() - start;
        slowestCpu = std::max(slowestCpu, ThreadCpuMicroseconds() - cpu);
        slowestWall = std::max(slowestWall, std::chrono::duration<double, std::micro>(wall).count());
    }
    state.counters["slowest_us"] = slowestWall;
    state.counters["slowest_cpu_us"] = slowestCpu;
}

void BM_PickMillionFaces(benchmark::State& state) { PickAcross(state, false); }
BENCHMARK(BM_PickMillionFaces)->Unit(benchmark::kMicrosecond);

void BM_PickMillionFacesGrazing(benchmark::State& state) { PickAcross(state, true); }
BENCHMARK(BM_PickMillionFacesGrazing)->Unit(benchmark::kMicrosecond);

}  // namespace

