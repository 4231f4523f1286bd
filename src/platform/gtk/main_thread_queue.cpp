/*
 * Posts work from any thread to the GLib main loop: each post accepted by pending_ adds a one-shot
 * idle source that runs pending_ there, holding the queue alive through a heap shared pointer
 * until the source is gone.
 */
#include "platform/gtk/main_thread_queue.hpp"

#include <memory>

#include <glib.h>

#include "platform/gtk/hand_over.hpp"

namespace velmor::platform::gtk {

// The queue must already be owned by a shared_ptr, or shared_from_this fails.
void MainThreadQueue::post(std::function<void()> work) {
    if (!pending_.add(std::move(work))) return;
    // The idle source keeps the queue alive until it has run.
    auto* keep_alive = new std::shared_ptr<MainThreadQueue>(shared_from_this());
    handing_over(keep_alive);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            taking_over(data);
            (*static_cast<std::shared_ptr<MainThreadQueue>*>(data))->pending_.run();
            return G_SOURCE_REMOVE;
        },
        keep_alive,
        [](gpointer data) {
            taking_over(data);
            // Runs once the source ends, after its single run or if destroyed unrun, releasing the
            // keep-alive reference.
            delete static_cast<std::shared_ptr<MainThreadQueue>*>(data);
        });
}

}  // namespace velmor::platform::gtk
