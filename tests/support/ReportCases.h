/*
 * Builds input files in memory, sound and damaged, and a table of formats to pair them with.
 * mixedRecords() makes one fixed list of records from their index alone, and fileCases() encodes
 * it as it is, surrounded by stray bytes, cut short, or with single values changed in a copy. No
 * randomness is involved, so a failing case comes back the same.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "report/ParallelReport.h"
#include "support/CollisionFileBuilder.h"

// Files and formats that the report's ways of working on several threads are
// held against one walk with.
namespace brantel::testing {

// All exponent bits are set, the top fraction bit is clear and the one below it is set. It is held
// as an integer and bit-cast at the place of use.
inline constexpr std::uint32_t kSignallingNaN = 0x7FA00000u;

// Records of every kind with a few surface values, some with warnings.
inline std::vector<RecordSpec> mixedRecords(int count, int verticesEach) {
    std::vector<RecordSpec> records;
    for (int i = 0; i < count; ++i) {
        RecordSpec r;
        r.name = "part" + std::to_string(i);
        r.id = {static_cast<std::uint8_t>(i), 1, 0, 0};
        r.radius = 1.5f + static_cast<float>(i);
        r.center = {static_cast<float>(i), -2.25f, 0.125f};
        r.maximum = {3, 4, 5};
        // The steps 3, 4 and 5 share no factor, so the extras meet in varying ways: record 9 has a
        // sphere and a box, record 12 a sphere and an unknown value, record 4 none of them.
        if (i % 3 == 0) r.spheres.push_back({0.5f, {1, 2, 3}, static_cast<std::uint32_t>(i % 7)});
        if (i % 4 == 1) r.boxes.push_back({{-1, -1, -1}, {1, 1, 1}, static_cast<std::uint32_t>(100 + i % 5)});
        if (i % 5 == 2) r.unknownValue = -i;
        for (int v = 0; v < verticesEach; ++v) {
            const auto f = static_cast<float>(v);
            r.vertices.push_back({0.1f * f, -0.5f * f, 1e-7f * f});
        }
        // Six vertices give two faces, (0, 1, 2) and (2, 3, 4); fewer than three give none.
        for (int f = 0; f + 2 < verticesEach; f += 2) {
            r.faces.push_back({static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(f + 1),
                               static_cast<std::uint32_t>(f + 2), static_cast<std::uint32_t>(i * 3 % 11)});
        }
        records.push_back(std::move(r));
    }
    return records;
}

struct FileCase {
    const char* name;
    std::string bytes;
};

inline std::vector<FileCase> fileCases() {
    std::vector<FileCase> cases;
    const auto records = mixedRecords(40, 6);
    cases.push_back({"whole", encodeRecords(records)});
    cases.push_back(
        {"bad tag mid-file", encodeRecords(records) + std::string(80, 'x') + encodeRecords(records)});
    cases.push_back({"short tail", encodeRecords(records) + std::string(10, 'C')});
    {
        auto cut = records;
        cut.back().faceCount = 1000;  // the file ends inside the faces
        cases.push_back({"cut short at the end", encodeRecords(cut)});
    }
    {
        auto bad = records;
        bad[23].center.y = std::bit_cast<float>(kSignallingNaN);
        cases.push_back({"header it cannot print mid-file", encodeRecords(bad)});
    }
    {
        auto bad = records;
        bad[7].vertices[2].x = std::bit_cast<float>(kSignallingNaN);
        // Record 8 has no sphere from mixedRecords(), so this is its only one.
        bad[8].spheres.push_back({std::bit_cast<float>(kSignallingNaN), {}, 9});
        cases.push_back({"elements it cannot print", encodeRecords(bad)});
    }
    {
        std::string unreadable = encodeRecords(records);
        // The last record has two faces of 16 bytes; 34 takes those 32 and 2 bytes more. Another
        // vertex count in mixedRecords() above would need another number here.
        unreadable.resize(unreadable.size() - 34);  // inside the last record's face count
        cases.push_back({"file ends in a count", unreadable});
    }
    cases.push_back({"empty", ""});
    cases.push_back({"no record at all", std::string(100, 'z')});
    return cases;
}

struct FormatCase {
    const char* name;
    ReportFormat format;
    bool surfaceValues;
};

// The values are positional, so they depend on the member order of ReportFormat. The last one is
// surfaceValues, off only in the comma case.
inline const FormatCase kFormats[] = {
    {"everything", {{true, true, true, true}, 1, '.'}, true},
    {"German, comma", {{true, true, true, false}, 0, ','}, false},
    {"no vertices or faces", {{false, true, true, false}, 1, '.'}, true},
    {"no spheres or boxes", {{true, false, false, false}, 1, '.'}, true},
};

}  // namespace brantel::testing
