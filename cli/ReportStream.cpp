#include "cli/ReportStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/AtomicFile.h"
#include "cli/CliOutput.h"
#include "report/ReportEntry.h"

namespace brantel {

StdoutSink::StdoutSink() noexcept {
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISFIFO(info.st_mode)) {
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // best effort: the limit may be lower
    }
}

bool StdoutSink::write(std::string_view bytes) { return WriteStdout(bytes); }

bool FileSink::write(std::string_view bytes) { return file_.write(bytes); }

BufferedLines::BufferedLines(ByteSink& sink)
    : sink_(sink), buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

void BufferedLines::append(std::string_view bytes) {
    if (kCapacity - fill_ < bytes.size()) {
        flush();
        if (bytes.size() > kCapacity) {
            // Longer than the buffer (a surface summary of many values): straight on.
            failed_ = !sink_.write(bytes) || failed_;
            return;
        }
    }
    std::memcpy(buffer_.get() + fill_, bytes.data(), bytes.size());
    fill_ += bytes.size();
}

char* BufferedLines::EntryRoom() {
    if (kCapacity - fill_ < kEntryCapacity + 2) flush();
    return buffer_.get() + fill_;
}

std::int64_t BufferedLines::AddLine(std::string_view entry) {
    if (entry.data() == buffer_.get() + fill_) {
        // Assembled in the room, which leaves space for the CR LF.
        char* const end = buffer_.get() + fill_ + entry.size();
        end[0] = '\r';
        end[1] = '\n';
        fill_ += entry.size() + 2;
        return 0;
    }
    if (kCapacity - fill_ >= entry.size() + 2) {
        // The common case, a line of a few dozen bytes, in one copy.
        char* out = buffer_.get() + fill_;
        std::memcpy(out, entry.data(), entry.size());
        out[entry.size()] = '\r';
        out[entry.size() + 1] = '\n';
        fill_ += entry.size() + 2;
        return 0;
    }
    append(entry);
    append("\r\n");
    return 0;
}

bool BufferedLines::flush() {
    if (fill_ > 0 && !failed_) failed_ = !sink_.write({buffer_.get(), fill_});
    fill_ = 0;
    return !failed_;
}

}  // namespace brantel
