#include "platform/windows/winhttp_request.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velmor::platform::windows {

struct AsyncRequest::State {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::optional<std::expected<DWORD, DWORD>> completion;  // bytes, or the system's error
    std::vector<char> buffer;                               // the body's bytes, written by WinHTTP
};

namespace {

RequestFailure system_failure(DWORD error) {
    return {RequestFailure::Cause::System, error};
}

}  // namespace

// Runs on WinHTTP's threads, or inside the call that started the work when it
// completes at once; it only records what happened, for the owner to act on.
void CALLBACK AsyncRequest::on_status(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length) {
    auto* state = reinterpret_cast<State*>(context);
    if (state == nullptr) return;
    // The last report for the handle: the owner has closed it and is gone.
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete state;
        return;
    }
    std::lock_guard lock(state->mutex);
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            state->completion = DWORD{0};
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            state->completion = *static_cast<DWORD*>(information);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            state->completion = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            state->completion = std::unexpected(static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError);
            break;
        default:
            return;
    }
    state->changed.notify_all();
}

AsyncRequest::AsyncRequest(HINTERNET connection, const wchar_t* path, DWORD flags, std::stop_token stop,
                           Deadline deadline)
    : stop_(std::move(stop)), deadline_(deadline) {
    handle_ = ::WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   flags);
    if (handle_ == nullptr) return;
    auto state = std::make_unique<State>();
    auto context = reinterpret_cast<DWORD_PTR>(state.get());
    bool reporting = ::WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
                     ::WinHttpSetStatusCallback(handle_, on_status,
                                                WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                                0) != WINHTTP_INVALID_STATUS_CALLBACK;
    if (!reporting) {
        DWORD error = ::GetLastError();
        ::WinHttpCloseHandle(std::exchange(handle_, nullptr));
        ::SetLastError(error);
        return;
    }
    state_ = state.release();
}

AsyncRequest::~AsyncRequest() {
    // A call still under way ends with an error report, and the report of the
    // close comes last and frees the state; nothing here may touch it after.
    if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
}

std::optional<RequestFailure> AsyncRequest::interruption() const {
    if (stop_.stop_requested()) return RequestFailure{RequestFailure::Cause::Stopped};
    if (deadline_ && std::chrono::steady_clock::now() >= *deadline_)
        return RequestFailure{RequestFailure::Cause::Deadline};
    return std::nullopt;
}

template <typename Call>
std::expected<DWORD, RequestFailure> AsyncRequest::complete(Call call) {
    if (auto interrupted = interruption()) return std::unexpected(*interrupted);
    {
        std::lock_guard lock(state_->mutex);
        state_->completion.reset();
    }
    if (!call()) return std::unexpected(system_failure(::GetLastError()));
    std::unique_lock lock(state_->mutex);
    auto completed = [this] { return state_->completion.has_value(); };
    bool done = deadline_ ? state_->changed.wait_until(lock, stop_, *deadline_, completed)
                          : state_->changed.wait(lock, stop_, completed);
    if (!done) {
        // The call goes on until the close ends it; its completion is of no use then.
        return std::unexpected(
            RequestFailure{stop_.stop_requested() ? RequestFailure::Cause::Stopped : RequestFailure::Cause::Deadline});
    }
    auto result = *state_->completion;
    if (!result) return std::unexpected(system_failure(result.error()));
    return *result;
}

std::expected<void, RequestFailure> AsyncRequest::send(const wchar_t* headers) {
    auto context = reinterpret_cast<DWORD_PTR>(state_);
    auto sent = complete([&] {
        return ::WinHttpSendRequest(handle_, headers == nullptr ? WINHTTP_NO_ADDITIONAL_HEADERS : headers,
                                    headers == nullptr ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                                    context);
    });
    if (!sent) return std::unexpected(sent.error());
    auto head = complete([&] { return ::WinHttpReceiveResponse(handle_, nullptr); });
    if (!head) return std::unexpected(head.error());
    return {};
}

std::expected<std::string_view, RequestFailure> AsyncRequest::read(DWORD size) {
    // The wait for bytes is the query's; a read of no more than are there
    // then completes at once (wine's read waits for the whole size in the
    // calling thread, where no stop reaches it).
    auto available = complete([&] { return ::WinHttpQueryDataAvailable(handle_, nullptr); });
    if (!available) return std::unexpected(available.error());
    if (*available == 0) return std::string_view();
    size = std::min(size, *available);
    // No call is under way between two, so the buffer may grow here.
    if (state_->buffer.size() < size) state_->buffer.resize(size);
    // In asynchronous mode the count arrives with the completion, not through the call.
    auto got = complete([&] { return ::WinHttpReadData(handle_, state_->buffer.data(), size, nullptr); });
    if (!got) return std::unexpected(got.error());
    return std::string_view(state_->buffer.data(), *got);
}

}  // namespace velmor::platform::windows
