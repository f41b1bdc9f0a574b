#include "base/StableFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/FileDescriptor.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using Clock = std::chrono::steady_clock;

// A few pages and a bit, so that reads cross page ends.
constexpr std::size_t kFileSize = 3 * 4096 + 123;

std::string OldBytes(std::size_t n = kFileSize) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251 + 3);
    return bytes;
}

// Differs from the old bytes at every offset, so a read shows which file it saw.
std::string NewBytes(std::string bytes) {
    for (char& byte : bytes) byte = static_cast<char>(~byte);
    return bytes;
}

std::optional<std::string> ReadBack(const StableFile& file, std::uint64_t offset, std::size_t n) {
    std::vector<unsigned char> out(n);
    if (!file.read(offset, out)) return std::nullopt;
    return std::string(out.begin(), out.end());
}

void WriteAt(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The system's limit on holding a writer back, in seconds.
int LeaseBreakSeconds() {
    std::ifstream in("/proc/sys/fs/lease-break-time");
    int seconds = 45;
    in >> seconds;
    return seconds;
}

// Polls for something that another thread makes true, a generous while.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class StableFileTest : public ::testing::Test {
protected:
    // Where the file system of the temporary folder, or the system, has no
    // leases, nothing here can be shown: the window then keeps its reports
    // as bytes, which the loader's tests cover.
    void SetUp() override {
        testing::writeFile(path, "x");
        const FileDescriptor probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (::fcntl(probe.get(), F_SETLEASE, F_RDLCK) != 0) {
            GTEST_SKIP() << "no read leases on " << folder.path() << ": " << std::strerror(errno);
        }
        ::fcntl(probe.get(), F_SETLEASE, F_UNLCK);
    }

    // Writes `bytes` to the file and leases it through a descriptor of its own,
    // closed before the lease is used.
    std::shared_ptr<StableFile> leaseNew(std::string_view bytes) {
        testing::writeFile(path, bytes);
        const FileDescriptor reading(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return StableFile::Lease(reading.get());
    }

    testing::TempFolder folder;
    const std::string path = folder.file("data");
};

// Every read the file's bytes can answer is answered from them, by the file
// or by the copy alike; the rest fail.
void ExpectReadsWithinTheSizeOnly(const StableFile& file, const std::string& bytes) {
    const std::uint64_t size = bytes.size();
    ASSERT_EQ(file.size(), size);
    const std::uint64_t kLast = ~std::uint64_t{0};
    const struct {
        std::uint64_t offset;
        std::size_t n;
        bool inside;
    } cases[] = {
        {0, 16, true},
        {4090, 300, true},  // across a page end
        {size - 16, 16, true},
        {0, size, true},
        {0, 0, true},
        {size, 0, true},
        {size - 15, 16, false},
        {size, 1, false},
        {size + 1, 0, false},
        {kLast, 16, false},
        {kLast - 3, 16, false},  // the end wraps round to inside the file
    };
    for (const auto& c : cases) {
        const auto got = ReadBack(file, c.offset, c.n);
        EXPECT_EQ(got.has_value(), c.inside) << c.offset << " + " << c.n;
        if (got && c.inside) {
            EXPECT_EQ(*got, bytes.substr(c.offset, c.n)) << c.offset << " + " << c.n;
        }
    }
}

TEST_F(StableFileTest, ReadsGiveTheFilesBytesWithinItsSizeOnly) {
    const std::string bytes = OldBytes();
    const auto file = leaseNew(bytes);
    ASSERT_NE(file, nullptr);
    ExpectReadsWithinTheSizeOnly(*file, bytes);
    EXPECT_FALSE(file->copied()) << "no writer came";
}

// A writer of this process or another is held back until the copy is made:
// once it is let in, the copy exists, and reads give the old bytes for good.
TEST_F(StableFileTest, AWriterIsHeldUntilTheOldBytesAreCopied) {
    const std::string old = OldBytes();
    const std::string fresh = NewBytes(old);
    const struct {
        const char* name;
        std::function<void(const std::string&)> write;
        std::string onDisk;
    } writers[] = {
        {"open for writing, truncating",
         [&](const std::string& at) {
             const FileDescriptor out(::open(at.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
             ASSERT_GE(out.get(), 0);
             WriteAt(out.get(), fresh);
         },
         fresh},
        {"open for writing in place",
         [&](const std::string& at) {
             const FileDescriptor out(::open(at.c_str(), O_WRONLY | O_CLOEXEC));
             ASSERT_GE(out.get(), 0);
             WriteAt(out.get(), fresh.substr(0, 100));
         },
         fresh.substr(0, 100) + old.substr(100)},
        {"truncate", [](const std::string& at) { ASSERT_EQ(::truncate(at.c_str(), 100), 0); }, old.substr(0, 100)},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        const auto file = leaseNew(old);
        ASSERT_NE(file, nullptr);
        bool copiedWhenLetIn = false;
        std::thread([&] {
            writer.write(path);
            copiedWhenLetIn = file->copied();
        }).join();
        EXPECT_TRUE(copiedWhenLetIn);
        EXPECT_TRUE(file->copied());
        EXPECT_EQ(testing::readFile(path), writer.onDisk);
        ExpectReadsWithinTheSizeOnly(*file, old);
    }
}

// The same from another process, which is held by the system, not by a lock of ours.
TEST_F(StableFileTest, AWriterInAnotherProcessIsHeldToo) {
    const std::string old = OldBytes();
    const auto file = leaseNew(old);
    ASSERT_NE(file, nullptr);
    const std::string& at = path;
    const testing::ChildEnd end = testing::RunInChild([&] { return ::truncate(at.c_str(), 0) == 0 ? 0 : 1; });
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_TRUE(file->copied());
    EXPECT_EQ(testing::readFile(path), "");
    EXPECT_EQ(ReadBack(*file, 0, old.size()), old);
}

// A process-wide signal would go to the main thread first, and cut short a
// call that is never restarted, as poll(2) is not.
TEST_F(StableFileTest, ABreakInterruptsNoOtherThread) {
    const auto file = leaseNew(OldBytes());
    ASSERT_NE(file, nullptr);
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const FileDescriptor wake(ends[0]);
    const FileDescriptor waker(ends[1]);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the main thread is in poll
        EXPECT_EQ(::truncate(path.c_str(), 0), 0);
        WriteAt(waker.get(), "x");
    });
    struct pollfd waiting {wake.get(), POLLIN, 0};
    errno = 0;
    const int ready = ::poll(&waiting, 1, 20'000);
    const int pollError = errno;
    writer.join();
    EXPECT_EQ(ready, 1) << std::strerror(pollError);
    EXPECT_TRUE(file->copied());
}

TEST_F(StableFileTest, AWriterThatWillNotWaitIsTurnedAwayUntilTheCopyIsMade) {
    const std::string old = OldBytes();
    const auto file = leaseNew(old);
    ASSERT_NE(file, nullptr);
    errno = 0;
    EXPECT_EQ(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Turning it away still started the break.
    ASSERT_TRUE(Eventually([&] { return file->copied(); }));
    const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_TRUNC | O_CLOEXEC));
    EXPECT_GE(out.get(), 0);
    EXPECT_EQ(ReadBack(*file, 0, old.size()), old);
}

TEST_F(StableFileTest, AnEmptyFileIsLeasedAndCopiedToo) {
    const auto file = leaseNew("");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 0u);
    EXPECT_EQ(ReadBack(*file, 0, 0), "");
    EXPECT_EQ(ReadBack(*file, 0, 1), std::nullopt);
    std::thread([&] {
        const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        WriteAt(out.get(), "later");
    }).join();
    EXPECT_TRUE(file->copied());
    EXPECT_EQ(ReadBack(*file, 0, 0), "");
    EXPECT_EQ(ReadBack(*file, 0, 1), std::nullopt);
}

// The copy reads only the data; the holes between must still read as zeros.
TEST_F(StableFileTest, ASparseFileIsCopiedWithItsHoles) {
    constexpr off_t kTail = 3 * 1024 * 1024 + 5;
    {
        const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_GE(out.get(), 0);
        WriteAt(out.get(), "head");
        ASSERT_EQ(::lseek(out.get(), kTail, SEEK_SET), kTail);
        WriteAt(out.get(), "tail");
        ASSERT_EQ(::ftruncate(out.get(), kTail + 4 + 70000), 0);  // and a hole at the end
    }
    const FileDescriptor reading(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto file = StableFile::Lease(reading.get());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    ASSERT_TRUE(file->copied());
    EXPECT_EQ(ReadBack(*file, 0, 4), "head");
    EXPECT_EQ(ReadBack(*file, 4, kTail - 4), std::string(kTail - 4, '\0'));
    EXPECT_EQ(ReadBack(*file, kTail, 4), "tail");
    EXPECT_EQ(ReadBack(*file, kTail + 4, 70000), std::string(70000, '\0'));
}

// The lease is on the file the descriptor has, whatever the path names now.
TEST_F(StableFileTest, TheDescriptorsFileIsLeasedNotThePaths) {
    const std::string old = OldBytes();
    testing::writeFile(path, old);
    const FileDescriptor reading(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::string other = folder.file("other");
    testing::writeFile(other, "another file");
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    const auto file = StableFile::Lease(reading.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), old.size());
    testing::writeFile(path, "the file at the path is free to change");
    EXPECT_FALSE(file->copied());
    EXPECT_EQ(ReadBack(*file, 0, old.size()), old);
}

TEST_F(StableFileTest, WhatCannotBeLeasedIsRefused) {
    testing::writeFile(path, OldBytes());
    {
        const FileDescriptor reading(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_NE(StableFile::Lease(reading.get()), nullptr) << "the file itself can be leased";
    }
    struct Descriptors {
        std::vector<FileDescriptor> kept;
        int toLease;
    };
    const struct {
        const char* name;
        std::function<Descriptors()> open;
    } cases[] = {
        {"the file while someone has it open for writing",
         [&] {
             Descriptors d;
             d.kept.emplace_back(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
             d.kept.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
             d.toLease = d.kept.back().get();
             return d;
         }},
        {"a descriptor open for writing itself",
         [&] {
             Descriptors d;
             d.kept.emplace_back(::open(path.c_str(), O_RDWR | O_CLOEXEC));
             d.toLease = d.kept.back().get();
             return d;
         }},
        {"a pipe",
         [] {
             int ends[2] = {-1, -1};
             EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
             Descriptors d;
             d.kept.emplace_back(ends[0]);
             d.kept.emplace_back(ends[1]);
             d.toLease = ends[0];
             return d;
         }},
        {"a folder",
         [&] {
             Descriptors d;
             d.kept.emplace_back(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             d.toLease = d.kept.back().get();
             return d;
         }},
        {"a descriptor no longer open",
         [&] {
             Descriptors d;
             d.toLease = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
             ::close(d.toLease);
             return d;
         }},
        {"no descriptor", [] { return Descriptors{{}, -1}; }},
    };
    for (const auto& c : cases) {
        const Descriptors d = c.open();
        for (const FileDescriptor& kept : d.kept) ASSERT_GE(kept.get(), 0) << c.name;
        EXPECT_EQ(StableFile::Lease(d.toLease), nullptr) << c.name;
    }
}

TEST_F(StableFileTest, AnotherUsersFileIsRefused) {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root to make a file of another user";
    testing::writeFile(path, OldBytes());
    const std::string mine = folder.file("mine");
    testing::writeFile(mine, OldBytes());
    ASSERT_EQ(::chown(mine.c_str(), testing::WriterUid(), testing::WriterGid()), 0);
    const FileDescriptor theirs(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor own(::open(mine.c_str(), O_RDONLY | O_CLOEXEC));
    bool dropped = false;
    bool theirsLeased = true;
    bool ownLeased = false;
    // Root may lease any file, so a thread gives root up for itself alone: the
    // raw system call, as glibc's setresuid would change every thread.
    std::thread([&] {
        const long user = testing::WriterUid();
        const long group = testing::WriterGid();
        dropped = ::syscall(SYS_setresgid, group, group, group) == 0 && ::syscall(SYS_setresuid, user, user, user) == 0;
        if (!dropped) return;
        theirsLeased = StableFile::Lease(theirs.get()) != nullptr;
        ownLeased = StableFile::Lease(own.get()) != nullptr;
    }).join();
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(theirsLeased);
    EXPECT_TRUE(ownLeased) << "a user's own file is leased";
}

TEST_F(StableFileTest, OnceDestroyedAWriterIsNotHeld) {
    auto file = leaseNew(OldBytes());
    ASSERT_NE(file, nullptr);
    file.reset();
    const FileDescriptor impatient(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_GE(impatient.get(), 0) << "no lease left to break";
    const auto start = Clock::now();
    const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    EXPECT_GE(out.get(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(std::max(LeaseBreakSeconds(), 2)) / 2);
}

// Readers on several threads while a writer comes: each read gives the old
// bytes, whether it went to the file or to the copy, never a part of the new.
// The moment of the copy is a race, so the writer comes a few times.
TEST_F(StableFileTest, ReadersOnManyThreadsNeverSeeTheWritersBytes) {
    const std::string old = OldBytes(1 << 20);
    const std::string fresh = NewBytes(old);
    constexpr int kRounds = 8;
    constexpr int kReaders = 4;
    constexpr int kReadsAfterCopy = 500;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto file = leaseNew(old);
        ASSERT_NE(file, nullptr);
        std::atomic<int> reads{0};
        std::atomic<bool> writerDone{false};
        std::atomic<int> failed{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                std::mt19937_64 random(static_cast<std::uint64_t>(round * kReaders + r) + 1);
                int readsLeft = kReadsAfterCopy;
                while (readsLeft > 0) {
                    if (writerDone.load()) --readsLeft;
                    const std::size_t n = 1 + random() % 16384;
                    const std::uint64_t offset = random() % (old.size() - n + 1);
                    const auto got = ReadBack(*file, offset, n);
                    if (!got) {
                        ++failed;
                    } else if (got->compare(0, n, old, offset, n) != 0) {
                        ++wrong;
                    }
                    ++reads;
                }
            });
        }
        ASSERT_TRUE(Eventually([&] { return reads.load() >= 100; }));
        {
            const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            ASSERT_GE(out.get(), 0);
            WriteAt(out.get(), fresh);
        }
        writerDone = true;
        for (std::thread& reader : readers) reader.join();
        EXPECT_TRUE(file->copied());
        EXPECT_EQ(failed.load(), 0);
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(testing::readFile(path), fresh);
    }
}

// When the user's queue of pending signals is full, the system sends SIGIO,
// naming no file, instead of our signal; the copy must be made all the same
// (and SIGIO must not end the process, as it would by default), and only of
// the file being written.
TEST_F(StableFileTest, ABreakIsAnsweredWhenNoSignalCanBeQueued) {
    const std::string old = OldBytes();
    const std::string untouched = folder.file("untouched");
    testing::writeFile(untouched, old);
    const FileDescriptor reading(::open(untouched.c_str(), O_RDONLY | O_CLOEXEC));
    const auto other = StableFile::Lease(reading.get());
    ASSERT_NE(other, nullptr);
    const auto file = leaseNew(old);
    ASSERT_NE(file, nullptr);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_SIGPENDING, &saved), 0);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_SIGPENDING, &none), 0);
    bool copiedWhenLetIn = false;
    std::thread([&] {
        const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        copiedWhenLetIn = file->copied();
    }).join();
    ::setrlimit(RLIMIT_SIGPENDING, &saved);
    EXPECT_TRUE(copiedWhenLetIn);
    EXPECT_EQ(ReadBack(*file, 0, old.size()), old);
    EXPECT_FALSE(other->copied());
    const FileDescriptor impatient(::open(untouched.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_LT(impatient.get(), 0) << "the other file is still leased";
}

}  // namespace
}  // namespace brantel
