#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FileDescriptor.h"

namespace brantel {

// Reads a file front to back in exact-size units with a 64-bit position. The
// size is taken once at open: a file that grows meanwhile cannot keep a load going.
class FileReader {
public:
    // Throws Failure("Cannot open file <path>") for a missing, unreadable or folder path.
    explicit FileReader(const std::string& path);
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t position() const noexcept { return position_; }

    // The next n bytes (n at most kMaxUnit), valid until the next call; nullptr
    // when fewer are left, in which case the bytes left are consumed.
    const unsigned char* read(std::size_t n);

    // Moves the position forward; it may pass the end of the file.
    void skip(std::uint64_t bytes) noexcept;

    static constexpr std::size_t kMaxUnit = 128;

private:
    bool refill();

    FileDescriptor fd_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    std::size_t bufferFill_ = 0;
};

}  // namespace brantel
