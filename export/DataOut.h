/*
 * Formats numbers and vectors directly in a BufferedOutput's memory. Each function reserves space
 * with room(), lets a formatter write there, and passes the formatter's result to commit(). The
 * formatters are given no limit, so the reservation must cover the longest text they can produce.
 */
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "base/BufferedOutput.h"
#include "format/CollisionFormat.h"
#include "base/DataText.h"
#include "export/JsonElement.h"
#include "report/NumberText.h"

// Numbers straight into a BufferedOutput, formatted in place.
namespace brantel {

// The type's signedness picks the formatter at compile time; both branches share one reservation.
template <std::integral Integer>
void WriteInteger(BufferedOutput& out, Integer value) {
    char* at = out.room(kSignedTextMax + 1);
    if constexpr (std::is_signed_v<Integer>) {
        out.commit(FormatSigned(at, value));
    } else {
        out.commit(FormatUnsigned(at, value));
    }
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
