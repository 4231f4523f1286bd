#include "platform/gtk/application_instance.hpp"

#include <cstdio>
#include <optional>

namespace velmor::platform::gtk {
namespace {

// The path at which GApplication exports an application of this id: "/" and
// the id with each "." as "/" and each other character outside [A-Za-z0-9_] as "_".
std::string object_path_of(std::string_view id) {
    std::string path = "/";
    for (char c : id) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        path += c == '.' ? '/' : plain ? c : '_';
    }
    return path;
}

// One method call on the session bus, waiting at most `timeout`: the reply, or the error's text.
struct BusAnswer {
    GVariant* reply = nullptr;
    std::string error;

    BusAnswer() = default;
    BusAnswer(const BusAnswer&) = delete;
    BusAnswer& operator=(const BusAnswer&) = delete;
    ~BusAnswer() {
        if (reply != nullptr) g_variant_unref(reply);
    }
};

void call(BusAnswer& answer, GDBusConnection* bus, const char* destination, const char* path, const char* interface,
          const char* method, GVariant* parameters, const GVariantType* reply_type, std::chrono::milliseconds timeout) {
    GError* error = nullptr;
    answer.reply = g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters, reply_type,
                                               G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeout.count()),
                                               nullptr, &error);
    if (answer.reply == nullptr) {
        answer.error = error->message;
        g_error_free(error);
    }
}

std::optional<bool> name_has_owner(GDBusConnection* bus, const std::string& name, std::chrono::milliseconds timeout) {
    BusAnswer answer;
    call(answer, bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
         g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), timeout);
    if (answer.reply == nullptr) return std::nullopt;
    gboolean owned = FALSE;
    g_variant_get(answer.reply, "(b)", &owned);
    return owned != FALSE;
}

// "process 1234" for the name's owner, as the bus daemon knows it; "another process" when it does not say.
std::string owner_description(GDBusConnection* bus, const std::string& name, std::chrono::milliseconds timeout) {
    BusAnswer answer;
    call(answer, bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
         "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), timeout);
    if (answer.reply == nullptr) return "another process";
    guint32 process = 0;
    g_variant_get(answer.reply, "(u)", &process);
    return "process " + std::to_string(process);
}

std::string seconds_text(std::chrono::milliseconds timeout) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(timeout.count()) / 1000.0);
    return text;
}

}  // namespace

ApplicationInstance::ApplicationInstance(const std::string& instance_id, std::chrono::milliseconds answer_timeout) {
    if (instance_id.empty()) {
        keep_own_window({});
        return;
    }
    claim(instance_id, answer_timeout);
}

ApplicationInstance::~ApplicationInstance() {
    g_clear_object(&application_);
}

void ApplicationInstance::claim(const std::string& instance_id, std::chrono::milliseconds answer_timeout) {
    // Without a session bus nothing tells two starts apart.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return keep_own_window({});

    // GApplication would ask a holder for its actions and wait up to 25 s on
    // one that does not answer. The holder is asked here instead, for what a
    // later start wants of it, and given a few seconds.
    if (name_has_owner(bus, instance_id, answer_timeout).value_or(false)) {
        std::string holder = owner_description(bus, instance_id, answer_timeout);
        // The platform data GtkApplication sends along (the start-up
        // notification id), which lets the holder take the focus.
        application_ = gtk_application_new(instance_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
        GVariantBuilder platform_data;
        g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
        G_APPLICATION_GET_CLASS(application_)->add_platform_data(G_APPLICATION(application_), &platform_data);
        g_clear_object(&application_);

        BusAnswer activated;
        std::string path = object_path_of(instance_id);
        call(activated, bus, instance_id.c_str(), path.c_str(), "org.freedesktop.Application", "Activate",
             g_variant_new("(a{sv})", &platform_data), nullptr, answer_timeout);
        g_object_unref(bus);
        if (activated.reply != nullptr) {
            handed_over_ = true;
            note_ = "The launcher already running for this copy (" + holder + ") brought its window to the front";
            return;
        }
        return keep_own_window("The launcher holding this copy's name on the session bus (" + holder +
                               ") did not answer within " + seconds_text(answer_timeout) + " (" + activated.error +
                               "); this start opens a window of its own");
    }
    g_object_unref(bus);

    application_ = gtk_application_new(instance_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application_, "activate", G_CALLBACK(&ApplicationInstance::on_activate), nullptr);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
        std::string reason = error->message;
        g_error_free(error);
        g_clear_object(&application_);
        return keep_own_window("This copy's name on the session bus could not be taken (" + reason +
                               "); this start opens a window of its own");
    }
    // Another start took the name a moment ago and answered GApplication's
    // question: `run` sends it the activation.
    handed_over_ = g_application_get_is_remote(G_APPLICATION(application_));
}

void ApplicationInstance::keep_own_window(std::string reason) {
    note_ = std::move(reason);
    application_ = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application_, "activate", G_CALLBACK(&ApplicationInstance::on_activate), nullptr);
    (void)g_application_register(G_APPLICATION(application_), nullptr, nullptr);
}

void ApplicationInstance::adopt(GtkWindow* window) {
    // The application is held while the window exists.
    gtk_application_add_window(application_, window);
}

int ApplicationInstance::run() {
    // A holder answered the activation already; nothing is left to run.
    if (application_ == nullptr) return 0;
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
