/*
 * Hands work from any thread to the main loop under one mutex: add queues it and reports when a
 * wake-up is due, run takes the whole queue at once, close drops queued work.
 */
#include "platform/pending_work.hpp"

#include <utility>

namespace velmor::platform {

bool PendingWork::add(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    pending_.push_back(std::move(work));
    // Only the first add after each run returns true.
    return !std::exchange(scheduled_, true);
}

void PendingWork::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_.clear();
}

void PendingWork::run() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
        scheduled_ = false;
    }
    for (auto& work : batch) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
        }
        work();
    }
}

}  // namespace velmor::platform
