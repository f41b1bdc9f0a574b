#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/CollisionEncoder.h"
#include "base/Failure.h"
#include "check/Problem.h"

// What every input of brantel-make hands on: records, warnings, failures.
namespace brantel {

// One record read from an input, with where it came from.
struct MadeRecord {
    CollisionRecord record = EmptyRecord();
    std::int32_t index = 0;          // 1-based within its input
    std::uint64_t inputOffset = 0;   // where it begins in its input
    bool truncated = false;          // the input marks it cut short
    // The header's bounds were given (a collision file, a JSON record with
    // them); otherwise they are computed.
    bool boundsGiven = true;
    bool sizeGiven = true;
    // Input offsets of each section's first element, where the input is a
    // collision file; 0 otherwise (messages then name the record's offset).
    std::array<std::uint64_t, kSectionCount> elementsOffset{};

    std::uint64_t offsetOf(Section section, std::size_t i) const noexcept {
        const std::uint64_t first = elementsOffset[SectionNumber(section)];
        return first == 0 ? inputOffset : first + i * ElementSize(section);
    }
};

// Warnings, one per line in the checker's style: they change nothing about
// the outcome.
class MakeMessages {
public:
    virtual void warning(std::string_view file, const Problem& problem) = 0;

protected:
    ~MakeMessages() = default;
};

// A Problem about a record (or, with record 0, about the input as a whole).
Problem RecordProblem(const MadeRecord& made, std::uint64_t offset, std::string where, std::string text);

// Nothing is written: the message names the input, the record and why.
class MakeFailure : public Failure {
public:
    MakeFailure(std::string_view file, const Problem& problem);
};

// Receives the records of all inputs in order.
class RecordTarget {
public:
    virtual void record(std::string_view file, MadeRecord& made) = 0;

protected:
    ~RecordTarget() = default;
};

}  // namespace brantel
