#pragma once

// One window per launcher copy on Windows: the first process of an instance id
// holds a named mutex for as long as it runs, and its window's class is named
// after the id, so that a later process can find that window and raise it.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/windows/owned_handle.hpp"

namespace velmor::platform::windows {

// The message a later process sends to the holder's window: come to the front.
inline constexpr UINT bring_to_front_message = WM_APP + 2;

// How long a later process waits for the holder's window to show and answer
// before it opens a window of its own.
inline constexpr std::chrono::milliseconds holder_answer_timeout{3000};

class InstanceClaim {
public:
    // An empty id claims nothing: every process then has a window of its own.
    explicit InstanceClaim(std::string_view instance_id,
                           std::chrono::milliseconds answer_timeout = holder_answer_timeout);

    // Whether another process (or another claim in this one) holds the id and
    // shows a window that answers. A holder without one (stopped, hung, or a
    // program that merely made the mutex) counts as none.
    [[nodiscard]] bool held_elsewhere() const { return held_elsewhere_; }
    // What this claim found when the id was held: the holder that will bring
    // its window to the front, or why this process opens its own. Empty when
    // nobody held the id.
    [[nodiscard]] const std::string& note() const { return note_; }
    // The class name of the window the holder shows.
    [[nodiscard]] const std::wstring& window_class() const { return window_class_; }
    // Asks the holder's window to come to the front, letting it take the
    // foreground from this process. Nothing when it shows no window.
    void bring_holder_to_front() const;

private:
    void look_for_answering_holder(std::chrono::milliseconds answer_timeout);

    OwnedHandle mutex_;
    std::wstring window_class_;
    bool held_elsewhere_ = false;
    std::string note_;
};

}  // namespace velmor::platform::windows
