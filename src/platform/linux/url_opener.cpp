#include "platform/url_opener.hpp"

#include <gio/gio.h>

namespace velmor::platform {

std::expected<void, std::string> open_with_default_handler(const std::string& url) {
    // GIO finds the handler for the scheme and starts it with the address as
    // its own argument vector entry; nothing on the way parses it as a command.
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string description = error != nullptr ? error->message : "the handler could not be started";
    g_clear_error(&error);
    return std::unexpected(description);
}

}  // namespace velmor::platform
