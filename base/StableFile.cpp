#include "base/StableFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace brantel {
namespace {

// Read by the signal handler: plain values set before it is installed.
int gLeaseSignal = 0;
int gWakeWrite = -1;
// Set when a break came without naming its descriptor, or its name was lost.
std::atomic<bool> gCheckAll{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");

constexpr int kCheckAll = -1;

extern "C" void OnLeaseBreak(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    // When the system cannot queue our signal (the user's pending signals are
    // at their limit) it sends SIGIO instead, which names no descriptor.
    int fd = kCheckAll;
    if (signal == gLeaseSignal && info != nullptr && info->si_code == POLL_MSG) {
        fd = info->si_fd;
    } else {
        gCheckAll.store(true);
    }
    // A full pipe wakes the watcher anyway; it then checks every file.
    if (::write(gWakeWrite, &fd, sizeof fd) != static_cast<ssize_t>(sizeof fd)) gCheckAll.store(true);
    errno = savedErrno;
}

// False when another part of the program handles the signal: it would get
// our breaks, and we its signals.
bool InstallHandler(int signal) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0) return false;
    const bool unhandled = (previous.sa_flags & SA_SIGINFO) == 0 &&
                           (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN);
    if (!unhandled) return false;
    struct sigaction action {};
    action.sa_sigaction = OnLeaseBreak;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0;
}

bool ReadAt(int fd, unsigned char* out, std::uint64_t n, std::uint64_t offset) noexcept {
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::uint64_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Fresh anonymous memory reads as zeros and costs nothing until written, so
// only the file's data is read: a sparse file costs what it holds.
unsigned char* CopyOf(int fd, std::uint64_t size) noexcept {
    if (size > std::numeric_limits<std::size_t>::max()) return nullptr;
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    // A writer waits on the copy, whose time goes mostly to page faults: with
    // huge pages a gigabyte takes a tenth of the time. Holes stay untouched.
    ::madvise(memory, size, MADV_HUGEPAGE);
    auto* copy = static_cast<unsigned char*>(memory);
    std::uint64_t at = 0;
    while (at < size) {
        off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // a hole to the end
        if (data < 0) data = static_cast<off_t>(at);
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || static_cast<std::uint64_t>(hole) > size) hole = static_cast<off_t>(size);
        const auto from = static_cast<std::uint64_t>(data);
        const auto to = static_cast<std::uint64_t>(hole);
        if (to <= from || !ReadAt(fd, copy + from, to - from, from)) {
            ::munmap(memory, size);
            return nullptr;
        }
        at = to;
    }
    return copy;
}

class ReadLock {
public:
    explicit ReadLock(pthread_rwlock_t& lock) noexcept : lock_(lock), held_(::pthread_rwlock_rdlock(&lock) == 0) {}
    ~ReadLock() {
        if (held_) ::pthread_rwlock_unlock(&lock_);
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    bool held() const noexcept { return held_; }

private:
    pthread_rwlock_t& lock_;
    bool held_;
};

}  // namespace

// What the process has once: the signal, the pipe its handler writes to, the
// thread that answers, and the files that thread may be asked about. Never
// destroyed, so that nothing races the end of the process.
class LeaseBreaks {
public:
    // Null when the signal or the thread cannot be had, and in a forked child,
    // which has no watcher thread and shares the pipe with its parent.
    static LeaseBreaks* ForThisProcess() {
        static LeaseBreaks* const breaks = Start();
        return breaks != nullptr && breaks->pid_ == ::getpid() ? breaks : nullptr;
    }
    pid_t watcher() const noexcept { return watcher_; }

    std::mutex mutex;
    std::unordered_map<int, StableFile*> files;

private:
    static LeaseBreaks* Start() {
        // glibc keeps the first real-time signals for itself; this one is ours.
        const int signal = SIGRTMIN + 5;
        if (signal > SIGRTMAX) return nullptr;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return nullptr;
        // Only the handler's end may not block.
        if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return nullptr;
        }
        gWakeWrite = ends[1];
        gLeaseSignal = signal;
        if (!InstallHandler(signal)) {
            ::close(ends[0]);
            ::close(ends[1]);
            return nullptr;
        }
        // The system's fallback for a signal it cannot queue: by default it
        // ends the process, and ignored it leaves a break unanswered.
        InstallHandler(SIGIO);
        auto* breaks = new LeaseBreaks(ends[0]);
        try {
            std::promise<pid_t> started;
            std::future<pid_t> watcher = started.get_future();
            std::thread([breaks, &started] { breaks->watch(started); }).detach();
            breaks->watcher_ = watcher.get();
        } catch (...) {
            return nullptr;  // the handler stays, harmless with no lease taken
        }
        return breaks;
    }

    explicit LeaseBreaks(int wakeRead) : wakeRead_(wakeRead), pid_(::getpid()) {}

    void watch(std::promise<pid_t>& started) {
        sigset_t ours;
        sigemptyset(&ours);
        sigaddset(&ours, gLeaseSignal);
        sigaddset(&ours, SIGIO);
        ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
        started.set_value(::gettid());
        for (;;) {
            // Waiting in poll, not read: ThreadSanitizer runs a handler only
            // in calls it knows to block, and would hold every break back.
            struct pollfd wake {wakeRead_, POLLIN, 0};
            if (::poll(&wake, 1, -1) < 0 && errno != EINTR) return;
            int fd = kCheckAll;
            const ssize_t got = ::read(wakeRead_, &fd, sizeof fd);
            if (got < 0 && errno == EINTR) continue;
            if (got != static_cast<ssize_t>(sizeof fd)) return;  // writes of a whole int are never split
            // One file at a time: a writer may wait for copies asked for before its own.
            const std::lock_guard lock(mutex);
            if (gCheckAll.exchange(false)) {
                for (const auto& [unused, file] : files) file->copyIfBreaking();
            } else if (const auto found = files.find(fd); found != files.end()) {
                found->second->copyIfBreaking();
            }
        }
    }

    int wakeRead_;
    pid_t pid_;
    pid_t watcher_ = 0;
};

StableFile::StableFile(FileDescriptor file) noexcept : file_(std::move(file)) {
    pthread_rwlockattr_t kind;
    ::pthread_rwlockattr_init(&kind);
    ::pthread_rwlockattr_setkind_np(&kind, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    ::pthread_rwlock_init(&gate_, &kind);
    ::pthread_rwlockattr_destroy(&kind);
}

std::shared_ptr<StableFile> StableFile::Lease(int fd) {
    struct stat given {};
    if (::fstat(fd, &given) != 0 || !S_ISREG(given.st_mode)) return nullptr;
    LeaseBreaks* const breaks = LeaseBreaks::ForThisProcess();
    if (breaks == nullptr) return nullptr;
    // Through /proc, not the path: the path may name another file by now.
    // Not blocking: someone else's write lease would hold our open back.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    FileDescriptor file(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat reopened {};
    if (file.get() < 0 || ::fstat(file.get(), &reopened) != 0 || reopened.st_dev != given.st_dev ||
        reopened.st_ino != given.st_ino) {
        return nullptr;
    }
    const int leased = file.get();
    std::shared_ptr<StableFile> stable(new StableFile(std::move(file)));
    {
        // Registered first, and the watcher kept out until the size is known:
        // a break may come the moment the lease is taken.
        const std::lock_guard lock(breaks->mutex);
        breaks->files.emplace(leased, stable.get());
        struct stat info {};
        // The break's signal goes to the watcher alone, which waits for it:
        // no other thread has a system call cut short, and one that blocks
        // signals, or sits where a tool defers them, cannot hold a break up.
        // Both are set first, so that the lease keeps them and the signal
        // names this descriptor.
        const f_owner_ex watcher{F_OWNER_TID, breaks->watcher()};
        if (::fcntl(leased, F_SETOWN_EX, &watcher) == 0 && ::fcntl(leased, F_SETSIG, gLeaseSignal) == 0 &&
            ::fcntl(leased, F_SETLEASE, F_RDLCK) == 0 && ::fstat(leased, &info) == 0) {
            stable->size_ = static_cast<std::uint64_t>(info.st_size);
            return stable;
        }
        breaks->files.erase(leased);
        stable->state_.store(State::Failed);
    }
    return nullptr;
}

StableFile::~StableFile() {
    // A forked child shares the lease with its parent, and must leave it be.
    if (LeaseBreaks* const breaks = LeaseBreaks::ForThisProcess()) {
        {
            const std::lock_guard lock(breaks->mutex);
            breaks->files.erase(file_.get());
        }
        // Closing would end the lease too, unless a forked child still shares the descriptor.
        if (state_.load() == State::Leased) ::fcntl(file_.get(), F_SETLEASE, F_UNLCK);
    }
    if (copy_ != nullptr) ::munmap(copy_, size_);
    ::pthread_rwlock_destroy(&gate_);
}

void StableFile::copyIfBreaking() noexcept {
    if (state_.load() != State::Leased) return;
    // The signal may be old news: the number of a descriptor since closed and
    // now another file's, which is not being broken.
    if (::fcntl(file_.get(), F_GETLEASE) == F_RDLCK) return;
    // Reads in flight finish before, and none start until the state is final.
    if (::pthread_rwlock_wrlock(&gate_) != 0) return;
    unsigned char* const copy = CopyOf(file_.get(), size_);
    if (copy == nullptr && size_ > 0) {  // an empty file needs no memory
        state_.store(State::Failed, std::memory_order_release);
        // Let the writer go at once rather than after the whole break time.
        ::fcntl(file_.get(), F_SETLEASE, F_UNLCK);
    } else if (::fcntl(file_.get(), F_SETLEASE, F_UNLCK) == 0) {
        // Ending the lease before publishing is unseen by readers, who wait
        // at the gate, and tells us it was still ours: the copy is the old bytes.
        copy_ = copy;
        state_.store(State::Copied, std::memory_order_release);
    } else {
        // The system took the lease back during the copy: a writer may be in it.
        if (copy != nullptr) ::munmap(copy, size_);
        state_.store(State::Failed, std::memory_order_release);
    }
    ::pthread_rwlock_unlock(&gate_);
}

bool StableFile::copied() const noexcept {
    State state = state_.load(std::memory_order_acquire);
    if (state == State::Leased) {
        // A writer just let in may find the watcher still at the gate, the lease
        // ended but the copy not yet published.
        const ReadLock shared(gate_);
        state = state_.load(std::memory_order_acquire);
    }
    return state == State::Copied;
}

bool StableFile::read(std::uint64_t offset, std::span<unsigned char> out) const noexcept {
    if (offset > size_ || out.size() > size_ - offset) return false;
    if (out.empty()) return true;
    State state = state_.load(std::memory_order_acquire);
    if (state == State::Leased) {
        const ReadLock shared(gate_);
        if (!shared.held()) return false;
        state = state_.load(std::memory_order_acquire);
        if (state == State::Leased) return ReadAt(file_.get(), out.data(), out.size(), offset);
    }
    if (state == State::Failed) return false;
    std::memcpy(out.data(), copy_ + offset, out.size());
    return true;
}

}  // namespace brantel
