/*
 * Copies run under a jump buffer that copy() publishes in a thread-local pointer. A SIGBUS raised
 * by the copy is handled on the same thread, so OnBusError finds that buffer and jumps back into
 * copy(), which reports failure. The handler serves the whole process and is installed once, with
 * the first successful mapping.
 */
#include "base/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

#include "base/FileDescriptor.h"

namespace brantel {
namespace {

// The copy this thread is making, for the fault handler to return to.
thread_local sigjmp_buf* tCopying = nullptr;
struct sigaction gPreviousBusError {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* copying = tCopying) siglongjmp(*copying, 1);
    // Not a copy of ours: whatever handled it before, or the default end.
    if ((gPreviousBusError.sa_flags & SA_SIGINFO) != 0 && gPreviousBusError.sa_sigaction != nullptr) {
        gPreviousBusError.sa_sigaction(signal, info, context);
        return;
    }
    // A former SIG_IGN also gets the default action, since returning after a real fault would only
    // repeat the access.
    if (gPreviousBusError.sa_handler != SIG_DFL && gPreviousBusError.sa_handler != SIG_IGN &&
        gPreviousBusError.sa_handler != nullptr) {
        gPreviousBusError.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void CatchBusErrors() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPreviousBusError);
    });
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
    // Without O_NONBLOCK, opening a pipe nobody writes to would wait. The descriptor may close on
    // return, as the mapping outlives it.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.get(), 0);
    if (mapped == MAP_FAILED) return;
    data_ = static_cast<const unsigned char*>(mapped);
    size_ = size;
    CatchBusErrors();
}

bool MappedFile::copy(std::uint64_t offset, std::size_t n, unsigned char* out) const noexcept {
    // Checking the offset first keeps the subtraction from wrapping: with size 10 and offset 8, n
    // may be 2 but not 3.
    if (offset > size_ || n > size_ - offset) return false;
    sigjmp_buf copying;
    // Gives 0 when set and 1 after a fault, with the signal mask restored; `out` may then be
    // partly written.
    if (sigsetjmp(copying, 1) != 0) {
        tCopying = nullptr;
        return false;
    }
    tCopying = &copying;
    // The copy stays between the two stores: the handler reads them.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, data_ + offset, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopying = nullptr;
    return true;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
}

}  // namespace brantel
