#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"
#include "base/SignalCleanup.h"

namespace brantel {

enum class ReplaceResult {
    Done,
    CannotCreate,  // the target may not or cannot be written, or the rename failed
    WriteFailed,   // the bytes could not all be written and synced
};

// A file written front to back that readers see either as it was or whole.
//
// The target is the file a chain of symbolic links ends at, so a link stays a
// link. For an ordinary regular file (or a new one) the bytes go to a new file
// with a short name in the same folder, renamed over the target once on disk;
// it keeps the old file's mode and owner. Where a rename would give the file
// another owner or split its hard links, or the folder cannot take a new file,
// the file is written in place instead, after its space is reserved. A target
// the user cannot write is refused, as are folders, block devices and sockets.
// A pipe or a character device is written as a stream; a pipe nobody reads is
// refused at once rather than waited for.
//
// Without commit() nothing is put in place and the temporary file is removed,
// also when SIGINT, SIGTERM or SIGHUP ends the process meanwhile.
class FileReplacement {
public:
    // `expectedSize`, when known, lets an in-place write fail before it
    // touches the old content.
    FileReplacement(const std::string& path, mode_t newFileMode, std::optional<std::uint64_t> expectedSize = {});
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // CannotCreate when the target could not be opened, WriteFailed once a
    // write failed, Done otherwise.
    ReplaceResult status() const noexcept { return status_; }
    bool write(std::string_view bytes);
    ReplaceResult commit();

private:
    enum class Way { Rename, InPlace, Stream };

    void openExisting(const std::string& target, std::optional<std::uint64_t> expectedSize);
    bool openTemporary(const std::string& target);
    void removeTemporary();

    FileSizeSignalIgnored fileSizeSignal_;
    ReplaceResult status_ = ReplaceResult::CannotCreate;
    Way way_ = Way::Rename;
    FileDescriptor fd_{-1};
    std::string target_;
    std::string temporary_;
    std::uint64_t written_ = 0;
    bool armed_ = false;  // the temporary file is removed on a termination signal
};

// The whole content at once; see FileReplacement.
ReplaceResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode);

// The file a chain of symbolic links ends at (existing or not); empty for a
// loop or an unreadable link.
std::string FollowSymlinks(std::string path);

// The report saved as a file. Throws Failure("Cannot create file <path>") or
// Failure("Stream write error").
void WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace brantel
