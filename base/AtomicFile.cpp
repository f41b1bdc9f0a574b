#include "base/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Failure.h"
#include "base/Paths.h"

namespace brantel {
namespace {

// A reader that goes away must fail the write, not end the program.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
        sigset_t pending;
        wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld() {
        sigset_t pending;
        if (!wasPending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            ::sigtimedwait(&pipe_, nullptr, &now);  // the one our write raised
        }
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }

private:
    sigset_t pipe_{};
    sigset_t saved_{};
    bool wasPending_ = false;
};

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

FileReplacement::FileReplacement(const std::string& path, mode_t newFileMode,
                                 std::optional<std::uint64_t> expectedSize)
    : target_(FollowSymlinks(path)) {
    if (target_.empty()) return;
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0) {
        openExisting(target_, expectedSize);
    } else if (errno == ENOENT && openTemporary(target_) && ::fchmod(fd_.get(), defaultMode(newFileMode)) == 0) {
        status_ = ReplaceResult::Done;
    }
}

FileReplacement::~FileReplacement() { removeTemporary(); }

void FileReplacement::openExisting(const std::string& target, std::optional<std::uint64_t> expectedSize) {
    // Non-blocking: a pipe nobody reads fails the open (ENXIO) instead of hanging it.
    FileDescriptor existing(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (existing.get() < 0 || ::fstat(existing.get(), &info) != 0) return;
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        const int flags = ::fcntl(existing.get(), F_GETFL);
        if (flags < 0 || ::fcntl(existing.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return;
        fd_ = std::move(existing);
        way_ = Way::Stream;
        status_ = ReplaceResult::Done;
        return;
    }
    if (!S_ISREG(info.st_mode)) return;
    if (info.st_nlink == 1 && openTemporary(target)) {
        struct stat made {};
        const bool ownerKept = ::fstat(fd_.get(), &made) == 0 &&
                               ((made.st_uid == info.st_uid && made.st_gid == info.st_gid) ||
                                ::fchown(fd_.get(), info.st_uid, info.st_gid) == 0);
        if (ownerKept && ::fchmod(fd_.get(), info.st_mode & 07777) == 0) {
            status_ = ReplaceResult::Done;
            return;
        }
        removeTemporary();
    }
    // In place: reserve the space first, so that a full disk or a file-size
    // limit fails the save before the old content is touched.
    if (expectedSize && *expectedSize > 0 &&
        ::fallocate(existing.get(), 0, 0, static_cast<off_t>(*expectedSize)) != 0 &&
        (errno == ENOSPC || errno == EFBIG)) {
        status_ = ReplaceResult::WriteFailed;
        return;
    }
    fd_ = std::move(existing);
    way_ = Way::InPlace;
    status_ = ReplaceResult::Done;
}

bool FileReplacement::openTemporary(const std::string& target) {
    // A short name: the target's own may already be as long as a name can be.
    const std::string folder = FolderOf(target);
    std::string name = (folder == "/" ? "" : folder) + "/.brantel-XXXXXX";
    const TerminationSignalsBlocked blocked;
    FileDescriptor made(::mkostemp(name.data(), O_CLOEXEC));
    if (made.get() < 0) return false;
    armed_ = ArmRemovalOnSignal(name);
    fd_ = std::move(made);
    temporary_ = std::move(name);
    way_ = Way::Rename;
    return true;
}

void FileReplacement::removeTemporary() {
    if (temporary_.empty()) return;
    fd_ = FileDescriptor(-1);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    if (armed_) DisarmRemovalOnSignal();
    armed_ = false;
}

bool FileReplacement::write(std::string_view bytes) {
    if (status_ != ReplaceResult::Done) return false;
    bool written = false;
    if (way_ == Way::Stream) {
        const PipeSignalHeld held;
        written = writeAll(fd_.get(), bytes);
    } else {
        written = writeAll(fd_.get(), bytes);
    }
    if (!written) status_ = ReplaceResult::WriteFailed;
    written_ += bytes.size();
    return written;
}

ReplaceResult FileReplacement::commit() {
    if (status_ != ReplaceResult::Done || fd_.get() < 0) {
        removeTemporary();
        return status_;
    }
    bool done = true;
    if (way_ == Way::InPlace) done = ::ftruncate(fd_.get(), static_cast<off_t>(written_)) == 0;
    if (way_ != Way::Stream) done = done && ::fsync(fd_.get()) == 0;
    done = fd_.close() && done;
    if (!done) status_ = ReplaceResult::WriteFailed;
    if (way_ != Way::Rename || !done) {
        removeTemporary();
        return status_;
    }
    {
        const TerminationSignalsBlocked blocked;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            removeTemporary();
            return status_ = ReplaceResult::CannotCreate;
        }
        temporary_.clear();
        if (armed_) DisarmRemovalOnSignal();
        armed_ = false;
    }
    // Make the rename itself durable; the new file is complete either way.
    FileDescriptor folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return status_;
}

ReplaceResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode) {
    FileReplacement file(path, newFileMode, bytes.size());
    file.write(bytes);
    return file.commit();
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    switch (ReplaceFileAtomically(path, bytes, 0666)) {
        case ReplaceResult::Done:
            return;
        case ReplaceResult::CannotCreate:
            throw Failure("Cannot create file " + path);
        case ReplaceResult::WriteFailed:
            throw Failure("Stream write error");
    }
}

}  // namespace brantel
