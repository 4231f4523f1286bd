/*
 * Each spawned task runs on its own jthread, paired with a flag that the thread sets when the task
 * returns. `spawn` joins already finished threads under the lock, so the list stays short.
 * `stop_and_join` and the destructor close the runner, request every stop, then join each thread
 * outside the lock.
 */
#include "host/task_runner.hpp"

namespace velmor::host {

WorkerThreads::~WorkerThreads() {
    stop_and_join();
}

void WorkerThreads::spawn(std::function<void(std::stop_token)> task) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    reap_finished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::jthread([task = std::move(task), finished](std::stop_token stop) mutable {
                            task(std::move(stop));
                            // The release store pairs with the acquire load in `reap_finished`, so
                            // a thread seen as finished is at its end and its join does not wait
                            // on the task.
                            finished->store(true, std::memory_order_release);
                        }),
                        finished});
}

void WorkerThreads::stop_and_join() {
    std::list<Worker> running;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Swapping the list out lets the joins run without the mutex held. A `spawn` that comes
        // later sees `closed_` and drops its task.
        running.swap(workers_);
    }
    // Every stop first, so that the tasks wind down side by side.
    for (auto& worker : running) worker.thread.request_stop();
    for (auto& worker : running) worker.thread.join();
}

void WorkerThreads::reap_finished() {
    workers_.remove_if([](Worker& worker) {
        if (!worker.finished->load(std::memory_order_acquire)) return false;
        worker.thread.join();
        return true;
    });
}

}  // namespace velmor::host
