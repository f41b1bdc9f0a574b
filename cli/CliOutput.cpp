/*
 * Helpers for the program's messages and data output, and for the paths it is given. Data goes
 * straight to the file descriptor with write, while messages go through stderr.
 */
#include "cli/CliOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/Failure.h"

namespace brantel {

void PrintError(const std::string& message) {
    std::fprintf(stderr, "brantel-report: %s\n", ErrorBoxText(message).c_str());
}

bool WriteStdout(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop drops what was taken and goes on. A
        // call interrupted by a signal is repeated.
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string InputPathFor(const std::string& argument) { return argument == "-" ? "/dev/stdin" : argument; }

std::optional<std::string> OutputOverInput(const std::string& input, const std::string& output) {
    struct stat in {}, out {};
    // An output that does not exist yet fails stat, and so cannot be the input.
    if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return std::nullopt;
    if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return std::nullopt;
    return "output file " + output + " is the input file";
}

}  // namespace brantel
