#include "base/BufferedOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brantel {

BufferedOutput::BufferedOutput(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity ? capacity : 1), buffer_(new char[capacity_]) {}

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
        writeAll(text.data(), text.size());
    }
}

bool BufferedOutput::flush() {
    drain();
    return !failed();
}

void BufferedOutput::drain() {
    const std::size_t size = used_;
    used_ = 0;
    writeAll(buffer_.get(), size);
}

void BufferedOutput::makeRoom(std::size_t n) {
    drain();
    if (n <= capacity_) return;
    // A request larger than the buffer: still bounded by what the caller needs.
    buffer_.reset(new char[n]);
    capacity_ = n;
}

void BufferedOutput::writeAll(const char* data, std::size_t size) {
    accepted_ += size;
    while (size > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno != EINTR) error_ = errno;
            continue;
        }
        if (n == 0) {
            error_ = EIO;
            continue;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace brantel
