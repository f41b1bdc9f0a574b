#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/ByteSink.h"

namespace brantel {

// Output of any length in bounded memory: one buffer, reused, handed to a sink
// whenever it fills. The first write error is kept and every later byte is
// dropped; a producer checks failed() now and then to stop early. Neither the
// sink nor the descriptor is owned.
class BufferedOutput {
public:
    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;

    explicit BufferedOutput(ByteSink& sink, std::size_t capacity = kDefaultCapacity);
    explicit BufferedOutput(int fd, std::size_t capacity = kDefaultCapacity);
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;
    // Flushes; call flush() first where the outcome matters.
    ~BufferedOutput();

    void write(std::string_view text) {
        if (text.size() <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
            return;
        }
        writeLong(text);
    }
    // Bytes that come in large pieces already: what is buffered goes first,
    // then these without a copy.
    void writeThrough(std::string_view bytes) {
        drain();
        hand(bytes.data(), bytes.size());
    }
    // The same for pieces in order, handed on in one call.
    void writeThrough(std::span<const std::string_view> pieces);
    void put(char c) {
        if (used_ == capacity_) drain();
        buffer_[used_++] = c;
    }
    // At least `n` writable bytes at the returned position, for formatting in
    // place; pass the end of what was written to commit().
    char* room(std::size_t n) {
        if (capacity_ - used_ < n) makeRoom(n);
        return buffer_.get() + used_;
    }
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Writes out what is buffered. False once any write has failed.
    bool flush();
    bool failed() const noexcept { return failed_; }
    // errno of the first failure when the output is a descriptor; else 0.
    int error() const noexcept { return descriptor_ ? descriptor_->error() : 0; }
    std::uint64_t bytesAccepted() const noexcept { return accepted_ + used_; }

private:
    void writeLong(std::string_view text);
    void drain();
    void makeRoom(std::size_t n);
    void hand(const char* data, std::size_t size);

    std::optional<DescriptorSink> descriptor_;
    ByteSink& sink_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t accepted_ = 0;
    bool failed_ = false;
};

}  // namespace brantel
