/*
 * Checks that BufferedOutput delivers bytes in order, counts them and holds on to errors. Two
 * tests give it a ByteSink that records its calls, which shows how the bytes were divided; the
 * others give it a file descriptor, and one of them reads the file back. Results are compared
 * after flush(), since bytes may wait in the buffer until then.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/BufferedOutput.h"
#include "base/FileDescriptor.h"

namespace brantel {
namespace {

// Writing left the shared file offset at the end, so it is set back to the start before reading.
std::string ReadAll(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

// An unnamed file to read back.
int TempFile() {
    // An array and not a literal, because mkstemp writes the chosen name into it. The file
    // outlives its name until the descriptor is closed.
    char name[] = "/tmp/brantel-output-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    return fd;
}

// Pieces handed through arrive whole, after what was buffered before them,
// and count as accepted.
TEST(BufferedOutput, WriteThroughKeepsOrderWithoutSplitting) {
    class Pieces final : public ByteSink {
    public:
        bool write(std::string_view bytes) override {
            pieces.emplace_back(bytes);
            return true;
        }
        std::vector<std::string> pieces;
    } sink;
    BufferedOutput out(sink, 64);
    const std::string large(1000, 'L');
    out.write("ab");
    out.writeThrough(large);
    out.put('c');
    // The empty piece makes no call of its own but still pushes "c" out, which is why "c" and "d"
    // arrive apart.
    out.writeThrough("");
    out.write("d");
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"ab", large, "c", "d"}));
    // 2 + 1000 + 1 + 1 bytes.
    EXPECT_EQ(out.bytesAccepted(), 1004u);
}

// Gathered pieces follow what was buffered, as one call to the sink.
TEST(BufferedOutput, GatheredPiecesFollowTheBufferedBytesInOneCall) {
    class Calls final : public ByteSink {
    public:
        bool write(std::string_view bytes) override {
            calls.emplace_back(bytes);
            return true;
        }
        bool writeGathered(std::span<const std::string_view> pieces) override {
            std::string call = "[";
            call += std::to_string(pieces.size());
            call += ']';
            for (const std::string_view piece : pieces) call += piece;
            calls.push_back(call);
            // The call is recorded before this test, so failAt = 1 fails the first call and still
            // leaves it in the list.
            return calls.size() < failAt;
        }
        std::vector<std::string> calls;
        std::size_t failAt = SIZE_MAX;
    } sink;
    {
        BufferedOutput out(sink, 64);
        out.write("ab");
        const std::string_view pieces[] = {"cd", "", "efg"};
        out.writeThrough(pieces);
        out.write("h");
        ASSERT_TRUE(out.flush());
        // The "[3]" shows that the empty piece is passed along with the others. The bytes add up
        // to 2 + 5 + 1 = 8.
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"ab", "[3]cdefg", "h"}));
        EXPECT_EQ(out.bytesAccepted(), 8u);
    }
    sink.calls.clear();
    sink.failAt = 1;  // the first gathered call fails: nothing after it
    BufferedOutput out(sink, 64);
    const std::string_view pieces[] = {"x", "y"};
    out.writeThrough(pieces);
    out.writeThrough(pieces);
    out.write("z");
    EXPECT_FALSE(out.flush());
    // After the failure neither the second gathered call nor "z" may reach the sink.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"[2]xy"}));
}

// Small writes, in-place formatting and pieces larger than the buffer all
// arrive in order, whatever the buffer size.
TEST(BufferedOutput, KeepsOrderAcrossFillsAndLargePieces) {
    // The sizes run from a buffer that one byte fills to one that holds the whole output until the
    // flush.
    for (const std::size_t capacity :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
        SCOPED_TRACE(capacity);
        FileDescriptor fd(TempFile());
        ASSERT_GE(fd.get(), 0);
        std::string expected;
        {
            BufferedOutput out(fd.get(), capacity);
            for (int i = 0; i < 500; ++i) {
                // Every fiftieth piece carries 300 extra bytes, more than the three smaller
                // buffers can hold.
                const std::string piece = std::to_string(i) + (i % 50 == 0 ? std::string(300, 'x') : ",");
                out.write(piece);
                expected += piece;
                out.put(';');
                expected += ';';
                // room() must offer 12 bytes even when the capacity is 1 or 7. The longest text,
                // "<499>", takes 5 and a terminator.
                char* at = out.room(12);
                const int n = std::snprintf(at, 12, "<%d>", i);
                expected.append(at, static_cast<std::size_t>(n));
                // commit() takes the end of the text, so the terminator at that position is not
                // counted as output.
                out.commit(at + n);
            }
            // Checked before the flush, so bytes still waiting in the buffer count as accepted.
            EXPECT_EQ(out.bytesAccepted(), expected.size());
            EXPECT_TRUE(out.flush());
        }
        EXPECT_EQ(ReadAll(fd.get()), expected);
    }
}

TEST(BufferedOutput, KeepsTheFirstWriteError) {
    // This device opens normally but fails writes with ENOSPC, as a full disk would.
    FileDescriptor full(::open("/dev/full", O_WRONLY));
    if (full.get() < 0) GTEST_SKIP() << "no /dev/full";
    BufferedOutput out(full.get(), 16);
    out.write("fits in the buffer");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    // Output after a failure must neither clear the error nor let a later flush succeed.
    out.write("more");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
}

TEST(BufferedOutput, ReportsABadDescriptor) {
    // Constructing with a bad descriptor is allowed; the error has to show by the time of the
    // flush.
    BufferedOutput out(-1);
    out.put('x');
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), EBADF);
}

}  // namespace
}  // namespace brantel
