#include "base/MappedFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

// A page and a half, so that cutting the file leaves whole pages past its end.
constexpr std::size_t kFileSize = 6000;

std::string Pattern() {
    std::string bytes(kFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

TEST(MappedFile, CopiesBytesInsideTheFileOnly) {
    testing::TempFolder folder;
    const std::string path = folder.file("data");
    const std::string bytes = Pattern();
    testing::writeFile(path, bytes);
    const MappedFile file(path);
    ASSERT_EQ(file.size(), kFileSize);
    unsigned char out[12] = {};
    const struct {
        std::uint64_t offset;
        std::size_t n;
        bool inside;
    } cases[] = {{0, 12, true}, {kFileSize - 12, 12, true}, {kFileSize - 11, 12, false}, {kFileSize, 0, true},
                 {kFileSize + 1, 0, false}, {~std::uint64_t{0}, 12, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(file.copy(c.offset, c.n, out), c.inside) << c.offset << " " << c.n;
        if (c.inside && c.n > 0) {
            EXPECT_EQ(std::string(out, out + c.n), bytes.substr(c.offset, c.n));
        }
    }
}

// Another program cuts the file while it is mapped: a read past the new end
// fails, on any thread, and the process lives on.
TEST(MappedFile, AFileCutShortFailsTheReadInsteadOfTheProcess) {
    testing::TempFolder folder;
    const std::string path = folder.file("data");
    testing::writeFile(path, Pattern());
    const MappedFile file(path);
    ASSERT_EQ(file.size(), kFileSize);
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    unsigned char out[12] = {};
    EXPECT_TRUE(file.copy(0, 12, out)) << "the first page is still in the file";
    bool onThread = true;
    std::thread([&] { onThread = file.copy(kFileSize - 12, 12, out); }).join();
    EXPECT_FALSE(onThread);
    EXPECT_FALSE(file.copy(5000, 12, out));
    EXPECT_TRUE(file.copy(88, 12, out)) << "a failed read leaves later ones working";
}

}  // namespace
}  // namespace brantel
