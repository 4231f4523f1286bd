/*
 * Plays the WebView2 controller as a COM object that owns a child window of the launcher's window.
 * The constructor registers a window class once and creates the child over the parent's client
 * area. It hands itself to the window procedure through GWLP_USERDATA. The function table is built
 * once, and any slot not filled returns E_NOTIMPL. Setters store their value, apply it to the
 * child window while it exists, and record an event. The controller holds a reference to its
 * WebView and, while creation waits, to the completion handler. Destroying the child window
 * completes that creation with E_ABORT.
 */
#pragma once

// The controller: a child window of the launcher's, which paints the
// background colour in place of a page.

#include <cstdio>
#include <utility>

#include "runtime.hpp"
#include "web_view.hpp"

namespace velmor::stand_in {

// Eight hex digits plus the terminator fill the buffer. For example A=255, R=0, G=128, B=16 gives
// "FF008010".
inline std::string hex_argb(COREWEBVIEW2_COLOR colour) {
    char text[9];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X", colour.A, colour.R, colour.G, colour.B);
    return text;
}

class Controller final : public ComObject {
public:
    // The controller adopts one reference to the view, which its destructor releases.
    Controller(HWND parent, WebView* view, COREWEBVIEW2_COLOR background)
        : ComObject(&table(), {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}),
          view_(view),
          background_(background) {
        // The class is registered only once per process, by the first constructor. Later
        // controllers reuse the stored name.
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
        // Passing this as the creation parameter lets the window procedure find the controller
        // from WM_NCCREATE on.
        child_ = ::CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom, parent,
                                   nullptr, ::GetModuleHandleW(nullptr), this);
    }
    // If WM_DESTROY has already run, child_ is null and no window is destroyed twice.
    ~Controller() override {
        if (child_ != nullptr) ::DestroyWindow(child_);
        if (pending_ != nullptr) pending_->lpVtbl->Release(pending_);
        view_->release();
    }

    // Creation waits until the launcher's window closes, and then completes with E_ABORT.
    void wait_for_close(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
        // The handler is kept beyond this call, so it gets its own reference. That reference is
        // released when the window is destroyed or the controller is deleted.
        handler->lpVtbl->AddRef(handler);
        pending_ = handler;
    }

private:
    static const ICoreWebView2Controller2Vtbl& table() {
        // The table is built on first use and shared by every controller. Only the slots below do
        // anything.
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
        // WM_NCCREATE is the first message that carries the controller pointer. Messages sent
        // before it find no controller and go straight to DefWindowProcW.
        if (message == WM_NCCREATE) {
            auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* controller = reinterpret_cast<Controller*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (controller == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
        // Returning 1 tells Windows the background is erased. RGB drops the colour's alpha.
        if (message == WM_ERASEBKGND) {
            RECT area{};
            ::GetClientRect(window, &area);
            auto colour = controller->background_;
            HBRUSH brush = ::CreateSolidBrush(RGB(colour.R, colour.G, colour.B));
            ::FillRect(reinterpret_cast<HDC>(wparam), &area, brush);
            ::DeleteObject(brush);
            return 1;
        }
        // Clearing the user data and child_ stops later setters and the destructor from using a
        // window that is going away.
        if (message == WM_DESTROY) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            controller->child_ = nullptr;
            // The exchange makes the handler fire at most once.
            if (auto* pending = std::exchange(controller->pending_, nullptr)) {
                // The launcher's window is going away while the controller is being made.
                record({{"event", "controller-completed"}, {"result", E_ABORT}});
                Runtime::get().call_handler([&] { pending->lpVtbl->Invoke(pending, E_ABORT, nullptr); });
                pending->lpVtbl->Release(pending);
                // This release may delete the controller, so nothing after it touches controller.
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
        // SW_SHOWNA shows the child without activating it.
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
        record({{"event", "bounds"},
                {"left", value.left},
                {"top", value.top},
                {"right", value.right},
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
    // The result of setting the bounds is dropped, and the zoom's result is returned.
    static HRESULT STDMETHODCALLTYPE put_bounds_and_zoom(void* face, RECT bounds, double zoom) {
        put_bounds(face, bounds);
        return put_zoom(face, zoom);
    }
    // Focus moves are accepted and ignored, as are parent moves on the next line.
    static HRESULT STDMETHODCALLTYPE move_focus(void*, COREWEBVIEW2_MOVE_FOCUS_REASON) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE parent_moved(void*) { return S_OK; }
    // The closed_ flag makes repeated calls harmless. The view is closed and the child destroyed
    // only once. Destroying the child still completes any pending creation.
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
        // The caller releases what it is given, so a reference is added before the view is handed
        // out.
        controller.view_->add_reference();
        *value = controller.view_->as<ICoreWebView2>();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_background(void* face, COREWEBVIEW2_COLOR value) {
        auto& controller = self<Controller>(face);
        controller.background_ = value;
        // Erasing the whole area makes WM_ERASEBKGND repaint it in the new colour.
        if (controller.child_ != nullptr) ::InvalidateRect(controller.child_, nullptr, TRUE);
        record({{"event", "background"}, {"argb", hex_argb(value)}});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_background(void* face, COREWEBVIEW2_COLOR* value) {
        *value = self<Controller>(face).background_;
        return S_OK;
    }

    // The view pointer holds the reference the constructor adopted and stays valid until the
    // destructor.
    WebView* view_;
    HWND child_ = nullptr;
    // The pending handler holds its own reference from wait_for_close. It is null once completed
    // or when nothing waits.
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* pending_ = nullptr;
    COREWEBVIEW2_COLOR background_;
    RECT bounds_{};
    BOOL visible_ = TRUE;
    double zoom_ = 1.0;
    bool closed_ = false;
};

}  // namespace velmor::stand_in
