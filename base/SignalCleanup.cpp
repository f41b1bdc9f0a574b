/*
 * Removes one registered file when SIGINT, SIGTERM or SIGHUP arrives, then lets that signal act as
 * it did before. Arming stores the path and the earlier actions in static storage, which the
 * handler reads; disarming puts those actions back. Both run with the three signals blocked, so
 * the handler cannot interrupt the calling thread halfway through an update. A separate guard
 * turns the default SIGXFSZ action into ignoring while it lives.
 */
#include "base/SignalCleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace brantel {
namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = std::size(kTerminationSignals);

// Read by the handler: plain storage, nothing that allocates.
char armedPath[PATH_MAX];
volatile sig_atomic_t armed = 0;
bool active = false;  // between arming and disarming; the handler clears `armed` only
struct sigaction previous[kSignalCount];
bool replaced[kSignalCount];

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kTerminationSignals) sigaddset(&set, signal);
    return set;
}

extern "C" void removeThenResignal(int signal) {
    // The calls below may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    if (armed) ::unlink(armedPath);
    armed = 0;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kTerminationSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
    }
    // Blocked inside the handler, so it is delivered again, with the previous
    // action, as soon as the handler returns.
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

TerminationSignalsBlocked::TerminationSignalsBlocked() {
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

// Restoring the whole saved mask, rather than unblocking three signals, lets guards nest: an inner
// one leaves them blocked for the outer.
TerminationSignalsBlocked::~TerminationSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

bool ArmRemovalOnSignal(const std::string& path) {
    const TerminationSignalsBlocked blocked;
    // The terminating null needs room too: with a PATH_MAX of 4096, a path of 4095 bytes fits and
    // one of 4096 is refused.
    if (active || path.size() >= sizeof armedPath) return false;
    std::memcpy(armedPath, path.c_str(), path.size() + 1);
    active = true;
    armed = 1;
    struct sigaction action {};
    action.sa_handler = removeThenResignal;
    action.sa_mask = terminationSet();
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kTerminationSignals[i], nullptr, &previous[i]);
        // A signal the user chose to ignore (nohup) must not end us now.
        replaced[i] = previous[i].sa_handler != SIG_IGN;
        if (replaced[i]) ::sigaction(kTerminationSignals[i], &action, nullptr);
    }
    return true;
}

void DisarmRemovalOnSignal() {
    const TerminationSignalsBlocked blocked;
    if (!active) return;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (replaced[i]) ::sigaction(kTerminationSignals[i], &previous[i], nullptr);
        replaced[i] = false;
    }
    armed = 0;
    active = false;
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    struct sigaction current {};
    // Only the default action is replaced, so the destructor can put back SIG_DFL without having
    // saved anything.
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        changed_ = ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
    }
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
    if (!changed_) return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGXFSZ, &standard, nullptr);
}

}  // namespace brantel
