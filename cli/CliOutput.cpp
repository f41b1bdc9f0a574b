#include "cli/CliOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ByteSink.h"
#include "base/DataText.h"
#include "base/Failure.h"
#include "base/FileDescriptor.h"

namespace brantel {

void PrintError(const std::string& message) {
    std::fprintf(stderr, "brantel-report: %s\n", ErrorBoxText(message).c_str());
}

bool WriteStdout(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }

std::string InputPathFor(const std::string& argument) { return argument == "-" ? "/dev/stdin" : argument; }

std::optional<std::string> OutputOverInput(const std::string& input, const std::string& output) {
    struct stat in {}, out {};
    if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return std::nullopt;
    if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return std::nullopt;
    return "output file " + output + " is the input file";
}

std::string WithOpenReason(const std::string& message, const std::string& path) {
    if (message != "Cannot open file " + path) return message;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return message + ": " + std::strerror(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return message;
    if (S_ISDIR(info.st_mode)) return message + ": " + std::strerror(EISDIR);
    if (S_ISCHR(info.st_mode)) return message + ": a character device has no end to read to";
    return message;
}

std::string TerminalSafe(std::string_view text) {
    std::string safe;
    for (const char c : Windows1252ToUtf8(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{b});
            safe += escaped;
        } else {
            if (c == '\\') safe += '\\';
            safe += c;
        }
    }
    return safe;
}

}  // namespace brantel
