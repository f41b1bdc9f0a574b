#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ByteSink.h"
#include "base/FileDescriptor.h"
#include "support/ChildProcess.h"

namespace brantel {
namespace {

std::string Joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
}

std::vector<std::string_view> Views(const std::vector<std::string>& pieces) {
    return {pieces.begin(), pieces.end()};
}

// Pieces of random lengths, empty ones among them, each byte telling its
// piece and place apart from its neighbours'.
std::vector<std::string> RandomPieces(std::mt19937& random, std::size_t count, std::size_t longest) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = random() % 5 == 0 ? 0 : random() % (longest + 1);
        std::string piece(length, '\0');
        for (std::size_t j = 0; j < length; ++j) piece[j] = static_cast<char>('A' + (i * 7 + j) % 53);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

struct Pipe {
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = FileDescriptor(fds[0]);
            write = FileDescriptor(fds[1]);
        }
    }
    FileDescriptor read{-1};
    FileDescriptor write{-1};
};

void Nothing(int) {}

// A signal without SA_RESTART cuts a write into a full pipe short, or makes
// it fail with EINTR: the gathered write must go on from the byte it reached,
// whichever piece that lies in.
TEST(WriteAllGathered, GoesOnFromWhereAnInterruptedWriteStopped) {
    struct sigaction action {};
    action.sa_handler = Nothing;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

    std::mt19937 random(7);
    for (const std::size_t longest : {std::size_t{1}, std::size_t{300}, std::size_t{40000}}) {
        SCOPED_TRACE(longest);
        // More pieces than one call takes, and megabytes for the pipe.
        const std::vector<std::string> pieces = RandomPieces(random, 300, longest);
        const std::string expected = Joined(pieces);
        Pipe pipe;
        ASSERT_GE(pipe.write.get(), 0);
        ::fcntl(pipe.write.get(), F_SETPIPE_SZ, 4096);

        std::atomic<bool> done{false};
        int error = 0;
        bool written = false;
        std::thread writer([&] {
            const std::vector<std::string_view> views = Views(pieces);
            written = WriteAllGathered(pipe.write.get(), views, &error);
            pipe.write.close();  // the reader then sees the end, even after a failure
            done = true;
        });
        // Interrupts the writer while it waits for room, between slow reads.
        std::thread interrupter([&, handle = writer.native_handle()] {
            while (!done) {
                ::pthread_kill(handle, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        std::string received;
        char chunk[1000];
        for (;;) {
            const ssize_t n = ::read(pipe.read.get(), chunk, 1 + random() % sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        writer.join();
        interrupter.join();
        EXPECT_TRUE(written) << error;
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected) << "the bytes differ";
    }
    ::sigaction(SIGUSR1, &old, nullptr);
}

TEST(WriteAllGathered, WritesNothingForNoBytes) {
    Pipe pipe;
    ASSERT_GE(pipe.write.get(), 0);
    const std::vector<std::string> none;
    const std::vector<std::string> empties{"", "", ""};
    EXPECT_TRUE(WriteAllGathered(pipe.write.get(), Views(none)));
    EXPECT_TRUE(WriteAllGathered(pipe.write.get(), Views(empties)));
    ASSERT_EQ(::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK), 0);
    char byte;
    EXPECT_EQ(::read(pipe.read.get(), &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
}

// The first error stays: a full disk, a reader gone, a bad descriptor.
TEST(WriteAllGathered, FailsWithTheSystemsError) {
    const std::vector<std::string> pieces{"report ", "", std::string(100000, 'x')};
    {
        FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        ASSERT_GE(full.get(), 0);
        DescriptorSink sink(full.get());
        EXPECT_FALSE(sink.writeGathered(Views(pieces)));
        EXPECT_EQ(sink.error(), ENOSPC);
        const std::vector<std::string> more{"more"};
        EXPECT_FALSE(sink.writeGathered(Views(more)));
        EXPECT_EQ(sink.error(), ENOSPC);
    }
    {
        Pipe pipe;
        ASSERT_GE(pipe.write.get(), 0);
        pipe.read.close();
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction old {};
        ::sigaction(SIGPIPE, &ignore, &old);
        int error = 0;
        EXPECT_FALSE(WriteAllGathered(pipe.write.get(), Views(pieces), &error));
        EXPECT_EQ(error, EPIPE);
        ::sigaction(SIGPIPE, &old, nullptr);
    }
    int error = 0;
    EXPECT_FALSE(WriteAllGathered(-1, Views(pieces), &error));
    EXPECT_EQ(error, EBADF);
}

// Under a file-size limit the write stops at the limit, inside a piece, and
// the next one fails: the file holds the limit's worth of the pieces in order.
TEST(WriteAllGathered, StopsAtAFileSizeLimit) {
    char name[] = "/tmp/brantel-gathered-XXXXXX";
    FileDescriptor file(::mkstemp(name));
    ASSERT_GE(file.get(), 0);
    ::unlink(name);
    std::mt19937 random(3);
    const std::vector<std::string> pieces = RandomPieces(random, 200, 3000);
    const std::string expected = Joined(pieces);
    constexpr rlim_t kLimit = 100000;
    ASSERT_GT(expected.size(), kLimit);

    const testing::ChildEnd end = testing::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        int error = 0;
        const bool written = WriteAllGathered(file.get(), Views(pieces), &error);
        return written ? 1 : error == EFBIG ? 0 : 2;
    });
    EXPECT_EQ(end.exitStatus, 0);
    std::string back(expected.size(), '\0');
    const ssize_t n = ::pread(file.get(), back.data(), back.size(), 0);
    ASSERT_EQ(n, static_cast<ssize_t>(kLimit));
    back.resize(kLimit);
    EXPECT_TRUE(back == expected.substr(0, kLimit)) << "not the first bytes in order";
}

}  // namespace
}  // namespace brantel
