#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brantel {

// Commits the pages a growing buffer is about to fill, on a thread of its
// own: the kernel zeroes fresh pages on first touch, which for a report of
// hundreds of megabytes costs about as much as formatting it, and this way
// that cost lands on another core. Committing never changes a byte, so it
// may run alongside the writer; only moving or freeing the range may not,
// which is what pause() is for.
class PageWarmer {
public:
    // How far ahead of the writer pages are committed: at most this much
    // memory is committed and not (yet) used.
    static constexpr std::size_t kAheadBytes = std::size_t{2} << 20;

    PageWarmer();
    ~PageWarmer();
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;

    // Warms [filled, filled + kAheadBytes) of the range [start, start +
    // capacity) as the writer reports its fill. The range is the caller's
    // private anonymous memory and stays where it is until pause().
    void aim(char* start, std::size_t capacity, std::size_t filled);
    // Returns once the thread no longer touches the range.
    void pause();
    // How many bytes of the range the writer has filled; cheap enough for every line.
    void filled(std::size_t bytes) noexcept { filled_.store(bytes, std::memory_order_relaxed); }
    // Where the writer is expected to stop: pages past it are not warmed, so
    // that the last ones ahead are not committed for nothing.
    void expectEnd(std::size_t bytes) noexcept { expectedEnd_.store(bytes, std::memory_order_relaxed); }

private:
    void run();
    bool warmStep();

    std::mutex mutex_;  // held while the range is touched
    std::condition_variable wake_;
    char* start_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t warmedTo_ = 0;
    bool stop_ = false;
    std::atomic<bool> pauseWanted_{false};  // the thread steps aside at once
    std::atomic<std::size_t> filled_{0};
    std::atomic<std::size_t> expectedEnd_{SIZE_MAX};
    std::thread thread_;
};

}  // namespace brantel
