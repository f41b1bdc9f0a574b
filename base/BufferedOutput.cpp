/*
 * Collects small writes in one buffer and passes them to the sink in order: whatever bypasses or
 * outgrows the buffer goes out only after drain(), and the sink is not called again after a
 * failure.
 */
#include "base/BufferedOutput.h"

#include <cstring>

namespace brantel {

// A capacity of 0 becomes 1, since put() needs a free slot after draining.
BufferedOutput::BufferedOutput(ByteSink& sink, std::size_t capacity)
    : sink_(sink), capacity_(capacity ? capacity : 1), buffer_(new char[capacity_]) {}

BufferedOutput::BufferedOutput(int fd, std::size_t capacity)
    : descriptor_(std::in_place, fd), sink_(*descriptor_), capacity_(capacity ? capacity : 1),
      buffer_(new char[capacity_]) {}

BufferedOutput::~BufferedOutput() {
    flush();
}

void BufferedOutput::writeLong(std::string_view text) {
    drain();
    if (text.size() < capacity_) {
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
    } else {
        // Too large to be worth a copy.
        hand(text.data(), text.size());
    }
}

bool BufferedOutput::flush() {
    drain();
    return !failed();
}

void BufferedOutput::drain() {
    const std::size_t size = used_;
    used_ = 0;
    hand(buffer_.get(), size);
}

void BufferedOutput::makeRoom(std::size_t n) {
    drain();
    // The buffer is empty after the drain, so replacing it loses nothing.
    if (n <= capacity_) return;
    // A request larger than the buffer: still bounded by what the caller needs.
    buffer_.reset(new char[n]);
    capacity_ = n;
}

void BufferedOutput::writeThrough(std::span<const std::string_view> pieces) {
    drain();
    // Counted even after a failure, as in hand(), so bytesAccepted() includes dropped bytes.
    for (const std::string_view piece : pieces) accepted_ += piece.size();
    if (!failed_) failed_ = !sink_.writeGathered(pieces);
}

void BufferedOutput::hand(const char* data, std::size_t size) {
    accepted_ += size;
    if (size == 0 || failed_) return;
    failed_ = !sink_.write({data, size});
}

}  // namespace brantel
