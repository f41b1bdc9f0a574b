#include "format/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Failure.h"
#include "base/StableFile.h"
#include "base/StreamInput.h"

namespace brantel {
namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kSeekWindow = std::size_t{1} << 12;
// A twin reads runs of a few hundred kilobytes on a thread that formats them:
// a larger buffer would only hold memory through the load.
constexpr std::size_t kTwinBufferSize = std::size_t{256} << 10;
}

FileReader::FileReader(const std::string& path)
    // Non-blocking so that a named pipe cannot hang the open.
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat info {};
    // A character device (a terminal, /dev/zero) has no end to read to.
    if (fd_.get() < 0 || ::fstat(fd_.get(), &info) != 0 || S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode)) {
        throw Failure("Cannot open file " + path);
    }
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        // Read once, to the writer's end; a pipe nobody writes to is empty.
        if (!ReadToEnd(fd_.get(), memory_)) throw Failure("Stream read error");
        size_ = memory_.size();
        data_ = memory_.data();
        bufferFill_ = memory_.size();
        return;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    if (S_ISBLK(info.st_mode)) {
        const off_t end = ::lseek(fd_.get(), 0, SEEK_END);
        size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    // No larger than the file (many are small, and a fresh megabyte per load
    // is what small loads would spend their time on), and not zero-filled:
    // every byte is written by a read before it is looked at.
    bufferSize_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(size_, kMaxUnit, kBufferSize));
    buffer_ = std::make_unique_for_overwrite<unsigned char[]>(bufferSize_);
    window_ = bufferSize_;
    data_ = buffer_.get();
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

FileReader::FileReader(std::vector<unsigned char> bytes)
    : fd_(-1), size_(bytes.size()), memory_(std::move(bytes)), data_(memory_.data()), bufferFill_(memory_.size()) {}

FileReader::FileReader(Twin, const FileReader& other)
    : fd_(other.buffer_ ? ::fcntl(other.fd_.get(), F_DUPFD_CLOEXEC, 0) : -1), stable_(other.stable_),
      size_(other.size_) {
    if (!other.buffer_) {
        // Bytes in memory are only read: both readers look at the same ones.
        data_ = other.data_;
        bufferFill_ = static_cast<std::size_t>(size_);
        return;
    }
    if (fd_.get() < 0) throw Failure("Stream read error");
    bufferSize_ = std::min(other.bufferSize_, kTwinBufferSize);
    buffer_ = std::make_unique_for_overwrite<unsigned char[]>(bufferSize_);
    // A twin starts as if just moved: its first read at offset 0 must not
    // take the empty window for one that keeps doubling from nothing.
    window_ = std::min(kSeekWindow, bufferSize_);
    data_ = buffer_.get();
}

bool FileReader::refill() {
    if (!buffer_) return false;  // in memory: all the data is there already
    // Keep the unread tail, then fill the rest of the buffer from the position.
    std::size_t keep = 0;
    const bool onward = position_ >= bufferStart_ && position_ <= bufferStart_ + bufferFill_;
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferFill_) {
        keep = static_cast<std::size_t>(bufferStart_ + bufferFill_ - position_);
        std::memmove(data_, data_ + (position_ - bufferStart_), keep);
    }
    // After a seek elsewhere only a little is read, and more each time the
    // reading goes on from there: a reader that jumps from record to record
    // would otherwise read a whole buffer per jump.
    if (rangeEnd_ > position_) {
        window_ = static_cast<std::size_t>(std::min<std::uint64_t>(rangeEnd_ - position_, bufferSize_));
    } else {
        // Past a range's end nothing is known of how far the reading goes.
        window_ = onward && rangeEnd_ == 0 ? std::min(window_ * 2, bufferSize_) : std::min(kSeekWindow, bufferSize_);
        rangeEnd_ = 0;
    }
    const std::size_t fillTo = std::max(window_, std::min(keep + kMaxUnit, bufferSize_));
    bufferStart_ = position_;
    bufferFill_ = keep;
    while (bufferFill_ < fillTo && bufferStart_ + bufferFill_ < size_) {
        const std::uint64_t left = size_ - (bufferStart_ + bufferFill_);
        std::size_t want = fillTo - bufferFill_;
        if (want > left) want = static_cast<std::size_t>(left);
        if (stable_) {
            if (!stable_->read(bufferStart_ + bufferFill_, {data_ + bufferFill_, want})) return false;
            bufferFill_ += want;
            continue;
        }
        const ssize_t got = ::pread(fd_.get(), data_ + bufferFill_, want,
                                    static_cast<off_t>(bufferStart_ + bufferFill_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an I/O error or a file that shrank ends the data
        bufferFill_ += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint64_t FileReader::ready(std::size_t wanted) {
    if (buffered().size() < wanted && position_ < size_) refill();
    return buffered().size();
}

std::span<const unsigned char> FileReader::readUnits(std::size_t unit, std::uint64_t maxUnits) {
    const std::uint64_t units = std::min<std::uint64_t>(ready(unit) / unit, maxUnits);
    if (units == 0) return {};
    const unsigned char* p = data_ + (position_ - bufferStart_);
    const std::size_t bytes = static_cast<std::size_t>(units) * unit;
    position_ += bytes;
    return {p, bytes};
}

const unsigned char* FileReader::readRefilling(std::size_t n) {
    if (ready(n) >= n) {
        const unsigned char* p = data_ + (position_ - bufferStart_);
        position_ += n;
        return p;
    }
    // The bytes left are consumed, and so are bytes that could not be read (an
    // I/O error), so that every later read fails at the end of the file.
    if (position_ < size_) position_ = size_;
    return nullptr;
}

}  // namespace brantel
