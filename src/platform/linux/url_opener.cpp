#include "platform/url_opener.hpp"

#include <gio/gio.h>

#include "platform/own_environment.hpp"

namespace velmor::platform {

std::expected<void, std::string> open_with_default_handler(const std::string& url) {
    // GIO finds the handler for the scheme and starts it with the address as
    // its own argument vector entry; nothing on the way parses it as a command.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& name : names_set_for_this_process_only()) g_app_launch_context_unsetenv(context, name.c_str());
    GError* error = nullptr;
    bool started = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
    g_object_unref(context);
    if (started) return {};
    std::string description = error != nullptr ? error->message : "the handler could not be started";
    g_clear_error(&error);
    return std::unexpected(description);
}

}  // namespace velmor::platform
