#pragma once

#include <string>
#include <string_view>

namespace brantel {

// Writes `bytes` to `path`. A regular file is replaced atomically: the bytes go
// to a new file in the same folder, which is renamed over the target only
// after every byte is on disk, so a failure leaves the old file untouched.
// Devices and pipes (for example /dev/stdout) are written in place.
// Throws Failure("Cannot create file <path>") or Failure("Stream write error").
void WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace brantel
