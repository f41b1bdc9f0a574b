#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/ByteSink.h"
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
// the target keeps its inode: the whole new content is first written to a
// nameless spare file (in the target's folder, else $TMPDIR or /tmp), and only
// commit() copies it in, after the target's blocks are reserved and the
// file-size limit checked, with SIGINT, SIGTERM and SIGHUP held off. What
// remains is the copy itself: an I/O error or SIGKILL during it leaves a mix.
// A target the user cannot write is refused, as are folders, block devices and
// sockets. A pipe or a character device is written as a stream; a pipe nobody
// reads is refused at once rather than waited for.
//
// Without commit() nothing is put in place and the temporary file is removed,
// also when SIGINT, SIGTERM or SIGHUP ends the process meanwhile.
class FileReplacement final : public ByteSink {
public:
    FileReplacement(const std::string& path, mode_t newFileMode);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // CannotCreate when the target could not be opened, WriteFailed once a
    // write failed, Done otherwise.
    ReplaceResult status() const noexcept { return status_; }
    bool write(std::string_view bytes) override;
    ReplaceResult commit();
    // The file the bytes end up in, links followed; empty for a link loop.
    const std::string& target() const noexcept { return target_; }

private:
    enum class Way { Rename, InPlace, Stream };

    void openExisting(const std::string& target);
    bool openTemporary(const std::string& target);
    bool openSpare(const std::string& target);
    bool copyIn();
    void removeTemporary();

    FileSizeSignalIgnored fileSizeSignal_;
    ReplaceResult status_ = ReplaceResult::CannotCreate;
    Way way_ = Way::Rename;
    FileDescriptor fd_{-1};
    FileDescriptor inPlace_{-1};  // the target, for the copy at commit()
    std::string target_;
    std::string temporary_;
    std::uint64_t written_ = 0;
    int armedSlot_ = -1;  // the temporary file is removed on a termination signal
};

// The whole content at once; see FileReplacement.
ReplaceResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode);

// The file a chain of symbolic links ends at (existing or not); empty for a
// loop or an unreadable link.
std::string FollowSymlinks(std::string path);

// The report saved as a file. Throws Failure("Cannot create file <path>") or
// Failure("Stream write error").
void WriteFileReplacing(const std::string& path, std::string_view bytes);
// The same for content that `write` hands to the sink piece by piece.
void WriteFileReplacing(const std::string& path, const std::function<void(ByteSink&)>& write);

}  // namespace brantel
