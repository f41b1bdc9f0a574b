/*
 * Settles, while a FileReplacement is being constructed, how new bytes will reach the target, and
 * records it in way_: a temporary renamed over it, a spare copied back into it, or a direct
 * stream. write() sends bytes to fd_, which is the temporary, the spare or the device itself, and
 * commit() finishes according to way_. status_ starts as CannotCreate, becomes Done only once an
 * opening path has fully succeeded, and gates both calls. The free functions at the end run the
 * whole sequence of construct, write and commit.
 */
#include "base/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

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
        // Asked after the block is in place: a SIGPIPE already pending now came from elsewhere,
        // and the destructor must leave it pending.
        wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld() {
        sigset_t pending;
        if (!wasPending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            // A zero timeout only polls. The signal has to be taken before the old mask returns,
            // or it would be delivered at that moment.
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

// umask() can only be read by setting it, so it is put back at once. fchmod() ignores the mask,
// hence it is applied here: 0666 under a mask of 022 gives 0644.
mode_t defaultMode(mode_t requested) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return requested & ~mask;
}

}  // namespace

// Resolves one link per turn. A missing path is returned as it stands, because it may name a file
// yet to be created; any other lstat error gives an empty string.
std::string FollowSymlinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? path : std::string();
        if (!S_ISLNK(info.st_mode)) return path;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        // readlink does not report truncation, so a result that fills the whole buffer may have
        // been cut and is refused.
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(length));
        // A relative link counts from the folder holding it: /a/b pointing to c/d becomes /a/c/d.
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return {};  // a loop
}

FileReplacement::FileReplacement(const std::string& path, mode_t newFileMode) : target_(FollowSymlinks(path)) {
    if (target_.empty()) return;
    struct stat info {};
    // mkostemp creates files with mode 0600, so a new file counts as Done only after fchmod has
    // given it the requested mode. If that fails, the destructor or commit() removes the
    // temporary.
    if (::stat(target_.c_str(), &info) == 0) {
        openExisting(target_);
    } else if (errno == ENOENT && openTemporary(target_) && ::fchmod(fd_.get(), defaultMode(newFileMode)) == 0) {
        status_ = ReplaceResult::Done;
    }
}

FileReplacement::~FileReplacement() { removeTemporary(); }

// The target is opened for writing even if a rename will replace it. A rename needs rights on the
// folder only, so this open is what refuses a file the user may not write.
void FileReplacement::openExisting(const std::string& target) {
    // Non-blocking: a pipe nobody reads fails the open (ENXIO) instead of hanging it.
    FileDescriptor existing(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (existing.get() < 0 || ::fstat(existing.get(), &info) != 0) return;
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        // Non-blocking mode served the open alone. Left on, a slow reader would make WriteAll fail
        // with EAGAIN instead of waiting.
        const int flags = ::fcntl(existing.get(), F_GETFL);
        if (flags < 0 || ::fcntl(existing.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return;
        fd_ = std::move(existing);
        way_ = Way::Stream;
        status_ = ReplaceResult::Done;
        return;
    }
    if (!S_ISREG(info.st_mode)) return;
    // With a second hard link, a rename would leave the other name showing the old content.
    if (info.st_nlink == 1 && openTemporary(target)) {
        struct stat made {};
        // Owner before mode: changing the owner can clear the set-user-ID and set-group-ID bits,
        // which 07777 then restores.
        const bool ownerKept = ::fstat(fd_.get(), &made) == 0 &&
                               ((made.st_uid == info.st_uid && made.st_gid == info.st_gid) ||
                                ::fchown(fd_.get(), info.st_uid, info.st_gid) == 0);
        if (ownerKept && ::fchmod(fd_.get(), info.st_mode & 07777) == 0) {
            status_ = ReplaceResult::Done;
            return;
        }
        removeTemporary();
    }
    // In place: the new content waits in a spare file until it is whole.
    if (!openSpare(target)) return;
    inPlace_ = std::move(existing);
    way_ = Way::InPlace;
    status_ = ReplaceResult::Done;
}

// A file without a name, so that nothing is left behind whatever ends us.
bool FileReplacement::openSpare(const std::string& target) {
    // A TMPDIR that is unset or relative leaves the middle entry empty, and the loop skips it.
    std::string folders[] = {FolderOf(target), "", "/tmp"};
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') folders[1] = tmp;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        FileDescriptor spare(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (spare.get() < 0) continue;
        fd_ = std::move(spare);
        return true;
    }
    // A file system without nameless files: a named one, unlinked at once.
    std::string name = "/tmp/.brantel-XXXXXX";
    // Keeps a termination signal from ending the process between creating the name and unlinking
    // it.
    const TerminationSignalsBlocked blocked;
    FileDescriptor made(::mkostemp(name.data(), O_CLOEXEC));
    if (made.get() < 0) return false;
    ::unlink(name.c_str());
    fd_ = std::move(made);
    return true;
}

// The spare's bytes over the target's, which is not touched unless its
// blocks could be reserved and the size limit allows the new length.
bool FileReplacement::copyIn() {
    const auto size = static_cast<off_t>(written_);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && written_ > limit.rlim_cur) {
        return false;
    }
    // Beyond the old end, unseen by readers; a file system that cannot
    // reserve (EOPNOTSUPP) is written without.
    if (size > 0 && ::fallocate(inPlace_.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) {
        return false;
    }
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
    const TerminationSignalsBlocked blocked;  // a signal waits for the copy to end
    // WriteAll writes at the descriptor's own offset, so that must be at the start. pread takes an
    // explicit one, as the spare's offset stands at its end after the writes.
    if (::lseek(inPlace_.get(), 0, SEEK_SET) != 0) return false;
    for (off_t at = 0; at < size;) {
        const ssize_t got = ::pread(fd_.get(), piece.get(), kPiece, at);
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes here means the spare is shorter than written_; that is a failure, not an end.
        if (got <= 0 || !WriteAll(inPlace_.get(), {piece.get(), static_cast<std::size_t>(got)})) return false;
        at += got;
    }
    // Drops the old tail last: 4 new bytes over 10 old ones leave a file of 4.
    return ::ftruncate(inPlace_.get(), size) == 0 && ::fsync(inPlace_.get()) == 0;
}

// Creates the temporary beside the target because rename cannot cross file systems.
bool FileReplacement::openTemporary(const std::string& target) {
    // A short name: the target's own may already be as long as a name can be.
    const std::string folder = FolderOf(target);
    std::string name = (folder == "/" ? "" : folder) + "/.brantel-XXXXXX";
    // Held until the name is armed for removal; a signal just after mkostemp would otherwise leave
    // the file behind.
    const TerminationSignalsBlocked blocked;
    FileDescriptor made(::mkostemp(name.data(), O_CLOEXEC));
    if (made.get() < 0) return false;
    armedSlot_ = ArmRemovalOnSignal(name);
    fd_ = std::move(made);
    temporary_ = std::move(name);
    way_ = Way::Rename;
    return true;
}

// Does nothing without a temporary, so it may be called repeatedly and after a successful rename.
// The unlink precedes the disarming, so the file is never left both present and unregistered.
void FileReplacement::removeTemporary() {
    if (temporary_.empty()) return;
    fd_ = FileDescriptor(-1);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    DisarmRemovalOnSignal(armedSlot_);
    armedSlot_ = -1;
}

bool FileReplacement::write(std::string_view bytes) {
    if (status_ != ReplaceResult::Done) return false;
    bool written = false;
    if (way_ == Way::Stream) {
        const PipeSignalHeld held;
        written = WriteAll(fd_.get(), bytes);
    } else {
        written = WriteAll(fd_.get(), bytes);
    }
    if (!written) status_ = ReplaceResult::WriteFailed;
    // Grows after a failed write too, without effect: status_ then keeps commit() from reaching
    // copyIn(), which is where the count is used.
    written_ += bytes.size();
    return written;
}

ReplaceResult FileReplacement::commit() {
    if (status_ != ReplaceResult::Done || fd_.get() < 0) {
        removeTemporary();
        return status_;
    }
    bool done = true;
    if (way_ == Way::InPlace) done = copyIn() && inPlace_.close();
    // Synced before the rename, or a crash could leave the target's name on a file whose bytes
    // never reached the disk.
    if (way_ == Way::Rename) done = ::fsync(fd_.get()) == 0;
    // close() stands first so that it runs even when an earlier step failed.
    done = fd_.close() && done;
    if (!done) status_ = ReplaceResult::WriteFailed;
    if (way_ != Way::Rename || !done) {
        removeTemporary();
        return status_;
    }
    {
        // Covers both the rename and the disarming, so no termination signal acts on a name that
        // has already moved.
        const TerminationSignalsBlocked blocked;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            removeTemporary();
            return status_ = ReplaceResult::CannotCreate;
        }
        temporary_.clear();
        DisarmRemovalOnSignal(armedSlot_);
        armedSlot_ = -1;
    }
    // Make the rename itself durable; the new file is complete either way.
    FileDescriptor folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return status_;
}

ReplaceResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode) {
    FileReplacement file(path, newFileMode);
    // The result can be ignored: a failed write stays in status_, which commit() returns.
    file.write(bytes);
    return file.commit();
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    WriteFileReplacing(path, [bytes](ByteSink& sink) { sink.write(bytes); });
}

// The callback is skipped if the target could not be opened, yet commit() still runs and its
// result picks the exception. If the callback itself throws, the destructor removes the temporary
// and the target keeps its old content.
void WriteFileReplacing(const std::string& path, const std::function<void(ByteSink&)>& write) {
    FileReplacement file(path, 0666);
    if (file.status() == ReplaceResult::Done) write(file);
    switch (file.commit()) {
        case ReplaceResult::Done:
            return;
        case ReplaceResult::CannotCreate:
            throw Failure("Cannot create file " + path);
        case ReplaceResult::WriteFailed:
            throw Failure("Stream write error");
    }
}

}  // namespace brantel
