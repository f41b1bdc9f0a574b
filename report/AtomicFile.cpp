/*
 * Replaces a regular file by writing a temporary beside it, syncing it and renaming it over the
 * target. Links are resolved first, so the folder, the mode and the rename all refer to the real
 * file. A failed write, close or rename unlinks the temporary before throwing.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Failure.h"

namespace brantel {
namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership: the destructor sees -1 and closes nothing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked, so the loop advances by what it took; requests
        // are capped at 1 GiB each.
        const std::size_t chunk = left < (std::size_t{1} << 30) ? left : (std::size_t{1} << 30);
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file a symbolic link finally names, so that saving through a link keeps it.
std::string resolveTarget(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        ::realpath(path.c_str(), resolved)) {
        return resolved;
    }
    return path;
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    const std::string cannotCreate = "Cannot create file " + path;
    const std::string target = resolveTarget(path);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw Failure(cannotCreate);
    if (exists && !S_ISREG(existing.st_mode)) {
        // Renaming over a device or pipe would put a regular file in its place, so it is opened
        // and written directly.
        FileHandle out(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (out.get() < 0) throw Failure(cannotCreate);
        if (!writeAll(out.get(), bytes)) throw Failure("Stream write error");
        return;
    }

    std::string pattern = folderOf(target) + "/.brantel-save-XXXXXX";
    // mkostemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileHandle out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.get() < 0) throw Failure(cannotCreate);
    const std::string temporary(name.data());

    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, hence the second call. A mask of 022 gives mode
        // 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // mkostemp makes the file private; give it the mode the user would expect.
    ::fchmod(out.get(), mode);
    const bool written = writeAll(out.get(), bytes) && ::fsync(out.get()) == 0;
    // Closed by hand because close() can report a late write error; release() keeps the destructor
    // from closing the descriptor again.
    const bool closed = ::close(out.release()) == 0;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        throw Failure("Stream write error");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw Failure(cannotCreate);
    }
}

}  // namespace brantel
