/*
 * Plays the browser side of one web view. It records what the shell configures; once the shell
 * navigates, it acts as the page by requesting its files through the shell's resource handler and
 * then running the script's steps on the runtime's step timer. Navigate and script-registration
 * completions are posted to the runtime queue, and each holds a reference to the view until it
 * runs. Every call into the shell goes through call_handler, so reentry is noticed. close sets
 * closed_: posted work and steps then stop reaching the shell, and PostWebMessageAsString fails.
 */
#pragma once

// The web view: the shell's settings and handlers, and the page's part played from the script.

#include <regex>
#include <string>
#include <vector>

#include "event_arguments.hpp"
#include "runtime.hpp"
#include "web_resources.hpp"

namespace velmor::stand_in {

constexpr std::wstring_view page_origin = L"https://launcher.velmor.invalid";

// Settings: every value the shell puts is recorded.
class Settings final : public ComObject {
public:
    // One object answers for all four settings interfaces through the Settings4 table, which
    // extends the earlier ones. Only the boolean putters are filled.
    Settings()
        : ComObject(&table(), {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                               &IID_ICoreWebView2Settings4}) {}

private:
    // The name is a template argument, so each setting gets its own function. The argument must
    // point to storage with static duration, hence the static constexpr arrays below. The BOOL is
    // recorded as a JSON boolean.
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

class WebView final : public ComObject {
public:
    WebView() : ComObject(&table(), {&IID_ICoreWebView2}) {}
    ~WebView() override;

    // The controller closed: nothing more reaches the shell.
    void close() {
        closed_ = true;
        // Kills the step timer so no further step runs; posted work still runs but checks closed_.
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

    // Holds one handler per event, so a new registration replaces the previous one. AddRef comes
    // first, so re-adding the same handler keeps it alive. Every token gets the value 1, and a
    // null handler is refused.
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
        // Only the last filter is kept and its context is ignored; request() matches against it
        // later.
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
    static HRESULT STDMETHODCALLTYPE
    add_script(void* face, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
        auto& view = self<WebView>(face);
        // The page's script reads its key from `const key = "..."`.
        std::smatch found;
        std::string text = narrow(script != nullptr ? script : L"");
        // The first match sets the key. A script without one leaves the key from an earlier script
        // in place; a script containing const key = "k1" sets key_ to k1.
        static const std::regex key_pattern(R"re(const key = "([^"]*)")re");
        if (std::regex_search(text, found, key_pattern)) view.key_ = found[1];
        record({{"event", "script"}, {"has_key", !view.key_.empty()}});
        // The completion handler and the view both stay alive until the posted work runs. If the
        // view closed meanwhile, the handler is only released, never invoked. The id it reports is
        // always script-1.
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
        // The URI is copied into the work because the caller's string need not outlive this call;
        // loading happens later, from the runtime's own message.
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
        // Once the view is closed, messages from the shell fail instead of being recorded.
        if (view.closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        record({{"event", "message"}, {"text", narrow(text)}});
        return S_OK;
    }

    // Asks the shell for one file, as the engine does for a request to the page's origin.
    std::string request(const std::wstring& uri) {
        // A filter matches only when it ends in an asterisk: "A*" matches every URI starting with
        // "A". A filter without the asterisk, or no filter at all, leaves every request
        // unanswered.
        bool filtered = filter_.ends_with(L"*") && uri.starts_with(filter_.substr(0, filter_.size() - 1));
        if (resource_handler_ == nullptr || !filtered) {
            record({{"event", "resource"}, {"uri", narrow(uri)}, {"answered", false}});
            return {};
        }
        auto* arguments = new ResourceRequested(uri);
        // The shell fills the response through put_response during Invoke, so the response is read
        // only after the call returns.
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
        // Releasing the arguments also releases the request and the put response.
        arguments->release();
        return body;
    }

    // Requests the document first, then each path that starts with a slash and is named by src= or
    // href= in it, in order of appearance. For example, markup with src="/app.js" leads to a
    // request for the page origin followed by /app.js.
    void load(const std::wstring& document) {
        std::string markup = request(document);
        static const std::regex named_file(R"re((?:src|href)="(/[^"]*)")re");
        for (std::sregex_iterator file(markup.begin(), markup.end(), named_file), end; file != end; ++file) {
            request(std::wstring(page_origin) + widen((*file)[1].str()));
        }
        record({{"event", "loaded"}, {"uri", narrow(document)}});
        steps_ = Runtime::get().script();
        // The view holds a reference while the timer drives the steps, one per tick. The lambda
        // releases it once it reports no more steps: because the view closed, the steps ran out,
        // or the last one ended them.
        add_reference();
        Runtime::get().start_steps([this] {
            bool more = !closed_ && next_step < steps_.size() && play(steps_[next_step]);
            if (!more) release();
            return more;
        });
    }

    // Plays one step of the script. False when the steps end here.
    bool play(const Json& step) {
        // A step without "do", or with an unknown action, does nothing but advance.
        std::string action = step.value("do", "");
        // wait-for-file returns true before advancing, so the same step repeats on each tick until
        // the file exists.
        if (action == "wait-for-file") {
            // Waits, a tick at a time, until the test creates the file.
            if (::GetFileAttributesW(widen(step.value("file", "")).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
        } else if (action == "call" || action == "window") {
            // A step's own key overrides the one taken from the document script. Ids count up from
            // 1 across all messages this view sends.
            Json message = {{"key", step.value("key", key_)}, {"id", ++last_id_}};
            if (action == "call") {
                message["kind"] = "invoke";
                message["command"] = step.value("command", "");
                // args travels as JSON text inside the message, not as a nested object: args
                // {"a":1} becomes the string "{\"a\":1}".
                message["args"] = step.value("args", Json::object()).dump();
            } else {
                message["kind"] = "window";
                message["operation"] = step.value("operation", "");
            }
            send(message.dump());
        } else if (action == "request") {
            request(std::wstring(page_origin) + widen(step.value("path", "/")));
        } else if (action == "process-failed") {
            // "browser-exited" raises a browser process exit; any other kind, even none, raises a
            // render process exit. The record keeps the kind as given.
            auto kind = step.value("kind", "") == "browser-exited"
                            ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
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
        // Reached by every action except an unfinished wait. The result is false after the last
        // step, which stops the timer.
        ++next_step;
        return next_step < steps_.size();
    }

    void send(const std::string& text) {
        record({{"event", "sent"}, {"text", text}});
        // Sent messages are recorded even when the shell registered no handler.
        if (message_handler_ == nullptr) return;
        // Every message gives its source as the page's index.html under the page origin.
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

// Releases the references that keep took; handlers replaced earlier were already released when
// they were replaced.
inline WebView::~WebView() {
    if (resource_handler_ != nullptr) resource_handler_->lpVtbl->Release(resource_handler_);
    if (message_handler_ != nullptr) message_handler_->lpVtbl->Release(message_handler_);
    if (process_failed_handler_ != nullptr) process_failed_handler_->lpVtbl->Release(process_failed_handler_);
}

}  // namespace velmor::stand_in
