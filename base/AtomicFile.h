#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace brantel {

enum class ReplaceResult {
    Done,
    CannotCreate,  // no new file could be made in the folder, or the rename failed
    WriteFailed,   // the bytes could not all be written and synced
};

// Replaces the regular file at `path` (or creates it) so that readers only
// ever see the old or the complete new content: the bytes go to a new file in
// the same folder, which is renamed over the target once it is on disk. A
// symbolic link is followed, so the link stays a link. An existing file keeps
// its mode; a new one gets `newFileMode`. On failure the old file is untouched
// and no temporary file is left behind.
ReplaceResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode);

// The file a chain of symbolic links ends at (existing or not); empty for a
// loop or an unreadable link.
std::string FollowSymlinks(std::string path);

// The report saved as a file: a regular file is replaced atomically, while a
// device or a pipe (for example /dev/stdout) is written in place. Throws
// Failure("Cannot create file <path>") or Failure("Stream write error").
void WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace brantel
