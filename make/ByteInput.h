#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"

namespace brantel {

// A file, pipe or standard input read front to back through one buffer, so
// that a document of any size is read in bounded memory. The first bytes can
// be looked at before anything is consumed, to tell what kind of input it is.
class ByteInput {
public:
    // Throws Failure("Cannot open file <path>"); "-" is standard input.
    explicit ByteInput(const std::string& path);
    // Bytes already in memory (tests, fuzzing).
    explicit ByteInput(std::string_view bytes);
    ByteInput(const ByteInput&) = delete;
    ByteInput& operator=(const ByteInput&) = delete;
    ~ByteInput();

    // The next byte, or -1 at the end. Throws Failure on a read error.
    int peek() {
        if (at_ == fill_ && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[at_]);
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++at_;
        return c;
    }
    // The bytes buffered from the current position on (refilled when none
    // are), empty at the end; consume them with skip().
    std::string_view ready() {
        if (at_ == fill_ && !refill()) return {};
        return {buffer_.get() + at_, fill_ - at_};
    }
    void skip(std::size_t n) noexcept { at_ += n; }

    // Offset of the next byte.
    std::uint64_t offset() const noexcept { return start_ + at_; }

    // Up to n bytes from the current position without consuming them
    // (n at most the buffer's size).
    std::string_view look(std::size_t n);

    // Whatever is left, appended to `bytes` (for an input found to be a
    // collision file on standard input).
    void readRest(std::string& bytes);

    bool isRegularFile() const noexcept { return regular_; }

    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

private:
    bool refill();

    FileDescriptor fd_{-1};
    bool regular_ = false;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    std::size_t at_ = 0, fill_ = 0;
    std::uint64_t start_ = 0;  // offset of buffer_[0]
    std::string_view memory_;  // in-memory input not yet in the buffer
};

}  // namespace brantel
