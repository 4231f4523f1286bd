#pragma once

// The native window that shows the page: one borderless window with a web
// view that serves the page files from memory under a private scheme, places
// the bridge into the page and carries calls, answers and events.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/bridge.hpp"

namespace velmor::platform {

struct PageFile {
    std::string_view path;  // absolute, such as "/index.html"
    std::string_view mime_type;
    std::string_view bytes;
};

struct ShellSettings {
    std::string application_id;
    // Processes with the same instance id share one window: a later one
    // brings the window of the first to the front and ends. Empty: every
    // process has a window of its own.
    std::string instance_id{};
    std::string title;
    int width = 0;
    int height = 0;
    std::string_view icon_png;
    std::span<const PageFile> page_files;
    std::string entry_path;
    std::string content_security_policy;
    // Pressing on an element matching this selector (outside controls) moves the window.
    std::string drag_region_selector;
    std::string bridge_key;
    bool developer_tools = false;
    // What the window and the web view show before the page paints: the
    // page's own background, as 0xRRGGBB, so the window never flashes white.
    std::uint32_t background_rgb = 0x000000;
};

// Called on the main thread for each page call that carries the bridge key,
// with its argument object or the reason it could not be read.
using CallHandler =
    std::function<void(std::string_view command, record::ReadResult<Json> arguments, bridge::Reply reply)>;

class WindowShell {
public:
    // Fails when the display or the web view cannot be set up. When another
    // process already shows the window of the settings' instance id, no window
    // is built here: `shown_elsewhere` tells so, and `run` brings that window
    // to the front and returns 0 at once.
    [[nodiscard]] static std::expected<std::unique_ptr<WindowShell>, std::string> create(ShellSettings settings);

    virtual ~WindowShell() = default;

    // A shell that keeps no instance across processes always shows its own window.
    [[nodiscard]] virtual bool shown_elsewhere() const { return false; }
    // What the shell did when another process held the instance id: handed
    // over to it, or why it shows a window of its own all the same. Empty
    // when nobody else held it.
    [[nodiscard]] virtual std::string instance_note() const { return {}; }
    virtual bridge::EventSink& events() = 0;
    virtual bridge::MainThread& main_thread() = 0;
    virtual void set_call_handler(CallHandler handler) = 0;
    // Shows the window on the page's entry and runs until the window closes.
    virtual int run() = 0;
    virtual void close() = 0;
};

}  // namespace velmor::platform
