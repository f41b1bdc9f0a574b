#pragma once

// Code run in a forked child, so that it may change its user, its limits or
// its signal handling, or be killed, without touching the test process.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace brantel::testing {

// The user a root test process drops to, so that permissions bind; any
// other user runs the child as itself.
inline constexpr uid_t kUnprivilegedUser = 65534;  // nobody

inline bool RunningAsRoot() { return ::geteuid() == 0; }

inline uid_t WriterUid() { return RunningAsRoot() ? kUnprivilegedUser : ::geteuid(); }
inline gid_t WriterGid() { return RunningAsRoot() ? kUnprivilegedUser : ::getegid(); }

// Drops root in a child; a no-op otherwise. False when dropping failed.
inline bool BecomeWriter() {
    if (!RunningAsRoot()) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedUser) == 0 && ::setuid(kUnprivilegedUser) == 0;
}

struct ChildEnd {
    int exitStatus = -1;  // -1 when killed
    int signal = 0;
};

inline ChildEnd WaitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ChildEnd end;
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Runs body() in a child and waits for it; its int result is the exit status.
template <typename Body>
ChildEnd RunInChild(Body&& body) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) ::_exit(std::forward<Body>(body)());
    return WaitForChild(pid);
}

}  // namespace brantel::testing
