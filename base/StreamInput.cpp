#include "base/StreamInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ByteSink.h"
#include "base/Failure.h"

namespace brantel {

bool ReadToEnd(int fd, std::vector<unsigned char>& bytes) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) return false;
    std::size_t filled = bytes.size();
    for (;;) {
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

namespace {

FileDescriptor NamelessSpool() {
    std::string folders[] = {"", "/tmp"};
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') folders[0] = tmp;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        FileDescriptor spool(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (spool.get() >= 0) return spool;
    }
    std::string name = (folders[0].empty() ? std::string("/tmp") : folders[0]) + "/.brantel-XXXXXX";
    FileDescriptor made(::mkostemp(name.data(), O_CLOEXEC));
    if (made.get() >= 0) ::unlink(name.c_str());
    return made;
}

}  // namespace

ReopenableInput::ReopenableInput(const std::string& path) : path_(path) {
    // Non-blocking, as the reader opens it: a named pipe must not hang the open.
    FileDescriptor input(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (input.get() < 0 || ::fstat(input.get(), &info) != 0) return;  // the reader says why
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) return;
    const int flags = ::fcntl(input.get(), F_GETFL);
    if (flags < 0 || ::fcntl(input.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw Failure("Stream read error");
    FileDescriptor spool = NamelessSpool();
    if (spool.get() < 0) throw Failure(std::string("Cannot keep a copy of ") + path + ": " + std::strerror(errno));
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
    for (;;) {
        const ssize_t got = ::read(input.get(), piece.get(), kPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Failure("Stream read error");
        if (got == 0) break;
        int error = 0;
        if (!WriteAll(spool.get(), {piece.get(), static_cast<std::size_t>(got)}, &error)) {
            throw Failure(std::string("Cannot keep a copy of ") + path + ": " + std::strerror(error));
        }
    }
    path_ = "/proc/self/fd/" + std::to_string(spool.get());
    spool_ = std::move(spool);
}

}  // namespace brantel
