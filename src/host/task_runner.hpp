#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/bridge.hpp"

namespace velmor::host {

// Runs each background command on a thread of its own and keeps hold of the
// threads, so that closing can end them: `stop_and_join` requests every
// task's stop and waits for all of them. Tasks stop promptly on request
// (network transfers wake at once), and a download removes its new file.
class WorkerThreads final : public bridge::TaskRunner {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() override;

    // After `stop_and_join` a task is not started: it is dropped unrun.
    void spawn(std::function<void(std::stop_token)> task) override;
    void stop_and_join();

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    // Joins the threads whose task has ended; called with the lock held.
    void reap_finished();

    std::mutex mutex_;
    std::list<Worker> workers_;
    bool closed_ = false;
};

}  // namespace velmor::host
