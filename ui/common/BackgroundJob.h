#pragma once

#include <algorithm>
#include <atomic>
#include <deque>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/WorkControl.h"

namespace brantel {

// Work on a thread of its own that hands its results over in parts. The
// window takes them, and the progress, whenever it likes (a timer): nothing
// is posted to it, so nothing can arrive after it is gone.
template <typename Item>
class BackgroundJob final : public WorkControl {
public:
    using Work = std::function<void(BackgroundJob&)>;

    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() { cancel(); }

    // Ends any job still running (see cancel), then starts `work`.
    void start(Work work) {
        cancel();
        stop_ = false;
        ended_ = false;
        done_ = 0;
        total_ = 0;
        pending_.clear();
        pendingCount_ = 0;
        failure_.reset();
        thread_ = std::thread([this, work = std::move(work)] {
            std::optional<std::string> failure;
            try {
                work(*this);
            } catch (const std::bad_alloc&) {
                failure = "Out of memory";
            } catch (const std::exception& e) {
                failure = e.what();
            }
            failure_ = std::move(failure);
            ended_.store(true, std::memory_order_release);
        });
    }

    // Asks the work to stop and waits for it: at most the rest of the record
    // it is in. Results not yet taken are dropped.
    void cancel() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        pending_.clear();
        pendingCount_ = 0;
    }

    // Asks the work to stop without waiting for it, for a caller that must
    // not wait: it keeps the job until ended(), when letting it go is instant.
    void requestStop() noexcept { stop_ = true; }

    bool started() const noexcept { return thread_.joinable(); }
    // The work has returned; its results may still wait to be taken.
    bool ended() const noexcept { return ended_.load(std::memory_order_acquire); }

    // --- the working thread ---
    void deliver(Item item) {
        const std::lock_guard lock(mutex_);
        pending_.push_back(std::move(item));
        pendingCount_.store(pending_.size(), std::memory_order_relaxed);
    }
    void progress(std::uint64_t done, std::uint64_t total) override {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
    }
    bool stopRequested() override { return stop_.load(std::memory_order_relaxed); }

    // --- the window ---
    // Up to `most` results in the order delivered; none while the work is
    // handing one over. The window never waits for the lock: on a busy
    // machine the work may be held up by other programs while it has it.
    std::vector<Item> take(std::size_t most) {
        std::vector<Item> taken;
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return taken;
        const std::size_t n = std::min(most, pending_.size());
        taken.reserve(n);
        for (std::size_t i = 0; i < n; ++i) taken.push_back(std::move(pending_[i]));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        pendingCount_.store(pending_.size(), std::memory_order_relaxed);
        return taken;
    }
    // The work has returned and every result has been taken.
    bool finished() const noexcept {
        return ended_.load(std::memory_order_acquire) && pendingCount_.load(std::memory_order_relaxed) == 0;
    }
    // Why the work ended early, once finished.
    std::optional<std::string> failure() const {
        if (!ended_.load(std::memory_order_acquire)) return std::nullopt;
        return failure_;
    }
    std::uint64_t done() const noexcept { return done_.load(std::memory_order_relaxed); }
    std::uint64_t total() const noexcept { return total_.load(std::memory_order_relaxed); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::mutex mutex_;
    std::deque<Item> pending_;
    std::atomic<std::size_t> pendingCount_{0};
    std::optional<std::string> failure_;  // written before ended_
    std::atomic<bool> ended_{false};
};

}  // namespace brantel
