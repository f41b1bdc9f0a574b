#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/BufferedOutput.h"
#include "base/ByteSink.h"
#include "report/ReportBuilder.h"
#include "report/ReportEntry.h"

namespace brantel {

// The report's entries gathered in the shared output buffer and handed to a
// sink in pieces of a few megabytes, so the report is never whole in memory.
// Line numbers are not kept: the command-line tool keeps no object index.
class BufferedLines final : public ReportLines {
public:
    explicit BufferedLines(ByteSink& sink) : out_(sink, kCapacity) {}

    // The entry and a CR LF; returns 0.
    std::int64_t AddLine(std::string_view entry) override;
    // The free end of the buffer: an entry assembled there costs no copy.
    char* EntryRoom() override { return out_.room(kEntryRoom); }
    // Bytes as they are.
    void append(std::string_view bytes) { out_.write(bytes); }
    // Hands on what is gathered; false once any write has failed.
    bool flush() { return out_.flush(); }
    bool failed() const noexcept { return out_.failed(); }

private:
    static constexpr std::size_t kCapacity = std::size_t{2} << 20;
    static constexpr std::size_t kEntryRoom = kEntryCapacity + 2;  // and its CR LF

    BufferedOutput out_;
};

}  // namespace brantel
