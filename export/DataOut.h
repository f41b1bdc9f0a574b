#pragma once

#include <charconv>
#include <cstdint>

#include "base/BufferedOutput.h"
#include "format/CollisionFormat.h"
#include "base/DataText.h"

// Numbers straight into a BufferedOutput, formatted in place.
namespace brantel {

template <typename Integer>
void WriteInteger(BufferedOutput& out, Integer value) {
    char* at = out.room(24);
    out.commit(std::to_chars(at, at + 24, value).ptr);
}

inline void WriteJsonFloat(BufferedOutput& out, FloatBits bits) {
    char* at = out.room(kShortestFloatTextMax + 2);
    out.commit(FormatJsonFloat(at, bits));
}

inline void WritePlainFloat(BufferedOutput& out, FloatBits bits) {
    char* at = out.room(kShortestFloatTextMax);
    out.commit(FormatShortestFloat(at, bits));
}

// "[x, y, z]", formatted in one piece.
inline void WriteJsonVec3(BufferedOutput& out, const Vec3Bits& v) {
    char* at = out.room(3 * (kShortestFloatTextMax + 2) + 6);
    *at++ = '[';
    at = FormatJsonFloat(at, v.x);
    *at++ = ',';
    *at++ = ' ';
    at = FormatJsonFloat(at, v.y);
    *at++ = ',';
    *at++ = ' ';
    at = FormatJsonFloat(at, v.z);
    *at++ = ']';
    out.commit(at);
}

}  // namespace brantel
