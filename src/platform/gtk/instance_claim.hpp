#pragma once

#include <string>

#include <gtk/gtk.h>

namespace velmor::platform::gtk {

// One window per instance id across processes, through GtkApplication's
// uniqueness: the first process to claim an id owns its name on the session
// bus; a later one finds it held and asks the holder to show its window.
// Without a session bus every claim succeeds, so each process keeps a window
// of its own.
class InstanceClaim {
public:
    explicit InstanceClaim(const std::string& instance_id);
    ~InstanceClaim();
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

    // Whether another process holds the id.
    [[nodiscard]] bool held_elsewhere() const;
    // Asks the holder to bring its window to the front; returns once the
    // request has left this process.
    void bring_holder_to_front();
    // The window that comes to the front when a later process asks for it.
    void adopt(GtkWindow* window);

private:
    static void on_activate(GApplication* application, gpointer);

    GtkApplication* application_ = nullptr;
};

}  // namespace velmor::platform::gtk
