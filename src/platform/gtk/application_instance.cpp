#include "platform/gtk/application_instance.hpp"

#include <cstdio>

namespace velmor::platform::gtk {

ApplicationInstance::ApplicationInstance(const std::string& instance_id)
    : application_(instance_id.empty() ? gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE)
                                       : gtk_application_new(instance_id.c_str(), G_APPLICATION_DEFAULT_FLAGS)) {
    g_signal_connect(application_, "activate", G_CALLBACK(&ApplicationInstance::on_activate), nullptr);
    // Without a session bus GLib registers the application as a local one.
    // Any other failure costs only the uniqueness: the window is shown anyway.
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
        std::fprintf(stderr, "one window per copy is not kept: %s\n", error->message);
        g_error_free(error);
    }
}

ApplicationInstance::~ApplicationInstance() {
    g_object_unref(application_);
}

bool ApplicationInstance::held_elsewhere() const {
    GApplication* application = G_APPLICATION(application_);
    return g_application_get_is_registered(application) && g_application_get_is_remote(application);
}

void ApplicationInstance::adopt(GtkWindow* window) {
    // The application is held while the window exists.
    gtk_application_add_window(application_, window);
}

int ApplicationInstance::run() {
    // Takes no command line: GLib's and GTK's options are not offered. Where
    // the id is held elsewhere, this sends the holder its activation and
    // returns once it has left; here it presents the window, then runs the
    // loop while the window exists and leaves the session bus cleanly.
    return g_application_run(G_APPLICATION(application_), 0, nullptr);
}

void ApplicationInstance::on_activate(GApplication* application, gpointer) {
    // GtkApplication forgets a window once it is destroyed: a request that
    // arrives while the window closes finds none.
    if (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application))) {
        gtk_window_present(GTK_WINDOW(windows->data));
    }
}

}  // namespace velmor::platform::gtk
