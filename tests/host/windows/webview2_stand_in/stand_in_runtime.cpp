// A stand-in for the WebView2 runtime, for the tests of the Windows window
// under wine. It is a test double: wine has no WebView2 runtime, and this DLL
// renders nothing of a page. It is recorded in the test prefix's registry as an
// installed runtime and exports the runtime's entry point, so the launcher
// finds and starts it as it would the real one, and it plays the page's part
// from a script:
//   - after Navigate it asks the shell's resource handler for the document and
//     for each file the document names (src= and href=), then for the paths
//     the script asks for, and records each response;
//   - it sends the script's bridge calls and window operations as web
//     messages with the key of the bridge script placed at document creation,
//     and records what the shell posts back (answers and events);
//   - it records the controller's bounds, visibility, zoom and background
//     colour, and raises process failures on request.
// Its completion handlers run from its own posted messages, as the runtime's
// do; a message of its own that arrives while one of its handlers runs (a modal
// loop inside a handler) is recorded as "reentered".
//
// Environment of the launcher under test:
//   VELMOR_STAND_IN_RECORD  the file it appends its records to, one JSON object a line
//   VELMOR_STAND_IN_SCRIPT  the page's steps, one JSON object a line (optional)
//   VELMOR_STAND_IN_MODE    a failure to play: fail-at-once, fail-environment,
//                           fail-every-controller, controller-invalid-state,
//                           fail-first-controller, abort (creation waits for the window to close)
#include <cstdio>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <shlwapi.h>

#include "com_object.hpp"

namespace velmor::stand_in {
namespace {

using Json = nlohmann::json;

constexpr std::wstring_view page_origin = L"https://launcher.velmor.invalid";
constexpr UINT run_posted_message = WM_APP + 40;
constexpr UINT_PTR step_timer = 1;
constexpr UINT step_interval_ms = 50;
// The browser process's messages keep arriving, whatever the shell does.
constexpr UINT_PTR heartbeat_timer = 2;
constexpr UINT heartbeat_interval_ms = 20;

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::wstring variable(const wchar_t* name) {
    wchar_t value[4096];
    DWORD length = ::GetEnvironmentVariableW(name, value, std::size(value));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

std::string hex_argb(COREWEBVIEW2_COLOR colour) {
    char text[9];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X", colour.A, colour.R, colour.G, colour.B);
    return text;
}

// The whole process shares one record, one script and one queue, as the real
// runtime shares its browser process.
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

void record(Json entry) {
    Runtime::get().record(std::move(entry));
}

// ---------------------------------------------------------------------------
// Web resources: a request the stand-in makes, the response the shell makes.

class Request final : public ComObject {
public:
    explicit Request(std::wstring uri) : ComObject(&table(), {&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}

private:
    static const ICoreWebView2WebResourceRequestVtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2WebResourceRequestVtbl>();
            VELMOR_SLOT(table, get_Uri, uri);
            VELMOR_SLOT(table, get_Method, method);
            return table;
        }();
        return table;
    }
    static HRESULT STDMETHODCALLTYPE uri(void* face, LPWSTR* value) { return hand_out(self<Request>(face).uri_, value); }
    static HRESULT STDMETHODCALLTYPE method(void*, LPWSTR* value) { return hand_out(L"GET", value); }

    std::wstring uri_;
};

class Response final : public ComObject {
public:
    Response(IStream* content, int status, std::wstring reason, std::wstring headers)
        : ComObject(&table(), {&IID_ICoreWebView2WebResourceResponse}),
          content_(content),
          status_(status),
          reason_(std::move(reason)),
          headers_(std::move(headers)) {
        if (content_ != nullptr) content_->lpVtbl->AddRef(content_);
    }
    ~Response() override {
        if (content_ != nullptr) content_->lpVtbl->Release(content_);
    }

    int status() const { return status_; }
    const std::wstring& reason() const { return reason_; }
    // One header's value, or nothing.
    std::string header(std::string_view name) const {
        std::string headers = narrow(headers_);
        std::string prefix = std::string(name) + ": ";
        for (size_t start = 0; start < headers.size();) {
            size_t end = headers.find("\r\n", start);
            if (end == std::string::npos) end = headers.size();
            std::string_view line(headers.data() + start, end - start);
            if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
            start = end + 2;
        }
        return {};
    }
    // The body, read from its stream as the runtime would on a thread of its own.
    std::string body() const {
        std::string bytes;
        if (content_ == nullptr) return bytes;
        char buffer[16384];
        ULONG read = 0;
        while (SUCCEEDED(content_->lpVtbl->Read(content_, buffer, sizeof(buffer), &read)) && read > 0) {
            bytes.append(buffer, read);
        }
        return bytes;
    }

private:
    static const ICoreWebView2WebResourceResponseVtbl& table() {
        static auto table = unimplemented_table<ICoreWebView2WebResourceResponseVtbl>();
        return table;
    }

    IStream* content_;
    int status_;
    std::wstring reason_;
    std::wstring headers_;
};

class ResourceRequested final : public ComObject {
public:
    explicit ResourceRequested(std::wstring uri)
        : ComObject(&table(), {&IID_ICoreWebView2WebResourceRequestedEventArgs}), request_(new Request(std::move(uri))) {}
    ~ResourceRequested() override {
        request_->release();
        if (response_ != nullptr) response_->lpVtbl->Release(response_);
    }
    // The response the shell put, if it is one of this runtime's.
    Response* response() const {
        return response_ != nullptr ? &self<Response>(response_) : nullptr;
    }

private:
    static const ICoreWebView2WebResourceRequestedEventArgsVtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
            VELMOR_SLOT(table, get_Request, request);
            VELMOR_SLOT(table, put_Response, put_response);
            VELMOR_SLOT(table, get_ResourceContext, context);
            return table;
        }();
        return table;
    }
    static HRESULT STDMETHODCALLTYPE request(void* face, ICoreWebView2WebResourceRequest** value) {
        auto& arguments = self<ResourceRequested>(face);
        arguments.request_->add_reference();
        *value = arguments.request_->as<ICoreWebView2WebResourceRequest>();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_response(void* face, ICoreWebView2WebResourceResponse* value) {
        auto& arguments = self<ResourceRequested>(face);
        if (value != nullptr) value->lpVtbl->AddRef(value);
        if (arguments.response_ != nullptr) arguments.response_->lpVtbl->Release(arguments.response_);
        arguments.response_ = value;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE context(void*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) {
        *value = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        return S_OK;
    }

    Request* request_;
    ICoreWebView2WebResourceResponse* response_ = nullptr;
};

class MessageReceived final : public ComObject {
public:
    MessageReceived(std::wstring source, std::wstring text)
        : ComObject(&table(), {&IID_ICoreWebView2WebMessageReceivedEventArgs}),
          source_(std::move(source)),
          text_(std::move(text)) {}

private:
    static const ICoreWebView2WebMessageReceivedEventArgsVtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
            VELMOR_SLOT(table, get_Source, source);
            VELMOR_SLOT(table, TryGetWebMessageAsString, text);
            return table;
        }();
        return table;
    }
    static HRESULT STDMETHODCALLTYPE source(void* face, LPWSTR* value) {
        return hand_out(self<MessageReceived>(face).source_, value);
    }
    static HRESULT STDMETHODCALLTYPE text(void* face, LPWSTR* value) {
        return hand_out(self<MessageReceived>(face).text_, value);
    }

    std::wstring source_;
    std::wstring text_;
};

class ProcessFailed final : public ComObject {
public:
    explicit ProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
        : ComObject(&table(), {&IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}

private:
    static const ICoreWebView2ProcessFailedEventArgsVtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2ProcessFailedEventArgsVtbl>();
            VELMOR_SLOT(table, get_ProcessFailedKind, kind);
            return table;
        }();
        return table;
    }
    static HRESULT STDMETHODCALLTYPE kind(void* face, COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
        *value = self<ProcessFailed>(face).kind_;
        return S_OK;
    }

    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// ---------------------------------------------------------------------------
// Settings: every value the shell puts is recorded.

class Settings final : public ComObject {
public:
    Settings()
        : ComObject(&table(), {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                               &IID_ICoreWebView2Settings4}) {}

private:
    template <const char* name>
    static HRESULT STDMETHODCALLTYPE put(void*, BOOL value) {
        record({{"event", "setting"}, {"name", name}, {"value", value != FALSE}});
        return S_OK;
    }
    static constexpr char dev_tools[] = "AreDevToolsEnabled";
    static constexpr char context_menus[] = "AreDefaultContextMenusEnabled";
    static constexpr char status_bar[] = "IsStatusBarEnabled";
    static constexpr char zoom_control[] = "IsZoomControlEnabled";
    static constexpr char web_messages[] = "IsWebMessageEnabled";
    static constexpr char accelerator_keys[] = "AreBrowserAcceleratorKeysEnabled";
    static constexpr char password_autosave[] = "IsPasswordAutosaveEnabled";
    static constexpr char general_autofill[] = "IsGeneralAutofillEnabled";

    static const ICoreWebView2Settings4Vtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2Settings4Vtbl>();
            VELMOR_SLOT(table, put_AreDevToolsEnabled, put<dev_tools>);
            VELMOR_SLOT(table, put_AreDefaultContextMenusEnabled, put<context_menus>);
            VELMOR_SLOT(table, put_IsStatusBarEnabled, put<status_bar>);
            VELMOR_SLOT(table, put_IsZoomControlEnabled, put<zoom_control>);
            VELMOR_SLOT(table, put_IsWebMessageEnabled, put<web_messages>);
            VELMOR_SLOT(table, put_AreBrowserAcceleratorKeysEnabled, put<accelerator_keys>);
            VELMOR_SLOT(table, put_IsPasswordAutosaveEnabled, put<password_autosave>);
            VELMOR_SLOT(table, put_IsGeneralAutofillEnabled, put<general_autofill>);
            return table;
        }();
        return table;
    }
};

// ---------------------------------------------------------------------------
// The web view: the shell's handlers, and the page's part played from the script.

class WebView final : public ComObject {
public:
    WebView() : ComObject(&table(), {&IID_ICoreWebView2}) {}
    ~WebView() override;

    // The controller closed: nothing more reaches the shell.
    void close() {
        closed_ = true;
        Runtime::get().stop_steps();
    }

private:
    static const ICoreWebView2Vtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2Vtbl>();
            VELMOR_SLOT(table, get_Settings, settings);
            VELMOR_SLOT(table, Navigate, navigate);
            VELMOR_SLOT(table, Reload, reload);
            VELMOR_SLOT(table, AddScriptToExecuteOnDocumentCreated, add_script);
            VELMOR_SLOT(table, AddWebResourceRequestedFilter, add_filter);
            VELMOR_SLOT(table, add_WebResourceRequested, add_resource_handler);
            VELMOR_SLOT(table, add_WebMessageReceived, add_message_handler);
            VELMOR_SLOT(table, add_ProcessFailed, add_process_failed_handler);
            VELMOR_SLOT(table, add_NavigationStarting, add_ignored_handler);
            VELMOR_SLOT(table, add_NewWindowRequested, add_ignored_handler);
            VELMOR_SLOT(table, add_PermissionRequested, add_ignored_handler);
            VELMOR_SLOT(table, PostWebMessageAsString, post_message);
            return table;
        }();
        return table;
    }

    template <typename Handler>
    static HRESULT keep(Handler*& kept, Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr) return E_INVALIDARG;
        handler->lpVtbl->AddRef(handler);
        if (kept != nullptr) kept->lpVtbl->Release(kept);
        kept = handler;
        if (token != nullptr) token->value = 1;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE settings(void*, ICoreWebView2Settings** value) {
        *value = (new Settings())->as<ICoreWebView2Settings>();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE add_filter(void* face, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
        auto& view = self<WebView>(face);
        view.filter_ = uri != nullptr ? uri : L"";
        record({{"event", "filter"}, {"uri", narrow(view.filter_)}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE add_resource_handler(void* face, ICoreWebView2WebResourceRequestedEventHandler* h,
                                                          EventRegistrationToken* token) {
        return keep(self<WebView>(face).resource_handler_, h, token);
    }
    static HRESULT STDMETHODCALLTYPE add_message_handler(void* face, ICoreWebView2WebMessageReceivedEventHandler* h,
                                                         EventRegistrationToken* token) {
        return keep(self<WebView>(face).message_handler_, h, token);
    }
    static HRESULT STDMETHODCALLTYPE add_process_failed_handler(void* face, ICoreWebView2ProcessFailedEventHandler* h,
                                                                EventRegistrationToken* token) {
        return keep(self<WebView>(face).process_failed_handler_, h, token);
    }
    static HRESULT STDMETHODCALLTYPE add_ignored_handler(void*, IUnknown* handler, EventRegistrationToken* token) {
        if (handler == nullptr) return E_INVALIDARG;
        if (token != nullptr) token->value = 1;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE add_script(void* face, LPCWSTR script,
                                                ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
        auto& view = self<WebView>(face);
        // The page's script reads its key from `const key = "..."`.
        std::smatch found;
        std::string text = narrow(script != nullptr ? script : L"");
        static const std::regex key_pattern(R"re(const key = "([^"]*)")re");
        if (std::regex_search(text, found, key_pattern)) view.key_ = found[1];
        record({{"event", "script"}, {"has_key", !view.key_.empty()}});
        done->lpVtbl->AddRef(done);
        view.add_reference();
        Runtime::get().post([&view, done] {
            if (!view.closed_) {
                Runtime::get().call_handler([&] { done->lpVtbl->Invoke(done, S_OK, L"script-1"); });
            }
            done->lpVtbl->Release(done);
            view.release();
        });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE navigate(void* face, LPCWSTR uri) {
        auto& view = self<WebView>(face);
        record({{"event", "navigate"}, {"uri", narrow(uri)}});
        view.add_reference();
        Runtime::get().post([&view, document = std::wstring(uri)] {
            if (!view.closed_) view.load(document);
            view.release();
        });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE reload(void*) {
        record({{"event", "reload"}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE post_message(void* face, LPCWSTR text) {
        auto& view = self<WebView>(face);
        if (view.closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        record({{"event", "message"}, {"text", narrow(text)}});
        return S_OK;
    }

    // Asks the shell for one file, as the engine does for a request to the page's origin.
    std::string request(const std::wstring& uri) {
        bool filtered = filter_.ends_with(L"*") && uri.starts_with(filter_.substr(0, filter_.size() - 1));
        if (resource_handler_ == nullptr || !filtered) {
            record({{"event", "resource"}, {"uri", narrow(uri)}, {"answered", false}});
            return {};
        }
        auto* arguments = new ResourceRequested(uri);
        Runtime::get().call_handler([&] {
            resource_handler_->lpVtbl->Invoke(resource_handler_, as<ICoreWebView2>(),
                                              arguments->as<ICoreWebView2WebResourceRequestedEventArgs>());
        });
        std::string body;
        if (Response* response = arguments->response()) {
            body = response->body();
            record({{"event", "resource"},
                    {"uri", narrow(uri)},
                    {"answered", true},
                    {"status", response->status()},
                    {"reason", narrow(response->reason())},
                    {"content_type", response->header("Content-Type")},
                    {"security_policy", response->header("Content-Security-Policy")},
                    {"bytes", body.size()}});
        } else {
            record({{"event", "resource"}, {"uri", narrow(uri)}, {"answered", false}});
        }
        arguments->release();
        return body;
    }

    void load(const std::wstring& document) {
        std::string markup = request(document);
        static const std::regex named_file(R"re((?:src|href)="(/[^"]*)")re");
        for (std::sregex_iterator file(markup.begin(), markup.end(), named_file), end; file != end; ++file) {
            request(std::wstring(page_origin) + widen((*file)[1].str()));
        }
        record({{"event", "loaded"}, {"uri", narrow(document)}});
        steps_ = Runtime::get().script();
        add_reference();
        Runtime::get().start_steps([this] {
            bool more = !closed_ && next_step < steps_.size() && play(steps_[next_step]);
            if (!more) release();
            return more;
        });
    }

    // Plays one step of the script. False when the steps end here.
    bool play(const Json& step) {
        std::string action = step.value("do", "");
        if (action == "wait-for-file") {
            // Waits, a tick at a time, until the test creates the file.
            if (::GetFileAttributesW(widen(step.value("file", "")).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
        } else if (action == "call" || action == "window") {
            Json message = {{"key", step.value("key", key_)}, {"id", ++last_id_}};
            if (action == "call") {
                message["kind"] = "invoke";
                message["command"] = step.value("command", "");
                message["args"] = step.value("args", Json::object()).dump();
            } else {
                message["kind"] = "window";
                message["operation"] = step.value("operation", "");
            }
            send(message.dump());
        } else if (action == "request") {
            request(std::wstring(page_origin) + widen(step.value("path", "/")));
        } else if (action == "process-failed") {
            auto kind = step.value("kind", "") == "browser-exited" ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                                                                 : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
            record({{"event", "process-failed"}, {"kind", step.value("kind", "")}});
            if (process_failed_handler_ != nullptr) {
                auto* arguments = new ProcessFailed(kind);
                Runtime::get().call_handler([&] {
                    process_failed_handler_->lpVtbl->Invoke(process_failed_handler_, as<ICoreWebView2>(),
                                                            arguments->as<ICoreWebView2ProcessFailedEventArgs>());
                });
                arguments->release();
            }
        }
        ++next_step;
        return next_step < steps_.size();
    }

    void send(const std::string& text) {
        record({{"event", "sent"}, {"text", text}});
        if (message_handler_ == nullptr) return;
        auto* arguments = new MessageReceived(std::wstring(page_origin) + L"/index.html", widen(text));
        Runtime::get().call_handler([&] {
            message_handler_->lpVtbl->Invoke(message_handler_, as<ICoreWebView2>(),
                                             arguments->as<ICoreWebView2WebMessageReceivedEventArgs>());
        });
        arguments->release();
    }

    bool closed_ = false;
    std::wstring filter_;
    std::string key_;
    std::vector<Json> steps_;
    size_t next_step = 0;
    int last_id_ = 0;
    ICoreWebView2WebResourceRequestedEventHandler* resource_handler_ = nullptr;
    ICoreWebView2WebMessageReceivedEventHandler* message_handler_ = nullptr;
    ICoreWebView2ProcessFailedEventHandler* process_failed_handler_ = nullptr;
};

WebView::~WebView() {
    if (resource_handler_ != nullptr) resource_handler_->lpVtbl->Release(resource_handler_);
    if (message_handler_ != nullptr) message_handler_->lpVtbl->Release(message_handler_);
    if (process_failed_handler_ != nullptr) process_failed_handler_->lpVtbl->Release(process_failed_handler_);
}

// ---------------------------------------------------------------------------
// The controller: a child window of the launcher's, which paints the
// background colour in place of a page.

class Controller final : public ComObject {
public:
    Controller(HWND parent, WebView* view, COREWEBVIEW2_COLOR background)
        : ComObject(&table(), {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}),
          view_(view),
          background_(background) {
        static const wchar_t* class_name = [] {
            WNDCLASSW window_class{};
            window_class.lpfnWndProc = &Controller::procedure;
            window_class.hInstance = ::GetModuleHandleW(nullptr);
            window_class.lpszClassName = L"VelmorStandInWebView";
            ::RegisterClassW(&window_class);
            return window_class.lpszClassName;
        }();
        RECT area{};
        ::GetClientRect(parent, &area);
        child_ = ::CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom, parent,
                                   nullptr, ::GetModuleHandleW(nullptr), this);
    }
    ~Controller() override {
        if (child_ != nullptr) ::DestroyWindow(child_);
        if (pending_ != nullptr) pending_->lpVtbl->Release(pending_);
        view_->release();
    }

    // Creation waits until the launcher's window closes, and then completes with E_ABORT.
    void wait_for_close(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
        handler->lpVtbl->AddRef(handler);
        pending_ = handler;
    }

private:
    static const ICoreWebView2Controller2Vtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2Controller2Vtbl>();
            VELMOR_SLOT(table, get_IsVisible, get_visible);
            VELMOR_SLOT(table, put_IsVisible, put_visible);
            VELMOR_SLOT(table, get_Bounds, get_bounds);
            VELMOR_SLOT(table, put_Bounds, put_bounds);
            VELMOR_SLOT(table, get_ZoomFactor, get_zoom);
            VELMOR_SLOT(table, put_ZoomFactor, put_zoom);
            VELMOR_SLOT(table, SetBoundsAndZoomFactor, put_bounds_and_zoom);
            VELMOR_SLOT(table, MoveFocus, move_focus);
            VELMOR_SLOT(table, NotifyParentWindowPositionChanged, parent_moved);
            VELMOR_SLOT(table, Close, close);
            VELMOR_SLOT(table, get_CoreWebView2, view);
            VELMOR_SLOT(table, put_DefaultBackgroundColor, put_background);
            VELMOR_SLOT(table, get_DefaultBackgroundColor, get_background);
            return table;
        }();
        return table;
    }
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* controller = reinterpret_cast<Controller*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (controller == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
        if (message == WM_ERASEBKGND) {
            RECT area{};
            ::GetClientRect(window, &area);
            auto colour = controller->background_;
            HBRUSH brush = ::CreateSolidBrush(RGB(colour.R, colour.G, colour.B));
            ::FillRect(reinterpret_cast<HDC>(wparam), &area, brush);
            ::DeleteObject(brush);
            return 1;
        }
        if (message == WM_DESTROY) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            controller->child_ = nullptr;
            if (auto* pending = std::exchange(controller->pending_, nullptr)) {
                // The launcher's window is going away while the controller is being made.
                record({{"event", "controller-completed"}, {"result", E_ABORT}});
                Runtime::get().call_handler([&] { pending->lpVtbl->Invoke(pending, E_ABORT, nullptr); });
                pending->lpVtbl->Release(pending);
                controller->release();
            }
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    static HRESULT STDMETHODCALLTYPE get_visible(void* face, BOOL* value) {
        *value = self<Controller>(face).visible_;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_visible(void* face, BOOL value) {
        auto& controller = self<Controller>(face);
        controller.visible_ = value;
        if (controller.child_ != nullptr) ::ShowWindow(controller.child_, value ? SW_SHOWNA : SW_HIDE);
        record({{"event", "visible"}, {"value", value != FALSE}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_bounds(void* face, RECT* value) {
        *value = self<Controller>(face).bounds_;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_bounds(void* face, RECT value) {
        auto& controller = self<Controller>(face);
        controller.bounds_ = value;
        if (controller.child_ != nullptr) {
            ::MoveWindow(controller.child_, value.left, value.top, value.right - value.left, value.bottom - value.top,
                         TRUE);
        }
        record({{"event", "bounds"}, {"left", value.left}, {"top", value.top}, {"right", value.right},
                {"bottom", value.bottom}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_zoom(void* face, double* value) {
        *value = self<Controller>(face).zoom_;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_zoom(void* face, double value) {
        self<Controller>(face).zoom_ = value;
        record({{"event", "zoom"}, {"value", value}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_bounds_and_zoom(void* face, RECT bounds, double zoom) {
        put_bounds(face, bounds);
        return put_zoom(face, zoom);
    }
    static HRESULT STDMETHODCALLTYPE move_focus(void*, COREWEBVIEW2_MOVE_FOCUS_REASON) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE parent_moved(void*) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE close(void* face) {
        auto& controller = self<Controller>(face);
        if (controller.closed_) return S_OK;
        controller.closed_ = true;
        controller.view_->close();
        if (controller.child_ != nullptr) ::DestroyWindow(std::exchange(controller.child_, nullptr));
        record({{"event", "closed"}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE view(void* face, ICoreWebView2** value) {
        auto& controller = self<Controller>(face);
        controller.view_->add_reference();
        *value = controller.view_->as<ICoreWebView2>();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_background(void* face, COREWEBVIEW2_COLOR value) {
        auto& controller = self<Controller>(face);
        controller.background_ = value;
        if (controller.child_ != nullptr) ::InvalidateRect(controller.child_, nullptr, TRUE);
        record({{"event", "background"}, {"argb", hex_argb(value)}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_background(void* face, COREWEBVIEW2_COLOR* value) {
        *value = self<Controller>(face).background_;
        return S_OK;
    }

    WebView* view_;
    HWND child_ = nullptr;
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* pending_ = nullptr;
    COREWEBVIEW2_COLOR background_;
    RECT bounds_{};
    BOOL visible_ = TRUE;
    double zoom_ = 1.0;
    bool closed_ = false;
};

// ---------------------------------------------------------------------------
// The environment: makes controllers and the shell's responses.

// The colour the runtime starts a controller with: WEBVIEW2_DEFAULT_BACKGROUND_COLOR
// (ARGB in hexadecimal, "0x" optional), white without it.
COREWEBVIEW2_COLOR initial_background(const std::wstring& setting) {
    COREWEBVIEW2_COLOR white{255, 255, 255, 255};
    if (setting.empty()) return white;
    unsigned long argb = std::wcstoul(setting.c_str(), nullptr, 16);
    return {BYTE(argb >> 24), BYTE(argb >> 16), BYTE(argb >> 8), BYTE(argb)};
}

class Environment final : public ComObject {
public:
    Environment() : ComObject(&table(), {&IID_ICoreWebView2Environment}) {}

private:
    static const ICoreWebView2EnvironmentVtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2EnvironmentVtbl>();
            VELMOR_SLOT(table, CreateCoreWebView2Controller, create_controller);
            VELMOR_SLOT(table, CreateWebResourceResponse, create_response);
            return table;
        }();
        return table;
    }

    static HRESULT STDMETHODCALLTYPE create_controller(
        void* face, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
        auto& environment = self<Environment>(face);
        if (handler == nullptr || !::IsWindow(parent)) return E_INVALIDARG;
        Runtime& runtime = Runtime::get();
        int attempt = runtime.next_controller_attempt();
        std::string mode = runtime.mode();
        HRESULT result = S_OK;
        if (mode == "fail-every-controller" || (mode == "fail-first-controller" && attempt == 1)) {
            result = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        } else if (mode == "controller-invalid-state") {
            result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        COREWEBVIEW2_COLOR background = initial_background(variable(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR"));
        record({{"event", "controller"}, {"attempt", attempt}, {"background", hex_argb(background)}});

        environment.add_reference();
        auto* controller = new Controller(parent, new WebView(), background);
        if (mode == "abort") {
            controller->wait_for_close(handler);
            return S_OK;
        }
        handler->lpVtbl->AddRef(handler);
        runtime.post([controller, handler, result, &environment] {
            record({{"event", "controller-completed"}, {"result", result}});
            Runtime::get().call_handler([&] {
                handler->lpVtbl->Invoke(handler, result,
                                        SUCCEEDED(result) ? controller->as<ICoreWebView2Controller>() : nullptr);
            });
            handler->lpVtbl->Release(handler);
            controller->release();
            environment.release();
        });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE create_response(void*, IStream* content, int status, LPCWSTR reason,
                                                     LPCWSTR headers, ICoreWebView2WebResourceResponse** value) {
        if (value == nullptr) return E_POINTER;
        *value = (new Response(content, status, reason != nullptr ? reason : L"", headers != nullptr ? headers : L""))
                     ->as<ICoreWebView2WebResourceResponse>();
        return S_OK;
    }
};

std::string target_version(ICoreWebView2EnvironmentOptions* options) {
    LPWSTR value = nullptr;
    if (options == nullptr || FAILED(options->lpVtbl->get_TargetCompatibleBrowserVersion(options, &value)) ||
        value == nullptr) {
        return {};
    }
    std::string text = narrow(value);
    ::CoTaskMemFree(value);
    return text;
}

}  // namespace
}  // namespace velmor::stand_in

using namespace velmor::stand_in;

// The runtime's entry point, as the launcher calls it.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int, PCWSTR user_data_folder, IUnknown* options_object, IUnknown* handler_object) {
    Runtime& runtime = Runtime::get();
    int attempt = runtime.next_environment_attempt();
    ICoreWebView2EnvironmentOptions* options = nullptr;
    if (options_object != nullptr) {
        options_object->lpVtbl->QueryInterface(options_object, IID_ICoreWebView2EnvironmentOptions,
                                               reinterpret_cast<void**>(&options));
    }
    // Which of the recorded runtimes the launcher loaded: the folder named by its version.
    HMODULE self_module = nullptr;
    wchar_t module_path[MAX_PATH];
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self_module);
    ::GetModuleFileNameW(self_module, module_path, MAX_PATH);
    std::filesystem::path version_folder = std::filesystem::path(module_path).parent_path().parent_path().parent_path();
    record({{"event", "environment"},
            {"attempt", attempt},
            {"runtime_version", narrow(version_folder.filename().native())},
            {"user_data_folder", narrow(user_data_folder != nullptr ? user_data_folder : L"")},
            {"target_version", target_version(options)},
            {"background_variable", narrow(variable(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR"))}});
    if (options != nullptr) options->lpVtbl->Release(options);

    std::string mode = runtime.mode();
    if (mode == "fail-at-once") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler = nullptr;
    if (handler_object == nullptr ||
        FAILED(handler_object->lpVtbl->QueryInterface(handler_object,
                                                      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                      reinterpret_cast<void**>(&handler)))) {
        return E_INVALIDARG;
    }
    HRESULT result = mode == "fail-environment" ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : S_OK;
    runtime.post([handler, result] {
        auto* environment = SUCCEEDED(result) ? new Environment() : nullptr;
        record({{"event", "environment-completed"}, {"result", result}});
        Runtime::get().call_handler([&] {
            handler->lpVtbl->Invoke(handler, result,
                                    environment != nullptr ? environment->as<ICoreWebView2Environment>() : nullptr);
        });
        handler->lpVtbl->Release(handler);
        if (environment != nullptr) environment->release();
    });
    return S_OK;
}
