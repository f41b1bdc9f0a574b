#pragma once

#include <cstdint>
#include <string>

#include "format/CollisionDecoder.h"

namespace brantel {

// How a data export ended: complete, or stopped with an English message.
struct ExportEnd {
    bool complete = true;
    std::string message;
};

// Remembers what a walk met at its end, for the message of a stopped export.
class WalkStop {
public:
    void recordEnded(const RecordEnd& record) {
        last_ = record;
        haveLast_ = true;
    }
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) {
        trailingOffset_ = offset;
        trailingLength_ = length;
        trailingWhy_ = why;
    }
    // A record cut short makes the export stopped as much as a bad record does.
    bool lastRecordTruncated() const noexcept {
        return haveLast_ && last_.outcome != RecordOutcome::Complete;
    }
    ExportEnd end(const WalkResult& walk) const;

private:
    RecordEnd last_{};
    bool haveLast_ = false;
    std::uint64_t trailingOffset_ = 0;
    std::uint64_t trailingLength_ = 0;
    WalkEnd trailingWhy_ = WalkEnd::EndOfData;
};

}  // namespace brantel
