#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "foundation/bridge.hpp"

namespace velmor::platform::gtk {

// Hands work from any thread to the GLib main loop, run in the order posted.
// Once closed, work that is still queued or posted later is dropped.
class MainThreadQueue final : public bridge::MainThread, public std::enable_shared_from_this<MainThreadQueue> {
public:
    void post(std::function<void()> work) override;
    void close();

private:
    void drain();

    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace velmor::platform::gtk
