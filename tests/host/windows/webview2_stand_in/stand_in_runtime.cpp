// A stand-in for the WebView2 runtime, for the tests of the Windows window
// under wine. It is a test double: wine has no WebView2 runtime, and this DLL
// renders no page (its child window only paints the web view's background
// colour). It is recorded in the test prefix's registry as an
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
// What the shell does not use (deferrals among them) answers E_NOTIMPL.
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

#include <string>

#include "controller.hpp"
#include "runtime.hpp"

namespace velmor::stand_in {
namespace {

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

    static HRESULT STDMETHODCALLTYPE
    create_controller(void* face, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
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
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool, int, PCWSTR user_data_folder, IUnknown* options_object,
                                                IUnknown* handler_object) {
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
    if (handler_object == nullptr || FAILED(handler_object->lpVtbl->QueryInterface(
                                         handler_object, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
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
