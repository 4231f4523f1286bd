/*
 * Tests that WorkerThreads::stop_and_join asks every running task to stop through its stop_token
 * and waits for each to return. Two tasks block until stopped, and a third finishes at once. A
 * task spawned after closing must never run, and that is checked after a second close.
 */
#include "host/task_runner.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace velmor::host {
namespace {

TEST(WorkerThreads, ClosingStopsEveryRunningTaskAndWaitsForIt) {
    std::atomic<int> started = 0;
    std::atomic<int> cleaned_up = 0;
    // Each task holds on until it is asked to stop, as a stalled download would.
    auto stalled_task = [&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        ++started;
        // The predicate is always false, so the wait ends only when a stop is requested.
        woken.wait(lock, stop, [] { return false; });
        ++cleaned_up;
    };
    WorkerThreads workers;
    workers.spawn(stalled_task);
    workers.spawn(stalled_task);
    workers.spawn([&](std::stop_token) { ++started; });
    while (started < 3) std::this_thread::yield();

    workers.stop_and_join();
    EXPECT_EQ(cleaned_up, 2) << "both stalled tasks ended before closing returned";

    bool ran_after_close = false;
    workers.spawn([&](std::stop_token) { ran_after_close = true; });
    workers.stop_and_join();
    // The flag is read only after the second close, which would have waited for the task had it
    // run.
    EXPECT_FALSE(ran_after_close) << "a task started after closing is dropped";
}

}  // namespace
}  // namespace velmor::host
