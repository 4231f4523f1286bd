#pragma once

#include <functional>

#include "foundation/bridge.hpp"
#include "platform/pending_work.hpp"

namespace velmor::platform::gtk {

// Hands work from any thread to the GLib main loop, run in the order posted.
// Once closed, work that is still queued or posted later is dropped.
class MainThreadQueue final : public bridge::MainThread, public std::enable_shared_from_this<MainThreadQueue> {
public:
    void post(std::function<void()> work) override;
    void close() { pending_.close(); }

private:
    PendingWork pending_;
};

}  // namespace velmor::platform::gtk
