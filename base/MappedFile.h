#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brantel {

// A file's bytes, read-only, paged in by the system as they are touched: for
// reading back at random places without a call per read, and without memory
// of the program's own (the pages stay the file's, shared with its cache).
class MappedFile {
public:
    // Empty when the path cannot be opened or mapped (a pipe, an empty file).
    explicit MappedFile(const std::string& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const unsigned char> bytes() const noexcept { return {data_, size_}; }
    // The `n` bytes at `offset`, or nullptr when they are not all in the file.
    const unsigned char* at(std::uint64_t offset, std::size_t n) const noexcept {
        return offset <= size_ && n <= size_ - offset ? data_ + offset : nullptr;
    }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace brantel
