#pragma once

#include <charconv>
#include <cstdint>

#include "base/BufferedOutput.h"
#include "format/CollisionFormat.h"
#include "base/DataText.h"
#include "export/JsonElement.h"

// Numbers straight into a BufferedOutput, formatted in place.
namespace brantel {

template <typename Integer>
void WriteInteger(BufferedOutput& out, Integer value) {
    char* at = out.room(24);
    out.commit(std::to_chars(at, at + 24, value).ptr);
}

inline void WriteJsonFloat(BufferedOutput& out, FloatBits bits) {
    char* at = out.room(kShortestFloatTextMax + 2);
    out.commit(FormatExactJsonFloat(at, bits));
}

inline void WritePlainFloat(BufferedOutput& out, FloatBits bits) {
    char* at = out.room(kShortestFloatTextMax);
    out.commit(FormatShortestFloat(at, bits));
}

// "[x, y, z]", formatted in one piece.
inline void WriteJsonVec3(BufferedOutput& out, const Vec3Bits& v) {
    char* at = out.room(kJsonElementMax);
    out.commit(FormatJsonVec3(at, v));
}

}  // namespace brantel
