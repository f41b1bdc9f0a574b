// Time per number text. One benchmark iteration writes one text, so the
// reported time is nanoseconds per float (or per integer).

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "base/DataText.h"
#include "report/NumberText.h"

namespace {

constexpr std::size_t kSampleCount = 1 << 14;  // a power of two: index by mask

// Coordinates as collision files hold them: mostly metres with fractions in a
// scene a few kilometres wide, some small offsets and unit normals, exact
// zeros and integers, and a sprinkle of huge values and non-numbers.
std::vector<std::uint32_t> CoordinateMix() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> scene(-5000.0F, 5000.0F);
    std::uniform_real_distribution<float> local(-50.0F, 50.0F);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::uniform_real_distribution<float> huge(1e18F, 3e38F);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> whole(-100000, 100000);

    std::vector<std::uint32_t> bits(kSampleCount);
    for (std::uint32_t& b : bits) {
        const int k = kind(random);
        float value = 0.0F;  // 92..96: exact zeros
        if (k < 45) value = scene(random);
        else if (k < 70) value = local(random);
        else if (k < 85) value = unit(random);
        else if (k < 92) value = static_cast<float>(whole(random));
        else if (k >= 97) value = huge(random);
        b = k == 99 ? 0x7FC00000U : std::bit_cast<std::uint32_t>(value);  // 99: a NaN
    }
    return bits;
}

std::vector<std::uint32_t> Huge() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> huge(1e18F, 3e38F);
    std::vector<std::uint32_t> bits(kSampleCount);
    for (std::uint32_t& b : bits) b = std::bit_cast<std::uint32_t>(huge(random));
    return bits;
}

// One text per iteration: `write` of each sample in turn, which returns
// something of the text so that it is not optimized away.
template <typename Value, typename Write>
void RunEach(benchmark::State& state, const std::vector<Value>& samples, Write write) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(samples[i++ & (kSampleCount - 1)]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void RunFloats(benchmark::State& state, const std::vector<std::uint32_t>& bits) {
    char buffer[brantel::kFloatTextMax];
    RunEach(state, bits, [&](std::uint32_t b) { return brantel::FormatFloatBits(buffer, b, '.'); });
}

void BM_FloatCoordinateMix(benchmark::State& state) {
    static const std::vector<std::uint32_t> bits = CoordinateMix();
    RunFloats(state, bits);
}
BENCHMARK(BM_FloatCoordinateMix);

// The exponent form alone (divides 128-bit integers): rare in real files.
void BM_FloatExponentForm(benchmark::State& state) {
    static const std::vector<std::uint32_t> bits = Huge();
    RunFloats(state, bits);
}
BENCHMARK(BM_FloatExponentForm);

// For scale only: the C library's "%.6f" on the same mix (it rounds ties to
// even, so its texts differ from ours in places).
void BM_FloatSnprintfForScale(benchmark::State& state) {
    static const std::vector<std::uint32_t> bits = CoordinateMix();
    char buffer[64];
    RunEach(state, bits, [&](std::uint32_t b) {
        return std::snprintf(buffer, sizeof buffer, "% .6f", static_cast<double>(std::bit_cast<float>(b)));
    });
}
BENCHMARK(BM_FloatSnprintfForScale);

// The shortest form of the same mix, as the JSON and OBJ exports write it.
void BM_ShortestFloatCoordinateMix(benchmark::State& state) {
    static const std::vector<std::uint32_t> bits = CoordinateMix();
    char buffer[brantel::kShortestFloatTextMax];
    RunEach(state, bits, [&](std::uint32_t b) { return brantel::FormatShortestFloat(buffer, b); });
}
BENCHMARK(BM_ShortestFloatCoordinateMix);

// For scale: the standard library's shortest form of the same mix, which
// writes the same texts (NaN apart).
void BM_ShortestFloatLibraryForScale(benchmark::State& state) {
    static const std::vector<std::uint32_t> bits = CoordinateMix();
    char buffer[64];
    RunEach(state, bits, [&](std::uint32_t b) {
        return std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<float>(b)).ptr;
    });
}
BENCHMARK(BM_ShortestFloatLibraryForScale);

void BM_Index(benchmark::State& state) {
    char buffer[brantel::kIndexTextMax];
    std::uint32_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(brantel::FormatIndex(buffer, index++ & 0xFFFF));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Index);

void BM_Unsigned(benchmark::State& state) {
    std::mt19937_64 random(3);
    std::vector<std::uint64_t> values(kSampleCount);
    for (std::uint64_t& v : values) v = random() >> (random() % 64);  // all digit counts
    char buffer[brantel::kUnsignedTextMax];
    RunEach(state, values, [&](std::uint64_t v) { return brantel::FormatUnsigned(buffer, v); });
}
BENCHMARK(BM_Unsigned);

}  // namespace
