/*
 * Reads a descriptor or an in-memory string through one buffer of kBufferSize bytes. Bytes between
 * at_ and fill_ wait to be consumed; when they run short, refill() moves them to the front and
 * adds more behind them. A negative fd_ marks in-memory input, which refill() takes from memory_
 * instead of the descriptor. Views handed out point into the buffer, so the next refill
 * invalidates them.
 */
#include "make/ByteInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Failure.h"

namespace brantel {

ByteInput::ByteInput(const std::string& path)
    : path_(path == "-" ? "/dev/stdin" : path), buffer_(new char[kBufferSize]) {
    if (path == "-") {
        // A duplicate, so that closing fd_ leaves the process's own standard input open.
        fd_ = FileDescriptor(::dup(STDIN_FILENO));
    } else {
        fd_ = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    struct stat info {};
    // open() accepts a directory for reading, so it is refused here.
    if (fd_.get() < 0 || ::fstat(fd_.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        throw Failure("Cannot open file " + path_);
    }
    regular_ = S_ISREG(info.st_mode);
}

ByteInput::ByteInput(std::string_view bytes) : buffer_(new char[kBufferSize]), memory_(bytes) {}

ByteInput::~ByteInput() = default;

bool ByteInput::refill() {
    // Keeps the bytes not yet consumed at the front.
    const std::size_t kept = fill_ - at_;
    std::memmove(buffer_.get(), buffer_.get() + at_, kept);
    // start_ grows by what at_ loses, so offset() does not change across a refill.
    start_ += at_;
    at_ = 0;
    fill_ = kept;
    if (fd_.get() < 0) {
        const std::size_t n = std::min(kBufferSize - fill_, memory_.size());
        std::memcpy(buffer_.get() + fill_, memory_.data(), n);
        memory_.remove_prefix(n);
        fill_ += n;
        return n > 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer_.get() + fill_, kBufferSize - fill_);
        if (n >= 0) {
            fill_ += static_cast<std::size_t>(n);
            return n > 0;
        }
        if (errno == EAGAIN) {
            // A descriptor left non-blocking by whoever handed it over: wait.
            pollfd wait{fd_.get(), POLLIN, 0};
            ::poll(&wait, 1, -1);
            continue;
        }
        if (errno != EINTR) throw Failure("Cannot read file " + path_);
    }
}

std::string_view ByteInput::look(std::size_t n) {
    n = std::min(n, kBufferSize);
    while (fill_ - at_ < n && refill()) {
    }
    return {buffer_.get() + at_, std::min(n, fill_ - at_)};
}

void ByteInput::readRest(std::string& bytes) {
    for (;;) {
        bytes.append(buffer_.get() + at_, fill_ - at_);
        at_ = fill_;
        if (!refill()) return;
    }
}

}  // namespace brantel
