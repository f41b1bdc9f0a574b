#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "report/ReportBuilder.h"

namespace brantel {

class FileReplacement;

// Where the report's bytes go, in large pieces.
class ByteSink {
public:
    virtual bool write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

class StdoutSink final : public ByteSink {
public:
    // A pipe on standard output is widened, so that the reader is woken a
    // few times per megabyte rather than every 64 KiB.
    StdoutSink() noexcept;
    bool write(std::string_view bytes) override;
};

class FileSink final : public ByteSink {
public:
    explicit FileSink(FileReplacement& file) noexcept : file_(file) {}
    bool write(std::string_view bytes) override;

private:
    FileReplacement& file_;
};

// The report's entries gathered in one reused buffer and handed on in pieces
// of a few megabytes, so the report is never whole in memory. Line numbers
// are not kept: the command-line tool keeps no object index.
class BufferedLines final : public ReportLines {
public:
    explicit BufferedLines(ByteSink& sink);

    // The entry and a CR LF; returns 0.
    std::int64_t AddLine(std::string_view entry) override;
    // The free end of the buffer: an entry assembled there costs no copy.
    char* EntryRoom() override;
    // Bytes as they are.
    void append(std::string_view bytes);
    // Hands on what is gathered; false once any write has failed.
    bool flush();
    bool failed() const noexcept { return failed_; }

private:
    static constexpr std::size_t kCapacity = std::size_t{2} << 20;

    ByteSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t fill_ = 0;
    bool failed_ = false;
};

}  // namespace brantel
