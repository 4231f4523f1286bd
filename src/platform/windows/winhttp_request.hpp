#pragma once

// One WinHTTP request in asynchronous mode, driven by the thread that owns it.
// Each call that waits for the network returns at once; the owner then waits
// for WinHTTP's completion, a stop or a deadline. A stop or the deadline ends
// the wait, and the request is closed by its owner alone, never under a call
// that another thread is making on it: after a close WinHTTP may hand the
// same handle value to another request.
//
// What WinHTTP's threads write to, the body's buffer included, lives until
// WinHTTP reports the handle closed, which may come after the owner has gone:
// a closed request's pending call can still complete (under wine it runs on
// until the network or its timeout ends it).

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string_view>

#include <windows.h>
#include <winhttp.h>

namespace velmor::platform::windows {

// Why a call ended without its result.
struct RequestFailure {
    enum class Cause {
        System,    // WinHTTP reported `error`
        Stopped,   // the stop was requested
        Deadline,  // the deadline passed
    };
    Cause cause = Cause::System;
    DWORD error = 0;
};

class AsyncRequest {
public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    // Opens a GET request on a connection of a session opened with
    // WINHTTP_FLAG_ASYNC; `handle()` is null when that fails, and
    // GetLastError then says why.
    AsyncRequest(HINTERNET connection, const wchar_t* path, DWORD flags, std::stop_token stop, Deadline deadline);
    // Closes the request; WinHTTP frees what it shares with it once done.
    ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    // For the options and header queries, which do not wait for the network.
    [[nodiscard]] HINTERNET handle() const { return handle_; }

    // Sends the request with `headers` (none when null) and waits for the response head.
    [[nodiscard]] std::expected<void, RequestFailure> send(const wchar_t* headers);
    // Reads up to `size` bytes of the body; empty at its end. The bytes stay
    // valid until the next call.
    [[nodiscard]] std::expected<std::string_view, RequestFailure> read(DWORD size);

private:
    struct State;
    static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length);
    // Makes one call whose completion arrives through the callback, and waits for it.
    template <typename Call>
    std::expected<DWORD, RequestFailure> complete(Call call);
    [[nodiscard]] std::optional<RequestFailure> interruption() const;

    HINTERNET handle_ = nullptr;
    State* state_ = nullptr;  // WinHTTP's to free once the handle is reported closed
    std::stop_token stop_;
    Deadline deadline_;
};

}  // namespace velmor::platform::windows
