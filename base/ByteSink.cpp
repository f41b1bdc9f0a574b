#include "base/ByteSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

bool WriteAllGathered(int fd, std::span<const std::string_view> pieces, int* error) noexcept {
    // One piece, most often: the plain call costs the system less.
    if (pieces.size() == 1) return WriteAll(fd, pieces.front(), error);
    // Well below the system's limit of 1024, and enough for megabytes of blocks.
    constexpr std::size_t kPiecesPerCall = 64;
    std::array<iovec, kPiecesPerCall> vector{};
    std::string_view first;  // what is left of pieces.front() after a short write
    if (!pieces.empty()) first = pieces.front();
    while (!pieces.empty()) {
        if (first.empty()) {  // an empty piece, or one fully written
            pieces = pieces.subspan(1);
            if (!pieces.empty()) first = pieces.front();
            continue;
        }
        const std::size_t count = std::min(pieces.size(), kPiecesPerCall);
        vector[0] = {const_cast<char*>(first.data()), first.size()};
        for (std::size_t i = 1; i < count; ++i) vector[i] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
        ssize_t written = ::writev(fd, vector.data(), static_cast<int>(count));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (error) *error = written < 0 ? errno : EIO;
            return false;
        }
        // Past the pieces now written whole, into the one written in part.
        auto left = static_cast<std::size_t>(written);
        while (left >= first.size() && !pieces.empty()) {
            left -= first.size();
            pieces = pieces.subspan(1);
            first = pieces.empty() ? std::string_view{} : pieces.front();
        }
        first.remove_prefix(left);
    }
    return true;
}

bool DescriptorSink::write(std::string_view bytes) {
    if (error_ != 0) return false;
    return WriteAll(fd_, bytes, &error_);
}

bool DescriptorSink::writeGathered(std::span<const std::string_view> pieces) {
    if (error_ != 0) return false;
    return WriteAllGathered(fd_, pieces, &error_);
}

StandardOutputSink::StandardOutputSink() noexcept : out_(STDOUT_FILENO) {
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISFIFO(info.st_mode)) {
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // best effort: the limit may be lower
    }
}

}  // namespace brantel
