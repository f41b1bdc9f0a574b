#include "format/FileReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

// 3 MB of bytes that tell their offsets apart: larger than a reader's buffer.
std::string numberedBytes() {
    std::string bytes(3'000'017, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

class FileReaderTest : public ::testing::Test {
protected:
    void SetUp() override { testing::writeFile(path, bytes); }

    std::string_view expected(std::uint64_t at, std::size_t n) const {
        return std::string_view(bytes).substr(static_cast<std::size_t>(at), n);
    }

    const std::string bytes = numberedBytes();
    testing::TempFolder folder;
    const std::string path = folder.file("numbered.bin");
};

// Reads, skips and moves of every kind, ranged or not, in a twin and in the
// reader itself: every byte read is the file's at that offset.
TEST_F(FileReaderTest, RandomMovesReadTheFilesBytes) {
    FileReader first(path);
    FileReader twin(FileReader::Twin{}, first);
    for (FileReader* reader : {&first, &twin}) {
        std::mt19937 random(7);
        const auto below = [&random](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
        const std::uint64_t size = reader->size();
        for (int step = 0; step < 20000; ++step) {
            SCOPED_TRACE(step);
            const std::uint64_t at = reader->position();
            switch (below(8)) {
                case 0: reader->seek(below(size + 10)); break;
                case 1: {
                    // Ranges that end before, at, just past and far past the position.
                    const std::uint64_t from = below(size + 10);
                    const std::uint64_t ends[] = {from, from + 1 + below(300), from + below(600'000), below(size),
                                                  size + below(5)};
                    reader->seekRange(from, ends[below(5)]);
                    break;
                }
                case 2: reader->skip(below(4000)); break;
                case 3: {
                    const std::uint64_t unit = 1 + below(FileReader::kMaxUnit);
                    const auto units = reader->readUnits(unit, 1 + below(5000));
                    if (units.empty()) {
                        ASSERT_GT(at + unit, size);
                        ASSERT_EQ(reader->position(), at);
                    } else {
                        ASSERT_EQ(units.size() % unit, 0u);
                        ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(units.data()), units.size()),
                                  expected(at, units.size()));
                    }
                    break;
                }
                default: {
                    const std::size_t n = 1 + below(FileReader::kMaxUnit);
                    const unsigned char* p = reader->read(n);
                    if (at + n > size) {
                        ASSERT_EQ(p, nullptr);
                    } else {
                        ASSERT_NE(p, nullptr);
                        ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(p), n), expected(at, n));
                        ASSERT_EQ(reader->position(), at + n);
                    }
                }
            }
        }
    }
}

// A run of records is read at once and no further than its end; past the end
// the reading goes on, and a plain seek forgets the range.
TEST_F(FileReaderTest, RangedSeekReadsTheRangeAtOnce) {
    const FileReader first(path);
    struct Case {
        std::uint64_t from, end, readyAfterFirstByte;
    };
    const Case cases[] = {
        {1000, 1000 + 200'000, 200'000 - 1},  // the whole range, where a plain seek reads 4 KB
        {5, 5 + 1000, 1000 - 1},
        {7, 7 + 10, FileReader::kMaxUnit - 1},  // never less than a unit ahead
        {2'000'000, 2'000'000 + (std::uint64_t{1} << 20), (std::uint64_t{256} << 10) - 1},  // a twin's buffer
        {2'999'000, 5'000'000, 3'000'017 - 2'999'000 - 1},                                   // the file ends first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        FileReader twin(FileReader::Twin{}, first);
        twin.seekRange(c.from, c.end);
        ASSERT_NE(twin.read(1), nullptr);
        EXPECT_EQ(twin.buffered().size(), c.readyAfterFirstByte);
    }
    FileReader twin(FileReader::Twin{}, first);
    // Past the range's end, whether read on to or skipped to, the windows
    // start small again and grow.
    twin.seekRange(100, 400);
    ASSERT_NE(twin.read(1), nullptr);
    twin.skip(twin.buffered().size());
    ASSERT_NE(twin.read(1), nullptr);
    EXPECT_EQ(twin.buffered().size(), 4096u - 1);
    twin.skip(twin.buffered().size());
    ASSERT_NE(twin.read(1), nullptr);
    EXPECT_EQ(twin.buffered().size(), 8192u - 1);
    twin.seekRange(100, 400);
    twin.skip(1000);
    ASSERT_NE(twin.read(1), nullptr);
    EXPECT_EQ(twin.buffered().size(), 4096u - 1);
    // A plain seek after a range has no range.
    twin.seekRange(50'000, 250'000);
    twin.seek(60'000);
    ASSERT_NE(twin.read(1), nullptr);
    EXPECT_EQ(twin.buffered().size(), 4096u - 1);
}

}  // namespace
}  // namespace brantel
