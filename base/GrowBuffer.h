#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace brantel {

// A growable array of trivially copyable values for reports of any size.
// Small buffers live on the heap. From 1 MiB on, a buffer lives in its own
// reserved, 2 MiB-aligned address range backed by transparent huge pages:
// growing then only touches new pages (no copy, no peak of twice the size),
// and filling gigabytes costs a few hundred page faults instead of hundreds
// of thousands. When the range is full it is moved, page tables and all, to
// a range twice as large.
//
// A huge page is committed whole, so a mapped buffer may hold up to 2 MiB it
// does not use: buffers that stay a few megabytes (indexes beside a report)
// ask for small pages instead.
enum class GrowPages { Huge, Small };

template <typename T>
class GrowBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowBuffer() = default;
    explicit GrowBuffer(GrowPages pages) noexcept : pages_(pages) {}
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;
    GrowBuffer(GrowBuffer&& other) noexcept { swap(other); }
    GrowBuffer& operator=(GrowBuffer&& other) noexcept {
        GrowBuffer(std::move(other)).swap(*this);
        return *this;
    }
    ~GrowBuffer() { release(); }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    // True when the buffer is a range of its own (see above), which a thread
    // may commit pages of ahead of the writer.
    bool mapped() const noexcept { return mappedBytes_ != 0; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        if (n > kMaxBytes / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) >= kMappedFrom) {
            growMapped(n * sizeof(T));
            return;
        }
        void* grown = std::realloc(data_, n * sizeof(T));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = n;
    }

    // New elements are left uninitialised.
    void resize(std::size_t n) {
        if (n > capacity_) reserve(grownCapacity(n));
        size_ = n;
    }

    void push_back(const T& value) {
        if (size_ == capacity_) reserve(grownCapacity(size_ + 1));
        data_[size_++] = value;
    }

    void append(const T* values, std::size_t n) {
        if (n == 0) return;
        const std::size_t old = size_;
        resize(size_ + n);
        std::memcpy(data_ + old, values, n * sizeof(T));
    }

    // Gives back the pages past the last element that the kernel committed
    // (a thread warming pages ahead, the rest of a huge page). Mapped buffers
    // only; the elements stay as they are.
    void releaseUnusedPages() noexcept {
        if (!mappedBytes_) return;
        const std::size_t used = (size_ * sizeof(T) + kSmallPage - 1) / kSmallPage * kSmallPage;
        if (used < mappedBytes_) {
            ::madvise(static_cast<char*>(static_cast<void*>(data_)) + used, mappedBytes_ - used, MADV_DONTNEED);
        }
    }

    // Gives the memory back after the buffer shrank a lot (a cleared report).
    void shrinkTo(std::size_t n) {
        if (n < size_) size_ = n;
        if (capacity_ * sizeof(T) < (std::size_t{1} << 16) || size_ >= capacity_ / 4) return;
        GrowBuffer smaller(pages_);
        smaller.reserve(size_ ? size_ : 1);
        smaller.append(data_, size_);
        swap(smaller);
    }

private:
    static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kSmallPage = 4096;
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 46;

    void swap(GrowBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(mappedBytes_, other.mappedBytes_);
        std::swap(pages_, other.pages_);
    }

    void release() noexcept {
        if (mappedBytes_) {
            ::munmap(data_, mappedBytes_);
        } else {
            std::free(data_);
        }
        data_ = nullptr;
        size_ = capacity_ = mappedBytes_ = 0;
    }

    // An aligned range of `bytes` (a multiple of kHugePage), or nullptr.
    static void* reserveRange(std::size_t bytes, GrowPages pages) noexcept {
        // Address space only: pages are committed when first touched.
        void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
        if (aligned > start) ::munmap(raw, aligned - start);
        const std::uintptr_t end = start + bytes + kHugePage;
        if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
        void* range = reinterpret_cast<void*>(aligned);
        // A hint: where huge pages are off, the range simply uses small ones.
        if (pages == GrowPages::Huge) ::madvise(range, bytes, MADV_HUGEPAGE);
        return range;
    }

    void growMapped(std::size_t neededBytes) {
        std::size_t bytes = mappedBytes_ ? mappedBytes_ : kHugePage * 8;
        while (bytes < neededBytes) bytes *= 2;
        void* range = reserveRange(bytes, pages_);
        if (!range) throw std::bad_alloc();
        if (mappedBytes_) {
            // Move the pages themselves into the front of the new range.
            if (::mremap(data_, mappedBytes_, mappedBytes_, MREMAP_MAYMOVE | MREMAP_FIXED, range) == MAP_FAILED) {
                ::munmap(range, bytes);
                throw std::bad_alloc();
            }
        } else {
            if (size_) std::memcpy(range, data_, size_ * sizeof(T));
            std::free(data_);
        }
        data_ = static_cast<T*>(range);
        mappedBytes_ = bytes;
        capacity_ = bytes / sizeof(T);
    }

    std::size_t grownCapacity(std::size_t needed) const noexcept {
        std::size_t next = capacity_ + capacity_ / 2;
        // At least 64 bytes: many small buffers (a report's short segments) stay small.
        constexpr std::size_t kLeast = sizeof(T) < 16 ? 64 / sizeof(T) : 4;
        if (next < kLeast) next = kLeast;
        return next < needed ? needed : next;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t mappedBytes_ = 0;  // non-zero: data_ is a range of its own
    GrowPages pages_ = GrowPages::Huge;
};

}  // namespace brantel
