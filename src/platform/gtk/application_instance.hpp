#pragma once

#include <chrono>
#include <string>

#include <gtk/gtk.h>

namespace velmor::platform::gtk {

// How long a later start waits for the process that holds its instance id to
// answer before it opens a window of its own.
inline constexpr std::chrono::milliseconds holder_answer_timeout{3000};

// The process's GtkApplication: it runs the main loop while the window is
// open and keeps one window per instance id across processes. The first
// process of an id owns its name on the session bus; a later one asks the
// holder to bring its window to the front and ends. A holder that does not
// answer in time (stopped, hung, or no launcher at all) is left alone: the
// later process then keeps a window of its own, and says so in `note`.
// Without a session bus, or without an id, every process keeps a window of
// its own.
class ApplicationInstance {
public:
    explicit ApplicationInstance(const std::string& instance_id,
                                 std::chrono::milliseconds answer_timeout = holder_answer_timeout);
    ~ApplicationInstance();
    ApplicationInstance(const ApplicationInstance&) = delete;
    ApplicationInstance& operator=(const ApplicationInstance&) = delete;

    // Whether another process holds the instance id and has brought its window to the front.
    [[nodiscard]] bool held_elsewhere() const { return handed_over_; }
    // What this process did about an instance id that another process held:
    // handed over to it, or opened its own window and why. Empty otherwise.
    [[nodiscard]] const std::string& note() const { return note_; }
    // The window whose life the main loop follows, and which comes to the
    // front when a later process of the same id asks for it.
    void adopt(GtkWindow* window);
    // Runs the main loop until the adopted window is destroyed, and returns
    // the exit status; 0 at once where another process holds the id.
    int run();

private:
    void claim(const std::string& instance_id, std::chrono::milliseconds answer_timeout);
    void keep_own_window(std::string reason);
    static void on_activate(GApplication* application, gpointer);

    GtkApplication* application_ = nullptr;
    bool handed_over_ = false;
    std::string note_;
};

}  // namespace velmor::platform::gtk
