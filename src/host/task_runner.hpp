#pragma once

#include "foundation/bridge.hpp"

namespace velmor::host {

// Runs each background command on a thread of its own. The threads are
// detached: a task still running when the window closes ends with the process.
class DetachedTaskRunner final : public bridge::TaskRunner {
public:
    void spawn(std::function<void()> task) override;
};

}  // namespace velmor::host
