#pragma once

// Runs a data export on bytes written to a temporary file and returns what it
// wrote.

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "base/BufferedOutput.h"
#include "base/FileDescriptor.h"
#include "format/FileReader.h"
#include "support/TempFolder.h"

namespace brantel::testing {

// Calls `run` with the input's path, a reader on it and an output; returns the output.
inline std::string RunExport(
    const std::string& bytes,
    const std::function<void(const std::string&, FileReader&, BufferedOutput&)>& run) {
    TempFolder folder;
    const std::string path = folder.file("in.col");
    writeFile(path, bytes);
    FileDescriptor fd(::memfd_create("export", MFD_CLOEXEC));
    {
        FileReader file(path);
        BufferedOutput out(fd.get(), 4096);
        run(path, file, out);
        if (!out.flush()) throw std::runtime_error("export output failed");
    }
    std::string text;
    char chunk[65536];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(fd.get(), chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace brantel::testing
