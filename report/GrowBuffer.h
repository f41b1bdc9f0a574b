/*
 * Holds one malloc block with a used size and a capacity. Growth goes through reserve, which
 * resize and push_back call with a padded capacity and append reaches through resize. Growing or
 * shrinking may move the block, so pointers and references to elements last only until the next
 * such call.
 */
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace brantel {

// A growable array of trivially copyable values on malloc/realloc. Large blocks
// grow by remapping pages instead of copying them, so a report of gigabytes
// never needs twice its size while it grows (std::vector would copy).
template <typename T>
class GrowBuffer {
    // realloc and memcpy move elements as raw bytes, and no constructor or destructor is run for
    // them.
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowBuffer() = default;
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;
    // The source is left empty with a null block, which it can grow from again, as realloc of null
    // allocates.
    GrowBuffer(GrowBuffer&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    GrowBuffer& operator=(GrowBuffer&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = other.data_;
            size_ = other.size_;
            capacity_ = other.capacity_;
            other.data_ = nullptr;
            other.size_ = other.capacity_ = 0;
        }
        return *this;
    }
    ~GrowBuffer() { std::free(data_); }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        // Without this the byte count below could wrap and a far too small block be taken for a
        // large one.
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* grown = std::realloc(data_, n * sizeof(T));
        // A failed realloc keeps the old block, and data_ still points to it, so the contents
        // survive the throw.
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

    // The values must not lie in this buffer, since resize may move them before the copy.
    void append(const T* values, std::size_t n) {
        if (n == 0) return;
        const std::size_t old = size_;
        resize(size_ + n);
        std::memcpy(data_ + old, values, n * sizeof(T));
    }

    // Gives memory back after the buffer shrank a lot (a cleared report).
    void shrinkTo(std::size_t n) {
        size_ = n < size_ ? n : size_;
        // With capacity 10000, shrinking to 2000 gives memory back but 3000 does not; small blocks
        // are kept for reuse.
        if (capacity_ > 4096 && n < capacity_ / 4) {
            // Asks for at least one element, because realloc to zero bytes may free the block and
            // return null.
            void* shrunk = std::realloc(data_, (n ? n : 1) * sizeof(T));
            if (shrunk) {
                data_ = static_cast<T*>(shrunk);
                capacity_ = n ? n : 1;
            }
        }
    }

private:
    // Grows by half, so repeated push_backs seldom reallocate: 0, 64, 96, 144. A larger request is
    // met exactly: 1000 needed at capacity 96 gives 1000.
    std::size_t grownCapacity(std::size_t needed) const noexcept {
        std::size_t next = capacity_ + capacity_ / 2;
        if (next < 64) next = 64;
        return next < needed ? needed : next;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace brantel
