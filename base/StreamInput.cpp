/*
 * Reads a descriptor to its end in blocking mode, appending to what the vector already holds and
 * keeping the bytes received before an error.
 */
#include "base/StreamInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace brantel {

bool ReadToEnd(int fd, std::vector<unsigned char>& bytes) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) return false;
    std::size_t filled = bytes.size();
    for (;;) {
        // Leaves at least 65536 bytes free for each read; doubling, as from 65536 to 131072, keeps
        // repeated copying low.
        if (bytes.size() - filled < 65536) bytes.resize(filled + (filled < 65536 ? 65536 : filled));
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            bytes.resize(filled);
            return false;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return true;
}

}  // namespace brantel
