#pragma once

#include <span>
#include <string_view>

namespace brantel {

// Where finished output goes, in large pieces: standard output, a pipe, or a
// file being replaced. Every output of the program ends in one of these.
class ByteSink {
public:
    // All of `bytes`, or false; once false, the output is broken for good.
    virtual bool write(std::string_view bytes) = 0;
    // All of `pieces` in order; a descriptor takes them in one call.
    virtual bool writeGathered(std::span<const std::string_view> pieces) {
        for (const std::string_view piece : pieces) {
            if (!write(piece)) return false;
        }
        return true;
    }

protected:
    ~ByteSink() = default;
};

// The one loop that hands bytes to a descriptor: it retries what a signal
// interrupted and continues after a short write. False on the first error,
// with errno kept in `error` when given.
bool WriteAll(int fd, std::string_view bytes, int* error = nullptr) noexcept;
// The same for pieces written one after another, in as few calls as the
// system allows (writev).
bool WriteAllGathered(int fd, std::span<const std::string_view> pieces, int* error = nullptr) noexcept;

// A descriptor that is not owned, as a sink; the first error stays.
class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int fd) noexcept : fd_(fd) {}
    bool write(std::string_view bytes) override;
    bool writeGathered(std::span<const std::string_view> pieces) override;
    int error() const noexcept { return error_; }  // errno of the first failure, or 0

private:
    int fd_;
    int error_ = 0;
};

// Standard output as a sink. A pipe there is widened, so that the reader is
// woken a few times per megabyte rather than every 64 KiB.
class StandardOutputSink final : public ByteSink {
public:
    StandardOutputSink() noexcept;
    bool write(std::string_view bytes) override { return out_.write(bytes); }
    bool writeGathered(std::span<const std::string_view> pieces) override { return out_.writeGathered(pieces); }
    int error() const noexcept { return out_.error(); }

private:
    DescriptorSink out_;
};

}  // namespace brantel
