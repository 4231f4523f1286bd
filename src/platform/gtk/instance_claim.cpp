#include "platform/gtk/instance_claim.hpp"

#include <cstdio>

namespace velmor::platform::gtk {

InstanceClaim::InstanceClaim(const std::string& instance_id)
    : application_(gtk_application_new(instance_id.c_str(), G_APPLICATION_DEFAULT_FLAGS)) {
    g_signal_connect(application_, "activate", G_CALLBACK(&InstanceClaim::on_activate), nullptr);
    // Without a session bus GLib registers the application as a local one.
    // Any other failure costs only the uniqueness: the window is shown anyway.
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
        std::fprintf(stderr, "one window per copy is not kept: %s\n", error->message);
        g_error_free(error);
    }
}

InstanceClaim::~InstanceClaim() {
    g_object_unref(application_);
}

bool InstanceClaim::held_elsewhere() const {
    GApplication* application = G_APPLICATION(application_);
    return g_application_get_is_registered(application) && g_application_get_is_remote(application);
}

void InstanceClaim::bring_holder_to_front() {
    // The request is sent without waiting for an answer; it must leave before the process ends.
    g_application_activate(G_APPLICATION(application_));
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_))) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
}

void InstanceClaim::adopt(GtkWindow* window) {
    gtk_application_add_window(application_, window);
}

void InstanceClaim::on_activate(GApplication* application, gpointer) {
    // GtkApplication forgets a window once it is destroyed: a request that
    // arrives while the window closes finds none.
    if (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application))) {
        gtk_window_present(GTK_WINDOW(windows->data));
    }
}

}  // namespace velmor::platform::gtk
