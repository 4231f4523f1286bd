#pragma once

#include <string>

#include <gtk/gtk.h>

namespace velmor::platform::gtk {

// The process's GtkApplication: it runs the main loop while the window is
// open and keeps one window per instance id across processes. The first
// process of an id owns its name on the session bus; a later one finds it
// held and asks the holder to bring its window to the front. Without a
// session bus, or without an id, the process is on its own and keeps a window
// of its own.
class ApplicationInstance {
public:
    explicit ApplicationInstance(const std::string& instance_id);
    ~ApplicationInstance();
    ApplicationInstance(const ApplicationInstance&) = delete;
    ApplicationInstance& operator=(const ApplicationInstance&) = delete;

    // Whether another process holds the instance id.
    [[nodiscard]] bool held_elsewhere() const;
    // The window whose life the main loop follows, and which comes to the
    // front when a later process of the same id asks for it.
    void adopt(GtkWindow* window);
    // Runs the main loop until the adopted window is destroyed. Where another
    // process holds the id, asks it to bring its window to the front and
    // returns at once. Returns the exit status.
    int run();

private:
    static void on_activate(GApplication* application, gpointer);

    GtkApplication* application_ = nullptr;
};

}  // namespace velmor::platform::gtk
