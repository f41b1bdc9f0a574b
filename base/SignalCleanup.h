#pragma once

#include <signal.h>

#include <string>

namespace brantel {

// While a file is being written under a temporary name, SIGINT, SIGTERM and
// SIGHUP first remove that file and then take their previous course (by
// default ending the process, which a shell reports as 128 + the signal).
// Signals the process ignores stay ignored. A few files at once (a model and
// its material file): arming returns a slot to disarm, or -1 when all are
// taken. Both calls block those signals while they work.
inline constexpr int kRemovalSlots = 4;
int ArmRemovalOnSignal(const std::string& path);
void DisarmRemovalOnSignal(int slot);

// Blocks SIGINT, SIGTERM and SIGHUP for its lifetime, so that a file created
// and armed in between is never left behind.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked();
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;
    ~TerminationSignalsBlocked();

private:
    sigset_t saved_{};
};

// While alive, a write beyond the file-size limit fails with EFBIG instead of
// SIGXFSZ ending the process (unless the process handles SIGXFSZ itself).
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
    ~FileSizeSignalIgnored();

private:
    bool changed_ = false;
};

}  // namespace brantel
