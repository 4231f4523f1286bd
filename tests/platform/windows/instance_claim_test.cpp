// One window per launcher copy: who holds an instance id, and whether its window answers.

#include "platform/windows/instance_claim.hpp"

#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace velmor::platform::windows {
namespace {

using namespace std::chrono_literals;

// Each test claims an id of its own: CTest may run them at once, in processes of their own.
constexpr const char* copy_id = "com.velmor.launcher.copy_0123456789abcdef";
constexpr const char* stuck_copy_id = "com.velmor.launcher.copy_00000000deadbeef";
// Short, so that a holder that never answers costs the tests little.
constexpr auto answer_timeout = 200ms;

// A hidden top-level window of the holder's class, made and served by the thread that creates it.
class HolderWindow {
public:
    explicit HolderWindow(const std::wstring& window_class) : window_class_(window_class) {
        WNDCLASSW description{};
        description.lpfnWndProc = ::DefWindowProcW;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = window_class_.c_str();
        ::RegisterClassW(&description);
        window_ = ::CreateWindowExW(0, window_class_.c_str(), L"holder", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    }
    ~HolderWindow() {
        ::DestroyWindow(window_);
        ::UnregisterClassW(window_class_.c_str(), ::GetModuleHandleW(nullptr));
    }
    HolderWindow(const HolderWindow&) = delete;
    HolderWindow& operator=(const HolderWindow&) = delete;

    [[nodiscard]] bool made() const { return window_ != nullptr; }

private:
    std::wstring window_class_;
    HWND window_ = nullptr;
};

std::string this_process() {
    return "process " + std::to_string(::GetCurrentProcessId());
}

TEST(InstanceClaim, TheFirstClaimHoldsAnIdUntilItEndsAndALaterOneHandsOverToItsWindow) {
    std::optional<InstanceClaim> first(std::in_place, copy_id);
    EXPECT_FALSE(first->held_elsewhere());
    EXPECT_EQ(first->note(), "");
    EXPECT_EQ(first->window_class(), L"VelmorLauncherWindow.com.velmor.launcher.copy_0123456789abcdef");
    {
        HolderWindow window(first->window_class());
        ASSERT_TRUE(window.made());
        // A window of this thread answers at once: SendMessageTimeout calls it directly.
        InstanceClaim later(copy_id, answer_timeout);
        EXPECT_TRUE(later.held_elsewhere());
        EXPECT_EQ(later.note(),
                  "The launcher already running for this copy (" + this_process() + ") brings its window to the front");
        EXPECT_FALSE(InstanceClaim("com.velmor.launcher.copy_fedcba9876543210", answer_timeout).held_elsewhere());
    }

    first.reset();
    EXPECT_FALSE(InstanceClaim(copy_id, answer_timeout).held_elsewhere());
}

TEST(InstanceClaim, AHolderWithoutAnAnsweringWindowIsLeftAloneAndTheNoteSaysWhy) {
    InstanceClaim first(stuck_copy_id);
    {
        InstanceClaim later(stuck_copy_id, answer_timeout);
        EXPECT_FALSE(later.held_elsewhere());
        EXPECT_EQ(later.note(),
                  "No window of the launcher holding this copy's name showed within 0.2 s; this "
                  "start opens a window of its own");
    }

    // The holder's window belongs to a thread that takes no messages, as a stopped launcher's does.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE shown = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread stuck([&] {
        HolderWindow window(first.window_class());
        ::SetEvent(shown);
        ::WaitForSingleObject(release, INFINITE);
    });
    ::WaitForSingleObject(shown, INFINITE);
    InstanceClaim later(stuck_copy_id, answer_timeout);
    ::SetEvent(release);
    stuck.join();
    ::CloseHandle(release);
    ::CloseHandle(shown);
    EXPECT_FALSE(later.held_elsewhere());
    EXPECT_EQ(later.note(), "The launcher holding this copy's name (" + this_process() +
                                ") did not answer within 0.2 s; this start opens a window of its own");
}

TEST(InstanceClaim, AnEmptyIdIsNeverHeld) {
    InstanceClaim first("");
    EXPECT_FALSE(InstanceClaim("").held_elsewhere());
    EXPECT_FALSE(first.held_elsewhere());
    // Nobody shows the window: asking it to the front does nothing.
    first.bring_holder_to_front();
}

}  // namespace
}  // namespace velmor::platform::windows
