#pragma once

// One window per launcher copy on Windows: the first process of an instance id
// holds a named mutex for as long as it runs, and its window's class is named
// after the id, so that a later process can find that window and raise it.

#include <string>
#include <string_view>

#include "platform/windows/owned_handle.hpp"

namespace velmor::platform::windows {

// The message a later process sends to the holder's window: come to the front.
inline constexpr UINT bring_to_front_message = WM_APP + 2;

class InstanceClaim {
public:
    // An empty id claims nothing: every process then has a window of its own.
    explicit InstanceClaim(std::string_view instance_id);

    // Whether another process (or another claim in this one) holds the id.
    [[nodiscard]] bool held_elsewhere() const { return held_elsewhere_; }
    // The class name of the window the holder shows.
    [[nodiscard]] const std::wstring& window_class() const { return window_class_; }
    // Asks the holder's window to come to the front, letting it take the
    // foreground from this process. Nothing when it shows no window yet.
    void bring_holder_to_front() const;

private:
    OwnedHandle mutex_;
    std::wstring window_class_;
    bool held_elsewhere_ = false;
};

}  // namespace velmor::platform::windows
