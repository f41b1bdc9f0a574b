#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/FileDescriptor.h"

namespace brantel {

class StableFile;

// Reads a file front to back in exact-size units with a 64-bit position. The
// size is taken once at open: a file that grows meanwhile cannot keep a load going.
class FileReader {
public:
    // Throws Failure("Cannot open file <path>") for a missing, unreadable or
    // folder path and for a character device. A pipe is read to its end first.
    explicit FileReader(const std::string& path);
    // Reads bytes already in memory (standard input, a pipe, a fuzzer's input).
    explicit FileReader(std::vector<unsigned char> bytes);
    // A second reader of the same data for another thread, with a position and
    // buffer of its own; throws Failure("Stream read error") when the
    // descriptor cannot be duplicated.
    struct Twin {};
    FileReader(Twin, const FileReader& other);
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t size() const noexcept { return size_; }
    // The descriptor the bytes are read from; -1 for bytes in memory (a pipe's too).
    int descriptor() const noexcept { return buffer_ ? fd_.get() : -1; }
    // From now on the bytes come from `file`, the same file as it was when
    // leased (its size this reader's), here and in twins made later: a load
    // then reads what the lines it keeps by reference will read again.
    void readThrough(std::shared_ptr<const StableFile> file) noexcept { stable_ = std::move(file); }
    std::uint64_t position() const noexcept { return position_; }

    // The next n bytes (n at most kMaxUnit), valid until the next call; nullptr
    // when fewer are left, in which case the bytes left are consumed.
    const unsigned char* read(std::size_t n) {
        // Inline for the bytes already in the buffer: a record's fields are a
        // few bytes each.
        const std::uint64_t at = position_ - bufferStart_;
        if (position_ >= bufferStart_ && at <= bufferFill_ && n <= bufferFill_ - at) {
            position_ += n;
            return data_ + at;
        }
        return readRefilling(n);
    }

    // As many whole units of `unit` bytes as lie ready, at least one and at most
    // maxUnits, valid until the next call; empty (nothing consumed) when fewer
    // than `unit` bytes are left.
    std::span<const unsigned char> readUnits(std::size_t unit, std::uint64_t maxUnits);

    // The bytes from the position to the end of the buffer, read before: a
    // caller may look ahead in them without reading (and skip() past them).
    std::span<const unsigned char> buffered() const noexcept {
        const std::uint64_t at = position_ - bufferStart_;
        if (position_ < bufferStart_ || at >= bufferFill_) return {};
        return {data_ + at, static_cast<std::size_t>(bufferFill_ - at)};
    }

    // Moves the position forward; it may pass the end of the file.
    void skip(std::uint64_t bytes) noexcept {
        position_ = bytes > UINT64_MAX - position_ ? UINT64_MAX : position_ + bytes;
    }
    void seek(std::uint64_t position) noexcept {
        position_ = position;
        rangeEnd_ = 0;
    }
    // Moves to `position`, from where the reading goes on to about `end`: the
    // next reads take that much at once, as far as the buffer holds, and read
    // no further ahead than they must. A thread formatting a run of records
    // then reads its run once, not twice over in windows doubling past it.
    void seekRange(std::uint64_t position, std::uint64_t end) noexcept {
        position_ = position;
        rangeEnd_ = end;
    }

    static constexpr std::size_t kMaxUnit = 128;

private:
    const unsigned char* readRefilling(std::size_t n);
    bool refill();
    // The bytes from the position to the end of the buffer, refilled first
    // when fewer than `wanted` are there.
    std::uint64_t ready(std::size_t wanted);

    FileDescriptor fd_;
    std::shared_ptr<const StableFile> stable_;  // when set, read instead of fd_
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;  // a window on the file
    std::size_t bufferSize_ = 0;
    std::size_t window_ = 0;  // how much the next refill reads, at most bufferSize_
    std::uint64_t rangeEnd_ = 0;  // where the reading is known to stop, when past the position
    std::vector<unsigned char> memory_;        // or the whole data, with no descriptor
    unsigned char* data_ = nullptr;            // whichever of the two is in use
    std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    std::size_t bufferFill_ = 0;
};

}  // namespace brantel
