#include "platform/gtk/main_thread_queue.hpp"

#include <memory>

#include <glib.h>

namespace velmor::platform::gtk {

void MainThreadQueue::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    pending_.push_back(std::move(work));
    if (scheduled_) return;
    scheduled_ = true;
    // The idle source keeps the queue alive until it has run.
    auto* keep_alive = new std::shared_ptr<MainThreadQueue>(shared_from_this());
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<MainThreadQueue>*>(data))->drain();
            return G_SOURCE_REMOVE;
        },
        keep_alive, [](gpointer data) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(data); });
}

void MainThreadQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_.clear();
}

void MainThreadQueue::drain() {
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

}  // namespace velmor::platform::gtk
