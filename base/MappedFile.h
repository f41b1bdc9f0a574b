#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brantel {

// A file's bytes, read-only, paged in by the system as they are touched: for
// reading back at random places without a call per read, and without memory
// of the program's own (the pages stay the file's, shared with its cache).
// Bytes are only copied out through copy(): a file cut shorter by another
// program makes the system fault a read of a page past its new end, and
// copy() turns that fault into a failed read instead of the end of the process.
class MappedFile {
public:
    // Empty when the path cannot be opened or mapped (a pipe, an empty file).
    explicit MappedFile(const std::string& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::size_t size() const noexcept { return size_; }
    // Copies the `n` bytes at `offset` to `out`; false when they are not all
    // in the file, as mapped or as it is now.
    bool copy(std::uint64_t offset, std::size_t n, unsigned char* out) const noexcept;

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace brantel
