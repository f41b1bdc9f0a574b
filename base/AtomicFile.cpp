#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Failure.h"
#include "FileDescriptor.h"
#include "Paths.h"

namespace brantel {
namespace {


bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t chunk = bytes.size() < (std::size_t{1} << 30) ? bytes.size() : (std::size_t{1} << 30);
        const ssize_t written = ::write(fd, bytes.data(), chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

mode_t defaultMode(mode_t requested) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return requested & ~mask;
}

}  // namespace

std::string FollowSymlinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? path : std::string();
        if (!S_ISLNK(info.st_mode)) return path;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return {};  // a loop
}

ReplaceResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode) {
    const std::string target = FollowSymlinks(path);
    if (target.empty()) return ReplaceResult::CannotCreate;
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return ReplaceResult::CannotCreate;

    std::string temporary = target + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return ReplaceResult::CannotCreate;

    bool written = writeAll(fd.get(), bytes);
    if (existed) {
        // Best effort: only root may give a file away; the mode is what matters.
        [[maybe_unused]] const int ownerKept = ::fchown(fd.get(), old.st_uid, old.st_gid);
    }
    written = written && ::fchmod(fd.get(), existed ? (old.st_mode & 07777) : defaultMode(newFileMode)) == 0;
    written = written && ::fsync(fd.get()) == 0;
    written = fd.close() && written;
    if (!written) {
        ::unlink(temporary.c_str());
        return ReplaceResult::WriteFailed;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ReplaceResult::CannotCreate;
    }
    // Make the rename itself durable; the new file is complete either way.
    FileDescriptor folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return ReplaceResult::Done;
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    const std::string cannotCreate = "Cannot create file " + path;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) throw Failure(cannotCreate);
        FileDescriptor out(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (out.get() < 0) throw Failure(cannotCreate);
        if (!writeAll(out.get(), bytes) || !out.close()) throw Failure("Stream write error");
        return;
    }
    switch (ReplaceFileAtomically(path, bytes, 0666)) {
        case ReplaceResult::Done:
            return;
        case ReplaceResult::CannotCreate:
            throw Failure(cannotCreate);
        case ReplaceResult::WriteFailed:
            throw Failure("Stream write error");
    }
}

}  // namespace brantel
