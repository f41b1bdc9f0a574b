/*
 * Keeps one thread that runs one job at a time, handed over through job_ and busy_ under mutex_.
 * start() sets busy_, run() clears it when the job returns, and wait() and the destructor sleep
 * until then.
 */
#include "report/ElementHelper.h"

#include <utility>

namespace brantel {

ElementHelper::ElementHelper() : thread_([this] { run(); }) {}

ElementHelper::~ElementHelper() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ElementHelper::start(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

void ElementHelper::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

void ElementHelper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || busy_; });
        if (stop_) return;
        std::function<void()> job = std::move(job_);
        // Unlocked during the job, so the loading thread can enter wait() meanwhile.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace brantel
