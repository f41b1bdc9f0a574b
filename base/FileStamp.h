#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brantel {

// What identifies a file's content between two reads: a different file at the
// path, another size or another modification time means offsets taken from the
// first read no longer describe it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the path cannot be examined or is not a regular file.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace brantel
