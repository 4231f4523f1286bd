#include "host/task_runner.hpp"

#include <thread>

namespace velmor::host {

void DetachedTaskRunner::spawn(std::function<void()> task) {
    std::thread(std::move(task)).detach();
}

}  // namespace velmor::host
