#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/WorkControl.h"
#include "make/MadeRecord.h"

namespace brantel {

struct ModelOptions {
    std::uint32_t defaultSurface = 0;              // --surface
    std::map<std::string, std::uint32_t> surfaceMap;  // --surface-map: material name -> value
    std::optional<std::string> oneRecord;          // --one-record NAME
    std::array<std::uint8_t, 4> id{};              // --id
};

// True when the import library reads files of this name's extension (any
// case). Answered from a list made while building: nothing is loaded.
bool IsModelFile(const std::string& path);

// Reads a 3D model through the import library and hands on one record per
// object (an OBJ object, a node with meshes, a whole STL or PLY file), node
// transforms applied; with oneRecord, everything as one record. Faces are
// triangulated, corners at the same position joined into one vertex,
// degenerate faces dropped with a warning. The header is computed. Throws
// MakeFailure when the file cannot be read. `control`, when given, hears the
// import library's progress and may end the read early (a MakeFailure too).
// The first call loads the import module; without one it throws MakeFailure
// saying so.
void ImportModel(const std::string& path, const ModelOptions& options, RecordTarget& target, MakeMessages& messages,
                 WorkControl* control = nullptr);

// The file name patterns of the models the import library reads ("*.obj"...),
// sorted.
std::vector<std::string> ModelFilePatterns();

// A surface value as a name or a map gives it: decimal digits only, in range.
std::optional<std::uint32_t> SurfaceNumber(std::string_view text);

// "name = value" lines ('#' begins a comment); throws Failure naming the line.
std::map<std::string, std::uint32_t> ReadSurfaceMap(const std::string& path);

}  // namespace brantel
