#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/CollisionDecoder.h"

namespace brantel {

// One thing wrong with a collision file.
struct Problem {
    std::uint64_t offset = 0;  // of the offending field or element
    std::int32_t record = 0;   // 1-based; 0 for bytes outside every record
    std::uint64_t recordOffset = 0;
    std::string name;  // the record's name bytes (Windows-1252)
    // The element, when the problem lies in one; otherwise the record's header
    // or a field between sections.
    bool inElement = false;
    Section section = Section::Spheres;
    std::uint32_t element = 0;
    std::string where;  // "face 3", "radius", "sphere count"; "file" outside records
    std::string text;   // what is wrong, in English
};

class ProblemSink {
public:
    virtual void problem(const Problem& problem) = 0;
    // True once nothing more can be written: the check stops.
    virtual bool broken() const { return false; }

protected:
    ~ProblemSink() = default;
};

// "FILE:OFFSET: 3 'barrier': face 7: corner 9 is at or beyond the vertex count 5",
// or "FILE:OFFSET: file: ..." for bytes outside every record. The name is UTF-8
// with control characters, "'" and "\" escaped. No line break.
std::string ProblemLine(std::string_view file, const Problem& problem);
// The same line appended to `line`, for a writer that reuses one string.
void AppendProblemLine(std::string& line, std::string_view file, const Problem& problem);

// Within how much an element counts as inside its record's bounds: absolute
// plus relative to the largest magnitude among the record's bound values.
inline constexpr double kBoundsToleranceAbsolute = 0.001;
inline constexpr double kBoundsToleranceRelative = 0.00001;

}  // namespace brantel
