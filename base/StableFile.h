#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "base/FileDescriptor.h"

namespace brantel {

class LeaseBreaks;

// A regular file's bytes as they were when leased, readable from any thread
// for as long as the object lives, whatever another program does to the file
// afterwards. A read lease makes the system hold back anyone who opens the
// file for writing or truncates it, and tell us first: we then copy the whole
// file into memory and let the writer go on. Until then reads go to the file
// and cost no memory. Renaming over the path or unlinking it changes nothing,
// as our descriptor keeps the inode. The system holds a writer back for
// /proc/sys/fs/lease-break-time seconds at most; a copy not made by then is
// not trusted, and reads fail.
class StableFile {
public:
    // Reopens the file that `fd` refers to, read-only, and leases it. Null when
    // it is not a regular file, when the lease is refused (someone has the file
    // open for writing, its file system has no leases, it is another user's),
    // or when the signal or the thread that answer lease breaks cannot be had.
    static std::shared_ptr<StableFile> Lease(int fd);
    ~StableFile();
    StableFile(const StableFile&) = delete;
    StableFile& operator=(const StableFile&) = delete;

    std::uint64_t size() const noexcept { return size_; }
    // Fills `out` with the bytes at `offset`. False when they cannot all be
    // had: past the size, a read error, or the file was about to change and
    // its bytes could not be copied.
    bool read(std::uint64_t offset, std::span<unsigned char> out) const noexcept;
    // True once the bytes come from the copy in memory (a writer came).
    bool copied() const noexcept;

private:
    friend class LeaseBreaks;
    enum class State { Leased, Copied, Failed };

    explicit StableFile(FileDescriptor file) noexcept;
    // Called by the watcher thread, registry locked, when a break may be on.
    void copyIfBreaking() noexcept;

    FileDescriptor file_;
    std::uint64_t size_ = 0;
    std::atomic<State> state_{State::Leased};
    unsigned char* copy_ = nullptr;  // set once, before state_ says Copied
    // Readers hold it shared around a read of the file, the watcher exclusively
    // while it copies, so that no read of ours overlaps the writer's changes.
    // Writers come first: a steady stream of readers must not starve the copy.
    mutable pthread_rwlock_t gate_;
};

}  // namespace brantel
