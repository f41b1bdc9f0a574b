#pragma once

#include <string>
#include <vector>

#include "base/FileDescriptor.h"

namespace brantel {

// Everything a pipe or socket delivers until its writer closes it, waiting for
// data as it comes (the descriptor is switched to blocking reads). A pipe with
// no writer at all ends at once. Appends to `bytes`; false on a read error.
bool ReadToEnd(int fd, std::vector<unsigned char>& bytes);


// A path that gives the same bytes each time it is opened, for readers that
// go over their input more than once. A pipe or socket is read to its end
// once, into a nameless file in $TMPDIR (else /tmp), so that memory does not
// grow with it; anything else is opened by its own name.
class ReopenableInput {
public:
    // Throws Failure("Stream read error") when the pipe fails, or
    // Failure("Cannot keep a copy of standard input: <reason>") when the copy cannot be written.
    explicit ReopenableInput(const std::string& path);
    const std::string& path() const noexcept { return path_; }
    bool spooled() const noexcept { return spool_.get() >= 0; }

private:
    FileDescriptor spool_{-1};
    std::string path_;
};

}  // namespace brantel
