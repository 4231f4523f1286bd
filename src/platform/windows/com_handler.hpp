#pragma once

// WebView2 reports results and events through small COM objects with one
// Invoke method each. `make_handler` builds one around a callable, counting
// its references as COM asks, so the callers need no class per interface.

#include <atomic>
#include <functional>
#include <utility>

#include <windows.h>
#include <unknwn.h>

namespace velmor::platform::windows {

template <typename Interface, typename Method>
class ComHandler;

template <typename Interface, typename... Arguments>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Arguments...)>;

    ComHandler(const IID& interface_id, Function function)
        : interface_id_(interface_id), function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (::IsEqualIID(requested, IID_IUnknown) || ::IsEqualIID(requested, interface_id_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return function_(arguments...); }

private:
    const IID& interface_id_;
    Function function_;
    std::atomic<ULONG> references_{1};
};

// Holds one reference to a COM object.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    explicit ComPointer(Interface* adopted) : pointer_(adopted) {}
    ComPointer(const ComPointer& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPointer(ComPointer&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPointer& operator=(ComPointer other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPointer() { reset(); }

    // Takes a reference of its own to an object it was lent.
    static ComPointer share(Interface* lent) {
        if (lent != nullptr) lent->AddRef();
        return ComPointer(lent);
    }

    void reset() {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }
    [[nodiscard]] Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    [[nodiscard]] explicit operator bool() const { return pointer_ != nullptr; }
    // For calls that hand out a new reference: the one held is dropped first.
    Interface** put() {
        reset();
        return &pointer_;
    }

    // The same object through another of its interfaces, or nothing.
    template <typename Other>
    [[nodiscard]] ComPointer<Other> as(const IID& other_id) const {
        ComPointer<Other> other;
        if (pointer_ != nullptr) pointer_->QueryInterface(other_id, reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    Interface* pointer_ = nullptr;
};

// A new handler, held by the pointer returned; the call it is handed to takes
// a reference of its own.
template <typename Interface, typename Function>
ComPointer<Interface> make_handler(const IID& interface_id, Function&& function) {
    using Handler = ComHandler<Interface, decltype(&Interface::Invoke)>;
    return ComPointer<Interface>(
        new Handler(interface_id, typename Handler::Function(std::forward<Function>(function))));
}

}  // namespace velmor::platform::windows
