#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "make/MadeRecord.h"

namespace brantel {

// Takes the records of every input in order, mends them when asked, and
// hands their bytes on in pieces of about a megabyte.
class RecordWriter final : public RecordTarget {
public:
    // All of the bytes, or false (the output is then broken for good).
    using Sink = std::function<bool(std::string_view)>;

    RecordWriter(Sink sink, bool repair, MakeMessages& messages);

    // Throws MakeFailure for a record cut short without repair, and
    // Failure("Stream write error") when the sink fails.
    void record(std::string_view file, MadeRecord& made) override;
    // Hands on the rest; throws as record() does.
    void finish();

    std::uint64_t records() const noexcept { return records_; }
    std::uint64_t bytes() const noexcept { return bytes_; }

private:
    void handOn();

    Sink sink_;
    bool repair_;
    MakeMessages& messages_;
    std::string pending_;
    std::unordered_map<std::string, std::uint64_t> names_;  // only with repair
    std::uint64_t records_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace brantel
