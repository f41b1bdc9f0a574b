/*
 * Generates collision records from a seed and writes them to a stream one at a time, reusing one
 * buffer. SyntheticRecords draws each record's name, position, counts and elements from a single
 * Rng, shrinks the mesh when the bytes left are too few, and computes the bounds last, from the
 * finished vertices. WriteSyntheticCollisionFile() passes it the remaining space until not even a
 * bare 92-byte record fits. WriteTinyRecordsFile() uses no random numbers and derives names and
 * ids from the index.
 */
#pragma once

// Deterministic collision files for benchmarks and fuzz seeds, written record
// by record so that a file of gigabytes never has to fit in memory.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "support/CollisionFileBuilder.h"

namespace brantel::bench {

// splitmix64: tiny, fast, and the same sequence on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        // The step is odd, so the state runs through all 2^64 values before it repeats. It is
        // added before the mixing, so a seed of 0 works like any other.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Takes one draw whatever p is. unit() stays below 1, so p = 1 always holds and p = 0 never
    // does.
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t state_;
};

// Each draw moves the one shared sequence on, so adding, dropping or reordering a draw changes
// everything generated after it for the same seed.
class SyntheticRecords {
public:
    explicit SyntheticRecords(std::uint64_t seed) : rng_(seed) {}

    // The next record, at most `maxBytes` long (>= 92) when that is less than
    // its natural size.
    testing::RecordSpec next(std::size_t maxBytes) {
        testing::RecordSpec r;
        r.name = nextName();
        const std::uint64_t idBits = rng_.next();
        for (std::size_t i = 0; i < 4; ++i) r.id[i] = static_cast<std::uint8_t>(idBits >> (8 * i));
        // Only the two low bytes stay, so ids are below 65536 and may repeat.
        r.id[2] = r.id[3] = 0;  // ids are small numbers in practice

        const double cx = rng_.between(-900, 900), cy = rng_.between(-900, 900),
                     cz = rng_.between(-50, 120);
        const double extent = rng_.between(0.5, 60);
        const bool mesh = rng_.chance(0.85);

        const std::uint32_t sphereCount = rng_.chance(0.3) ? 1 + rng_.below(4) : 0;
        // A record without a mesh gets at least one box, so only minimal() yields a record with no
        // elements.
        const std::uint32_t boxCount = rng_.chance(0.25) ? 1 + rng_.below(3) : (mesh ? 0 : 1);
        std::uint32_t vertexCount = 0, faceCount = 0;
        if (mesh) {
            // Log-uniform 200..5000: many small meshes, a few big ones.
            vertexCount = static_cast<std::uint32_t>(200.0 * std::exp(rng_.unit() * std::log(25.0)));
            faceCount = static_cast<std::uint32_t>(vertexCount * rng_.between(1.5, 2.0));
        }
        // Encoded sizes: 92 bytes for the bare record, 20 for a sphere, 28 for a box, 12 for a
        // vertex and 16 for a face. They must match what writeRecord() puts out, or the size limit
        // no longer holds.
        const std::size_t fixed = 92 + 20 * std::size_t{sphereCount} + 28 * std::size_t{boxCount};
        const std::size_t natural = fixed + 12 * std::size_t{vertexCount} + 16 * std::size_t{faceCount};
        if (natural > maxBytes) {
            // Spheres and boxes are not scaled, so without room beyond them the record falls back
            // to the bare one. This also keeps the division below from a zero divisor: with no
            // mesh, natural equals fixed, and the function returns here.
            if (maxBytes <= fixed) return minimal(std::move(r.name));
            // One sphere, 1000 vertices and 1500 faces take 112 + 36000 bytes. With maxBytes at
            // 18112 the scale is 0.5, leaving 500 vertices and 750 faces, exactly 18112 bytes.
            // Fractions are cut off, so the result does not grow past the limit.
            const double scale = static_cast<double>(maxBytes - fixed) / static_cast<double>(natural - fixed);
            vertexCount = static_cast<std::uint32_t>(vertexCount * scale);
            faceCount = static_cast<std::uint32_t>(faceCount * scale);
            // Faces index vertices, and the face loop takes remainders by vertexCount, which must
            // not be 0 there.
            if (vertexCount == 0) faceCount = 0;
        }

        // Starting surface for the runs of faces below; spheres and boxes draw their own.
        std::uint32_t surface = pickSurface();
        for (std::uint32_t i = 0; i < sphereCount; ++i) {
            r.spheres.push_back({coordinate(rng_.between(0.2, 10)),
                                 {coordinate(cx + rng_.between(-extent, extent)),
                                  coordinate(cy + rng_.between(-extent, extent)),
                                  coordinate(cz + rng_.between(0, extent))},
                                 pickSurface()});
        }
        for (std::uint32_t i = 0; i < boxCount; ++i) {
            const double x = cx + rng_.between(-extent, extent), y = cy + rng_.between(-extent, extent);
            const double z = cz + rng_.between(-extent / 2, extent / 2);
            r.boxes.push_back({{coordinate(x), coordinate(y), coordinate(z)},
                               {coordinate(x + rng_.between(0.1, extent)), coordinate(y + rng_.between(0.1, extent)),
                                coordinate(z + rng_.between(0.1, extent))},
                               pickSurface()});
        }
        r.vertices.reserve(vertexCount);
        for (std::uint32_t i = 0; i < vertexCount; ++i) {
            r.vertices.push_back({coordinate(cx + rng_.between(-extent, extent)),
                                  coordinate(cy + rng_.between(-extent, extent)),
                                  coordinate(cz + rng_.between(-extent / 4, extent))});
        }
        r.faces.reserve(faceCount);
        for (std::uint32_t i = 0; i < faceCount; ++i) {
            // Faces of a mesh use nearby vertices and come in runs of one surface.
            const std::uint32_t base = static_cast<std::uint32_t>(std::uint64_t{i} * vertexCount / faceCount);
            // With 500 vertices and 750 faces, face 375 has base 250 and the last face base 499.
            // The remainder wraps neighbours beyond the last vertex round to the first ones, so
            // each index stays below vertexCount.
            const std::uint32_t a = base, b = (base + 1 + rng_.below(3)) % vertexCount,
                                c = (base + 2 + rng_.below(8)) % vertexCount;
            if (rng_.chance(0.03)) surface = pickSurface();
            r.faces.push_back({a, b, c, surface});
        }
        setBounds(r, cx, cy, cz, extent);
        ++records_;
        return r;
    }

    // A record with no elements: 92 bytes.
    testing::RecordSpec minimal(std::string name) {
        testing::RecordSpec r;
        r.name = std::move(name);
        r.radius = coordinate(rng_.between(0.5, 5));
        r.center = {coordinate(rng_.between(-900, 900)), coordinate(rng_.between(-900, 900)), 0};
        // Counted here because next() returns this record before it reaches its own increment.
        ++records_;
        return r;
    }

    std::uint64_t records() const { return records_; }

private:
    std::string nextName() {
        static constexpr std::array<std::string_view, 20> kStems = {
            "wall",  "crate",    "tree_oak", "Bollard", "lamp_post", "rock",     "fence",
            "BRIDGE", "house",   "barrel",   "sign",    "pier",      "car_wreck", "Tower",
            "hedge", "bench",    "gate_left", "ramp",   "Silo",      "industrial_crane_arm"};
        const std::string_view stem = kStems[rng_.below(static_cast<std::uint32_t>(kStems.size()))];
        std::string name;
        switch (rng_.below(10)) {
            case 0:  // repeated plain names occur in real scenes
                name = stem;
                break;
            case 1:
            case 2:
                name = std::string(stem) + std::to_string(records_);
                break;
            case 3:  // long names are cut at 20 bytes by the writer
                name = std::string(stem) + "_section_" + std::to_string(records_);
                break;
            default:
                // The number starts again after 10000 records, so these names can repeat in a
                // large file.
                name = std::string(stem) + "_" + std::to_string(records_ % 10000);
                if (rng_.chance(0.2)) name += "_lod" + std::to_string(rng_.below(3));
                break;
        }
        // The longest stem already fills 20 bytes, so whatever is appended to it is lost and its
        // names are all alike.
        return name.substr(0, 20);
    }

    std::uint32_t pickSurface() {
        static constexpr std::array<std::uint32_t, 12> kSurfaces = {0, 1, 2, 3, 4, 5, 7, 9, 12, 13, 20, 31};
        return kSurfaces[rng_.below(static_cast<std::uint32_t>(kSurfaces.size()))];
    }

    // Mostly values with fractional parts; a few exact ones as modellers type them.
    float coordinate(double v) {
        // Rounds to quarters: 12.3 becomes 49.2, then 49, then 12.25. The draw is made on each
        // call, after those in the argument.
        if (rng_.chance(0.03)) return static_cast<float>(std::round(v * 4) / 4);
        return static_cast<float>(v);
    }

    // The box from centre and extent serves only records without vertices; otherwise the vertices
    // alone decide, and spheres and boxes are not looked at. The radius is half the box's
    // diagonal: sides of 2, 3 and 6 give a diagonal of 7 and a radius of 3.5.
    static void setBounds(testing::RecordSpec& r, double cx, double cy, double cz, double extent) {
        testing::Vec3 lo{static_cast<float>(cx - extent), static_cast<float>(cy - extent),
                         static_cast<float>(cz - extent / 4)};
        testing::Vec3 hi{static_cast<float>(cx + extent), static_cast<float>(cy + extent),
                         static_cast<float>(cz + extent)};
        if (!r.vertices.empty()) {
            lo = hi = r.vertices.front();
            for (const auto& v : r.vertices) {
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
        }
        r.minimum = lo;
        r.maximum = hi;
        r.center = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
        r.radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    }

    Rng rng_;
    std::uint64_t records_ = 0;
};

struct SyntheticFileSize {
    std::uint64_t bytes = 0;
    std::uint64_t records = 0;
};

// Writes records to `out` until the file is about `targetBytes` long (it ends
// at most 91 bytes short).
inline SyntheticFileSize WriteSyntheticCollisionFile(std::ostream& out, std::uint64_t targetBytes,
                                                     std::uint64_t seed) {
    SyntheticRecords records(seed);
    SyntheticFileSize size;
    testing::ByteWriter w;
    // The difference is unsigned and must not go below zero; it holds because no record is longer
    // than the space left. The test also meets the minimum of 92 that next() asks for. A target
    // below 92 writes nothing.
    while (targetBytes - size.bytes >= 92) {
        const std::uint64_t left = targetBytes - size.bytes;
        // The cap keeps the value within a 32-bit size_t. Records stay far below it, so it does
        // not change them.
        const testing::RecordSpec r = records.next(static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)));
        // Without this the buffer would still hold the earlier records and write them again.
        w.str().clear();
        testing::writeRecord(w, r);
        out.write(w.str().data(), static_cast<std::streamsize>(w.str().size()));
        size.bytes += w.str().size();
    }
    size.records = records.records();
    return size;
}

// `count` records of 92 bytes, each with a distinct name in no particular
// order and nothing but its header: the shape that stresses the per-record
// bookkeeping (object lists, name sort) rather than the number texts.
inline SyntheticFileSize WriteTinyRecordsFile(std::ostream& out, std::uint32_t count) {
    static constexpr const char* kStems[] = {"wall_", "Crate", "tree_", "LAMP", "rock-", "fence", "b", "Z"};
    constexpr std::uint64_t kScatterPrime = 1000003;  // a prime above a million: i * k mod it does not repeat
    SyntheticFileSize size;
    testing::ByteWriter w;
    for (std::uint32_t i = 0; i < count; ++i) {
        testing::RecordSpec r;
        // 7919 is no multiple of the prime, so keys are distinct for counts up to 1000003. Index 1
        // gives 7919 and the name "Z7919"; index 127 gives 1005713 - 1000003 = 5710 and "b5710".
        const std::uint64_t key = std::uint64_t{i} * 7919 % kScatterPrime;
        // No stem ends in a digit, so distinct keys make distinct names. The longest has 12 bytes,
        // well within the 20 that the writer keeps.
        r.name = std::string(kStems[key % 8]) + std::to_string(key);
        // Only the low 16 bits of the index go in, so ids repeat after 65536 records while names
        // do not.
        r.id = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0};
        r.radius = 1.5f;
        w.str().clear();
        testing::writeRecord(w, r);
        out.write(w.str().data(), static_cast<std::streamsize>(w.str().size()));
        size.bytes += w.str().size();
    }
    size.records = count;
    return size;
}

}  // namespace brantel::bench
