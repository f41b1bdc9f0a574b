#include "report/PageWarmer.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>

namespace brantel {
namespace {

constexpr std::size_t kStepBytes = std::size_t{2} << 20;
constexpr std::size_t kPageBytes = 4096;

// Commits [begin, end) without changing a byte of it.
void commit(char* begin, char* end) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (::madvise(begin, static_cast<std::size_t>(end - begin), MADV_POPULATE_WRITE) == 0) return;
#endif
    // An older kernel: an atomic add of zero is a write that keeps what the
    // writer may be putting there at the same moment.
    for (char* page = begin; page < end; page += kPageBytes) __atomic_fetch_add(page, 0, __ATOMIC_RELAXED);
}

}  // namespace

PageWarmer::PageWarmer() : thread_([this] { run(); }) {}

PageWarmer::~PageWarmer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PageWarmer::aim(char* start, std::size_t capacity, std::size_t filled) {
    {
        std::lock_guard lock(mutex_);
        start_ = start;
        capacity_ = capacity;
        warmedTo_ = filled;
        filled_.store(filled, std::memory_order_relaxed);
    }
    wake_.notify_all();
}

void PageWarmer::pause() {
    pauseWanted_.store(true);
    std::lock_guard lock(mutex_);
    start_ = nullptr;
    capacity_ = warmedTo_ = 0;
    pauseWanted_.store(false);
}

bool PageWarmer::warmStep() {
    if (!start_) return false;
    const std::size_t filled = filled_.load(std::memory_order_relaxed);
    const std::size_t from = std::max(warmedTo_, filled);
    const std::size_t to = std::min({capacity_, filled + kAheadBytes, from + kStepBytes,
                                     expectedEnd_.load(std::memory_order_relaxed)});
    // Whole pages only, past the page the writer is in.
    const std::size_t first = (from + kPageBytes - 1) / kPageBytes * kPageBytes;
    const std::size_t last = to / kPageBytes * kPageBytes;
    if (first >= last) return false;
    commit(start_ + first, start_ + last);
    warmedTo_ = last;
    return true;
}

void PageWarmer::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!pauseWanted_.load() && warmStep()) continue;
        // Far enough ahead: look again shortly, the writer fills a few MB per ten milliseconds.
        wake_.wait_for(lock, std::chrono::microseconds(500));
    }
}

}  // namespace brantel
