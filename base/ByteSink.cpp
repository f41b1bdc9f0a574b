#include "base/ByteSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace brantel {

bool WriteAll(int fd, std::string_view bytes, int* error) noexcept {
    // Pieces below 1 GiB: larger writes are cut short by Linux anyway.
    constexpr std::size_t kLargestPiece = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size() < kLargestPiece ? bytes.size() : kLargestPiece);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (error) *error = written < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool DescriptorSink::write(std::string_view bytes) {
    if (error_ != 0) return false;
    return WriteAll(fd_, bytes, &error_);
}

StandardOutputSink::StandardOutputSink() noexcept : out_(STDOUT_FILENO) {
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISFIFO(info.st_mode)) {
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // best effort: the limit may be lower
    }
}

}  // namespace brantel
