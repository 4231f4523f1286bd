#include "platform/window_shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <variant>

#include <shlobj.h>
#include <shlwapi.h>

#include "foundation/launcher_context.hpp"
#include "platform/own_environment.hpp"
#include "platform/page_bridge/message.hpp"
#include "platform/page_bridge/page_files.hpp"
#include "platform/page_bridge/script.hpp"
#include "platform/pending_work.hpp"
#include "platform/startup_failure.hpp"
#include "platform/system_error.hpp"
#include "platform/windows/com_handler.hpp"
#include "platform/windows/environment_options.hpp"
#include "platform/windows/instance_claim.hpp"
#include "platform/windows/webview2.hpp"
#include "platform/windows/webview2_runtime.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/window_fit.hpp"

namespace velmor::platform {
namespace {

using windows::ComPointer;
using windows::make_handler;
using windows::narrow;
using windows::widen;

// The page's own origin. Requests to it never leave the process: the web view
// asks the shell for every one of them, and ".invalid" resolves nowhere.
constexpr std::string_view page_origin = "https://launcher.velmor.invalid";
constexpr UINT run_pending_message = WM_APP + 1;
// A failure the window reports from its own procedure, never from inside a
// handler of the runtime, where a modal loop is not supported.
constexpr UINT report_failure_message = WM_APP + 3;
// Controller creation that fails is tried again in a new environment, as
// often as this.
constexpr int controller_retries = 2;

// COM results mostly wrap a system error, whose own text says more.
std::string describe_result(HRESULT result) {
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) return describe_system_error(HRESULT_CODE(result));
    return describe_system_error(static_cast<int>(result));
}

// A COM out-string as UTF-8, freed.
std::string take_string(LPWSTR text) {
    if (text == nullptr) return {};
    std::string utf8 = narrow(text);
    ::CoTaskMemFree(text);
    return utf8;
}

// An icon of the given size from PNG bytes, which icon resources may hold.
HICON icon_from_png(std::string_view png, int size) {
    if (png.empty()) return nullptr;
    auto* bytes = reinterpret_cast<PBYTE>(const_cast<char*>(png.data()));
    return ::CreateIconFromResourceEx(bytes, static_cast<DWORD>(png.size()), TRUE, 0x00030000, size, size,
                                      LR_DEFAULTCOLOR);
}

// A monitor's work area (the screen less the taskbar); empty when unknown.
ScreenRectangle work_area_of(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    if (!::GetMonitorInfoW(monitor, &info)) return {};
    const RECT& area = info.rcWork;
    return {.left = area.left, .top = area.top, .width = area.right - area.left, .height = area.bottom - area.top};
}

// The player's WebView2 profile: cookies, caches and the like of the page.
std::expected<std::filesystem::path, std::string> web_view_data_folder() {
    PWSTR local = nullptr;
    HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
    if (FAILED(result)) {
        ::CoTaskMemFree(local);
        return std::unexpected("the local application data folder is unknown: " + describe_result(result));
    }
    std::filesystem::path folder = std::filesystem::path(local) / widen(launcher_folder_name) / L"WebView2";
    ::CoTaskMemFree(local);
    return folder;
}

class Win32WindowShell final : public WindowShell, private bridge::EventSink, private bridge::MainThread {
public:
    explicit Win32WindowShell(ShellSettings settings) : settings_(std::move(settings)), claim_(settings_.instance_id) {}

    ~Win32WindowShell() override {
        pending_.close();
        if (window_ != nullptr) ::DestroyWindow(window_);
        for (HICON icon : icons_) {
            if (icon != nullptr) ::DestroyIcon(icon);
        }
    }

    std::expected<void, std::string> build(windows::WebView2Runtime runtime);

    bool shown_elsewhere() const override { return claim_.held_elsewhere(); }
    std::string instance_note() const override { return claim_.note(); }
    bridge::EventSink& events() override { return *this; }
    bridge::MainThread& main_thread() override { return *this; }
    void set_call_handler(CallHandler handler) override { handler_ = std::move(handler); }
    int run() override;
    void close() override {
        if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    }

private:
    // Any thread may post; the wake-up goes to the window's handle as it was
    // made, which the main thread never changes (a closed window drops it).
    void post(std::function<void()> work) override {
        if (pending_.add(std::move(work))) ::PostMessageW(wake_target_, run_pending_message, 0, 0);
    }
    void emit(std::string_view event, Json payload) override {
        // Events share the queue with answers, so they reach the page in the order sent.
        post([this, name = std::string(event), payload = std::move(payload)] {
            send_to_page(
                page_bridge::event_message(name, payload.dump(-1, ' ', false, Json::error_handler_t::replace)));
        });
    }

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    std::expected<void, std::string> create_window();
    void place_window();
    void fit_to(const ScreenRectangle& work_area, UINT dpi, std::optional<POINT> top_left);
    void fit_view();

    HRESULT start_environment();
    HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
    HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
    void controller_failed(HRESULT result);
    std::expected<void, std::string> configure_view();
    void serve_page_file(ICoreWebView2WebResourceRequestedEventArgs* arguments);
    void handle_message(ICoreWebView2WebMessageReceivedEventArgs* arguments);
    void handle_window_operation(const page_bridge::WindowOperation& operation);
    void send_to_page(const std::string& message);
    // A failure after the window opened: posted to the window, which tells
    // the player and closes.
    void fail(std::string_view description);
    void report_failure();
    void close_view();

    ShellSettings settings_;
    // Claimed before anything is built, so that a second start of the same
    // copy ends without loading the web view.
    windows::InstanceClaim claim_;
    PendingWork pending_;
    CallHandler handler_;
    HWND window_ = nullptr;
    HWND wake_target_ = nullptr;
    HICON icons_[2] = {nullptr, nullptr};
    // The page's zoom in the window: below 1 where the monitor is smaller than the page.
    double zoom_ = 1.0;
    windows::WebView2Runtime runtime_;
    std::filesystem::path data_folder_;
    int controller_retries_left_ = controller_retries;
    std::string failure_;
    ComPointer<ICoreWebView2Environment> environment_;
    ComPointer<ICoreWebView2Controller> controller_;
    ComPointer<ICoreWebView2> view_;
    int exit_status_ = 0;
};

std::expected<void, std::string> Win32WindowShell::build(windows::WebView2Runtime runtime) {
    runtime_ = runtime;
    if (auto made = create_window(); !made) return made;

    auto data_folder = web_view_data_folder();
    if (!data_folder) return std::unexpected(data_folder.error());
    data_folder_ = std::move(*data_folder);
    // The web view's first frame, before the page paints: the runtime reads
    // this as the environment is made (set on the controller, it comes after
    // a white frame).
    auto rgb = settings_.background_rgb;
    char argb[9];
    std::snprintf(argb, sizeof argb, "FF%06X", static_cast<unsigned>(rgb & 0xffffff));
    set_for_this_process_only("WEBVIEW2_DEFAULT_BACKGROUND_COLOR", argb);
    if (HRESULT result = start_environment(); FAILED(result)) {
        return std::unexpected("The WebView2 Runtime could not start: " + describe_result(result));
    }
    return {};
}

HRESULT Win32WindowShell::start_environment() {
    ComPointer<ICoreWebView2EnvironmentOptions> options(
        new windows::EnvironmentOptions(widen(VELMOR_WEBVIEW2_TARGET_VERSION)));
    auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); });
    return runtime_.create_environment(true, 0, data_folder_.c_str(), options.get(), created.get());
}

std::expected<void, std::string> Win32WindowShell::create_window() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    icons_[0] = icon_from_png(settings_.icon_png, ::GetSystemMetrics(SM_CXICON));
    icons_[1] = icon_from_png(settings_.icon_png, ::GetSystemMetrics(SM_CXSMICON));
    auto rgb = settings_.background_rgb;
    WNDCLASSEXW window_class{
        .cbSize = sizeof(WNDCLASSEXW),
        .style = CS_HREDRAW | CS_VREDRAW,
        .lpfnWndProc = &Win32WindowShell::window_procedure,
        .cbClsExtra = 0,
        .cbWndExtra = 0,
        .hInstance = instance,
        .hIcon = icons_[0],
        .hCursor = ::LoadCursorW(nullptr, IDC_ARROW),
        .hbrBackground = ::CreateSolidBrush(RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff)),
        .lpszMenuName = nullptr,
        .lpszClassName = claim_.window_class().c_str(),
        .hIconSm = icons_[1],
    };
    if (::RegisterClassExW(&window_class) == 0) {
        return std::unexpected("the window class could not be registered: " +
                               describe_system_error(static_cast<int>(::GetLastError())));
    }
    std::wstring title = widen(settings_.title);
    // A popup window has no frame or title bar: the page draws its own, and
    // its navigation bar moves the window. The system menu keeps Alt+F4 and
    // the taskbar's minimise.
    window_ = ::CreateWindowExW(WS_EX_APPWINDOW, window_class.lpszClassName, title.c_str(),
                                WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                                1, 1, nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
        return std::unexpected("the window could not be created: " +
                               describe_system_error(static_cast<int>(::GetLastError())));
    }
    wake_target_ = window_;
    place_window();
    return {};
}

// Centres the window in the work area of the monitor under the mouse.
void Win32WindowShell::place_window() {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ScreenRectangle area = work_area_of(::MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY));
    // On that monitor first, so that the window has its scale.
    ::SetWindowPos(window_, nullptr, area.left, area.top, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
    fit_to(area, ::GetDpiForWindow(window_), std::nullopt);
}

// The page's size at `dpi`, or where the work area is smaller the largest
// size of the page's shape that fits, with the page zoomed to match; centred,
// or at `top_left` as far as the window stays inside the work area.
void Win32WindowShell::fit_to(const ScreenRectangle& work_area, UINT dpi, std::optional<POINT> top_left) {
    double scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
    FittedSize size = fit_page(settings_.width, settings_.height, scale, work_area);
    ScreenRectangle frame =
        top_left ? moved_inside({.left = top_left->x, .top = top_left->y, .width = size.width, .height = size.height},
                                work_area)
                 : centred(size, work_area);
    zoom_ = size.zoom;
    if (controller_) controller_->put_ZoomFactor(zoom_);
    ::SetWindowPos(window_, nullptr, frame.left, frame.top, frame.width, frame.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowShell::fit_view() {
    if (!controller_) return;
    RECT bounds{};
    ::GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);
}

int Win32WindowShell::run() {
    if (shown_elsewhere()) {
        claim_.bring_holder_to_front();
        return 0;
    }
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return exit_status_;
}

LRESULT CALLBACK Win32WindowShell::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* shell = reinterpret_cast<Win32WindowShell*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (shell == nullptr || shell->window_ != window) return ::DefWindowProcW(window, message, wparam, lparam);
    return shell->handle(message, wparam, lparam);
}

LRESULT Win32WindowShell::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case run_pending_message:
            pending_.run();
            return 0;
        case windows::bring_to_front_message:
            if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
            ::SetForegroundWindow(window_);
            return 0;
        case WM_SIZE:
            // The web view hears nothing of a minimize: hidden, its page stops drawing.
            if (controller_) controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
            if (wparam != SIZE_MINIMIZED) fit_view();
            return 0;
        case WM_MOVE:
            if (controller_) controller_->NotifyParentWindowPositionChanged();
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale, or the scale changed: the
            // window is fitted to that monitor anew, at the place the system
            // suggests as far as it stays inside the work area.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            fit_to(work_area_of(::MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST)), HIWORD(wparam),
                   POINT{.x = suggested->left, .y = suggested->top});
            return 0;
        }
        case WM_SETFOCUS:
            if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case report_failure_message:
            report_failure();
            return 0;
        case WM_DESTROY:
            close_view();
            window_ = nullptr;
            ::PostQuitMessage(exit_status_);
            return 0;
        default:
            return ::DefWindowProcW(window_, message, wparam, lparam);
    }
}

// A window closed while the web view was being made ends its creation with
// E_ABORT, or with whatever the runtime was doing: there is nothing to report.
HRESULT Win32WindowShell::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (window_ == nullptr) return S_OK;
    if (FAILED(result) || environment == nullptr) {
        fail("The WebView2 Runtime could not start: " + describe_result(result));
        return S_OK;
    }
    environment_ = ComPointer<ICoreWebView2Environment>::share(environment);
    auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this](HRESULT result, ICoreWebView2Controller* controller) { return on_controller(result, controller); });
    result = environment_->CreateCoreWebView2Controller(window_, created.get());
    if (FAILED(result)) controller_failed(result);
    return S_OK;
}

HRESULT Win32WindowShell::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (window_ == nullptr) {
        if (controller != nullptr) controller->Close();
        return S_OK;
    }
    if (FAILED(result) || controller == nullptr) {
        controller_failed(result);
        return S_OK;
    }
    controller_ = ComPointer<ICoreWebView2Controller>::share(controller);
    if (auto configured = configure_view(); !configured) fail(configured.error());
    return S_OK;
}

// The runtime's advice: a controller that could not be made may be made in a
// new environment, unless the runtime's state forbids it.
void Win32WindowShell::controller_failed(HRESULT result) {
    if (result != HRESULT_FROM_WIN32(ERROR_INVALID_STATE) && controller_retries_left_ > 0) {
        --controller_retries_left_;
        environment_.reset();
        HRESULT started = start_environment();
        if (SUCCEEDED(started)) return;
        fail("The WebView2 Runtime could not start: " + describe_result(started));
        return;
    }
    fail("The web view could not be created: " + describe_result(result));
}

std::expected<void, std::string> Win32WindowShell::configure_view() {
    HRESULT result = controller_->get_CoreWebView2(view_.put());
    if (FAILED(result)) return std::unexpected("The web view could not be created: " + describe_result(result));

    ComPointer<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(settings.put()))) {
        bool tools = settings_.developer_tools;
        settings->put_AreDevToolsEnabled(tools);
        settings->put_AreDefaultContextMenusEnabled(tools);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);
        settings->put_IsWebMessageEnabled(TRUE);
        // Reload, find and print keys belong to a browser, not to the launcher.
        if (auto keys = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
            keys->put_AreBrowserAcceleratorKeysEnabled(tools);
        }
        // Character passwords stay in the launcher's own store, never in the web view's.
        if (auto autofill = settings.as<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
            autofill->put_IsPasswordAutosaveEnabled(FALSE);
            autofill->put_IsGeneralAutofillEnabled(FALSE);
        }
    }
    controller_->put_ZoomFactor(zoom_);
    fit_view();
    controller_->put_IsVisible(!::IsIconic(window_));

    EventRegistrationToken token{};
    std::wstring every_page_file = widen(page_origin) + L"/*";
    view_->AddWebResourceRequestedFilter(every_page_file.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    auto serve = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) {
            serve_page_file(arguments);
            return S_OK;
        });
    view_->add_WebResourceRequested(serve.get(), &token);

    auto receive = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) {
            handle_message(arguments);
            return S_OK;
        });
    view_->add_WebMessageReceived(receive.get(), &token);

    // The page stays on its own origin; links go to the browser through a command.
    auto stay = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* arguments) {
            LPWSTR address = nullptr;
            arguments->get_Uri(&address);
            if (!page_bridge::page_path(take_string(address), page_origin)) arguments->put_Cancel(TRUE);
            return S_OK;
        });
    view_->add_NavigationStarting(stay.get(), &token);

    auto no_new_windows = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* arguments) {
            arguments->put_Handled(TRUE);
            return S_OK;
        });
    view_->add_NewWindowRequested(no_new_windows.get(), &token);

    // The page needs no camera, microphone, location or notifications.
    auto deny = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
        IID_ICoreWebView2PermissionRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* arguments) {
            arguments->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
        });
    view_->add_PermissionRequested(deny.get(), &token);

    // A crashed page comes back; without its browser process the window cannot go on.
    auto recover = make_handler<ICoreWebView2ProcessFailedEventHandler>(
        IID_ICoreWebView2ProcessFailedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* arguments) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            arguments->get_ProcessFailedKind(&kind);
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                fail("The WebView2 Runtime stopped.");
            } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                       kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
                if (view_) view_->Reload();
            }
            return S_OK;
        });
    view_->add_ProcessFailed(recover.get(), &token);

    // The page loads once the bridge is in place for it.
    std::wstring script = widen(page_bridge::bridge_script(page_bridge::Channel::WebMessages, settings_.bridge_key,
                                                           settings_.drag_region_selector));
    auto load_page = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [this](HRESULT added, LPCWSTR) {
            if (FAILED(added)) {
                fail("The launcher's page could not be prepared: " + describe_result(added));
            } else if (view_) {
                std::wstring entry = widen(std::string(page_origin) + settings_.entry_path);
                view_->Navigate(entry.c_str());
            }
            return S_OK;
        });
    result = view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), load_page.get());
    if (FAILED(result)) {
        return std::unexpected("The launcher's page could not be prepared: " + describe_result(result));
    }
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    return {};
}

void Win32WindowShell::serve_page_file(ICoreWebView2WebResourceRequestedEventArgs* arguments) {
    ComPointer<ICoreWebView2WebResourceRequest> request;
    LPWSTR address = nullptr;
    if (FAILED(arguments->get_Request(request.put())) || FAILED(request->get_Uri(&address))) return;
    auto path = page_bridge::page_path(take_string(address), page_origin);
    const PageFile* file = path ? page_bridge::find_page_file(settings_.page_files, *path) : nullptr;

    static constexpr std::string_view not_found = "Not Found";
    std::string_view body = file != nullptr ? file->bytes : not_found;
    std::string headers = file != nullptr ? "Content-Type: " + std::string(file->mime_type) +
                                                "\r\nContent-Security-Policy: " + settings_.content_security_policy
                                          : std::string("Content-Type: text/plain");
    ComPointer<IStream> stream(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    ComPointer<ICoreWebView2WebResourceResponse> response;
    std::wstring wide_headers = widen(headers);
    HRESULT result = environment_->CreateWebResourceResponse(stream.get(), file != nullptr ? 200 : 404,
                                                             file != nullptr ? L"OK" : L"Not Found",
                                                             wide_headers.c_str(), response.put());
    if (SUCCEEDED(result)) arguments->put_Response(response.get());
}

void Win32WindowShell::handle_message(ICoreWebView2WebMessageReceivedEventArgs* arguments) {
    // Only the page itself speaks to the host, never a frame or a page elsewhere.
    LPWSTR source = nullptr;
    LPWSTR text = nullptr;
    if (FAILED(arguments->get_Source(&source)) || !page_bridge::page_path(take_string(source), page_origin)) {
        std::fputs("bridge: dropped a message from another origin\n", stderr);
        return;
    }
    if (FAILED(arguments->TryGetWebMessageAsString(&text))) {
        std::fputs("bridge: dropped a message that is not text\n", stderr);
        return;
    }
    auto message = page_bridge::read_bridge_message(take_string(text), settings_.bridge_key);
    // Calls without the bridge key get no answer, so their promises never settle.
    if (auto* dropped = std::get_if<page_bridge::DroppedMessage>(&message)) {
        std::fprintf(stderr, "bridge: dropped %s\n", dropped->reason.c_str());
        return;
    }
    if (auto* operation = std::get_if<page_bridge::WindowOperation>(&message)) {
        handle_window_operation(*operation);
        send_to_page(page_bridge::answer_message(operation->id, Json(nullptr)));
        return;
    }
    auto& call = std::get<page_bridge::BridgeCall>(message);
    if (!handler_) {
        std::fputs("bridge: dropped a call before the host listens\n", stderr);
        return;
    }
    handler_(call.command, std::move(call.arguments),
             [this, id = call.id](bridge::Answer answer) { send_to_page(page_bridge::answer_message(id, answer)); });
}

void Win32WindowShell::handle_window_operation(const page_bridge::WindowOperation& operation) {
    if (operation.operation == "minimize") {
        ::ShowWindow(window_, SW_MINIMIZE);
    } else if (operation.operation == "close") {
        close();
    } else if (operation.operation == "drag") {
        // The system's own move loop, as if the press were on a title bar. It
        // is posted: run inside the page's message, it would hold up the page.
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ReleaseCapture();
        ::PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    }
}

void Win32WindowShell::send_to_page(const std::string& message) {
    if (!view_) return;
    std::wstring text = widen(message);
    view_->PostWebMessageAsString(text.c_str());
}

void Win32WindowShell::fail(std::string_view description) {
    // The first failure is the one to tell; a window already gone has no one to tell.
    if (window_ == nullptr || !failure_.empty()) return;
    failure_ = description;
    ::PostMessageW(window_, report_failure_message, 0, 0);
}

void Win32WindowShell::report_failure() {
    close_view();
    ::ShowWindow(window_, SW_HIDE);
    report_startup_failure(settings_.title, "error while running the application", failure_);
    exit_status_ = EXIT_FAILURE;
    ::DestroyWindow(window_);
}

void Win32WindowShell::close_view() {
    pending_.close();
    if (controller_) controller_->Close();
    view_.reset();
    controller_.reset();
}

}  // namespace

std::expected<std::unique_ptr<WindowShell>, std::string> WindowShell::create(ShellSettings settings) {
    // Sizes are the page's, in each monitor's own scale; an embedded manifest
    // may have said so already.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    auto shell = std::make_unique<Win32WindowShell>(std::move(settings));
    if (shell->shown_elsewhere()) return shell;

    auto runtime = windows::find_webview2_runtime();
    if (!runtime) return std::unexpected(runtime.error());
    // WebView2 calls back on this thread, which must be a single-threaded apartment.
    HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) return std::unexpected("COM could not start: " + describe_result(result));
    if (auto built = shell->build(*runtime); !built) return std::unexpected(built.error());
    return shell;
}

}  // namespace velmor::platform
