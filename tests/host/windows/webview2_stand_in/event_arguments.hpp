#pragma once

// The arguments of the web message and process failure events.

#include <string>

#include "runtime.hpp"

namespace velmor::stand_in {

// Built by the web view for each script step it sends. Source and text never change after
// construction, so repeated getter calls hand out the same strings.
class MessageReceived final : public ComObject {
public:
    MessageReceived(std::wstring source, std::wstring text)
        : ComObject(&table(), {&IID_ICoreWebView2WebMessageReceivedEventArgs}),
          source_(std::move(source)),
          text_(std::move(text)) {}

private:
    // Built on first use and shared by every instance; only the source and string getters are
    // filled.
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
    // Writes through value without checking it, so the caller must pass a valid pointer.
    static HRESULT STDMETHODCALLTYPE kind(void* face, COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
        *value = self<ProcessFailed>(face).kind_;
        return S_OK;
    }

    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace velmor::stand_in
