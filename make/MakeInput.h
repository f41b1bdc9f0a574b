#pragma once

#include <string>

#include "make/MadeRecord.h"
#include "make/ModelImport.h"

namespace brantel {

enum class InputKind { Collision, Json, Model };

// Reads one INPUT of brantel-make and hands its records to `target`: a
// collision file (its "COLL" tag, or no bytes at all), a 3D model with a
// name the import library knows (".obj", ".gltf"...), a JSON document (it
// begins with '{'), or else whatever the import library makes of it. "-" is
// standard input, which may hold a collision file or JSON. Returns what the
// input was. Throws MakeFailure or Failure.
InputKind ReadInput(const std::string& argument, const ModelOptions& model, RecordTarget& target,
                    MakeMessages& messages);

// Whether the named file is one brantel-make reads as a 3D model by its name:
// a regular file the import library knows by its name that is not empty and
// does not begin with the "COLL" tag. Throws Failure("Cannot open file <path>").
bool IsNamedModel(const std::string& path);

// The name messages give an input: "-" is "/dev/stdin".
std::string InputName(const std::string& argument);

}  // namespace brantel
