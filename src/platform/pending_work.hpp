#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace velmor::platform {

// Work handed from any thread to the main loop, run there in the order added.
// Each system's loop wakes itself up its own way; this keeps the order and the
// closing. Once closed, work still queued or added later is dropped.
class PendingWork {
public:
    // Queues `work`. True when no run is scheduled yet: the caller schedules one.
    [[nodiscard]] bool add(std::function<void()> work);
    void close();
    // On the main loop: runs what is queued, stopping if it is closed meanwhile.
    void run();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace velmor::platform
