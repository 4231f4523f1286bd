#pragma once

// The stand-in runtime's state for the whole process, as the real runtime
// shares its browser process: the record it writes, the page's script, and the
// queue its completion handlers and the page's steps run from.

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "com_object.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::stand_in {

using Json = nlohmann::json;
using platform::windows::narrow;
using platform::windows::widen;

constexpr UINT run_posted_message = WM_APP + 40;
constexpr UINT_PTR step_timer = 1;
constexpr UINT step_interval_ms = 50;
// The browser process's messages keep arriving, whatever the shell does.
constexpr UINT_PTR heartbeat_timer = 2;
constexpr UINT heartbeat_interval_ms = 20;

inline std::wstring variable(const wchar_t* name) {
    wchar_t value[4096];
    DWORD length = ::GetEnvironmentVariableW(name, value, std::size(value));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

class Runtime {
public:
    static Runtime& get() {
        static Runtime runtime;
        return runtime;
    }

    void record(Json entry) {
        std::wstring path = variable(L"VELMOR_STAND_IN_RECORD");
        if (path.empty()) return;
        if (FILE* file = ::_wfopen(path.c_str(), L"ab")) {
            std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
            std::fwrite(line.data(), 1, line.size(), file);
            std::fclose(file);
        }
    }
    std::string mode() const { return narrow(variable(L"VELMOR_STAND_IN_MODE")); }
    std::vector<Json> script() const {
        std::vector<Json> steps;
        std::ifstream file(std::filesystem::path(variable(L"VELMOR_STAND_IN_SCRIPT")));
        for (std::string line; std::getline(file, line);) {
            if (!line.empty()) steps.push_back(Json::parse(line));
        }
        return steps;
    }

    // Runs `work` from this runtime's own message, later, on this thread.
    void post(std::function<void()> work) {
        posted_.push_back(std::move(work));
        ::PostMessageW(window(), run_posted_message, 0, 0);
    }
    // Calls one of the shell's handlers, noting that it runs.
    template <typename Call>
    void call_handler(Call&& call) {
        ++in_handler_;
        call();
        --in_handler_;
        // Work held back while the handler ran.
        if (in_handler_ == 0 && !posted_.empty()) ::PostMessageW(window(), run_posted_message, 0, 0);
    }
    void start_steps(std::function<bool()> step) {
        step_ = std::move(step);
        ::SetTimer(window(), step_timer, step_interval_ms, nullptr);
    }
    void stop_steps() {
        ::KillTimer(window(), step_timer);
        step_ = nullptr;
    }
    int next_controller_attempt() { return ++controller_attempts_; }
    int next_environment_attempt() { return ++environment_attempts_; }

private:
    HWND window() {
        if (window_ == nullptr) {
            WNDCLASSW window_class{};
            window_class.lpfnWndProc = &Runtime::procedure;
            window_class.hInstance = ::GetModuleHandleW(nullptr);
            window_class.lpszClassName = L"VelmorStandInRuntime";
            ::RegisterClassW(&window_class);
            window_ = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        window_class.hInstance, nullptr);
            ::SetTimer(window_, heartbeat_timer, heartbeat_interval_ms, nullptr);
        }
        return window_;
    }
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        Runtime& runtime = get();
        if (message != run_posted_message && message != WM_TIMER) {
            return ::DefWindowProcW(window, message, wparam, lparam);
        }
        if (runtime.in_handler_ > 0) {
            // A modal loop inside a handler, which the runtime does not support:
            // its work waits until the handler returns.
            if (!runtime.reentered_) runtime.record({{"event", "reentered"}});
            runtime.reentered_ = true;
            return 0;
        }
        if (message == run_posted_message) {
            while (!runtime.posted_.empty() && runtime.in_handler_ == 0) {
                auto work = std::move(runtime.posted_.front());
                runtime.posted_.pop_front();
                work();
            }
        } else if (message == WM_TIMER && wparam == step_timer && runtime.step_) {
            if (!runtime.step_()) runtime.stop_steps();
        }
        return 0;
    }

    HWND window_ = nullptr;
    std::deque<std::function<void()>> posted_;
    std::function<bool()> step_;
    int in_handler_ = 0;
    bool reentered_ = false;
    int controller_attempts_ = 0;
    int environment_attempts_ = 0;
};

inline void record(Json entry) {
    Runtime::get().record(std::move(entry));
}

}  // namespace velmor::stand_in
