#pragma once

// COM objects for the stand-in runtime, written against the SDK's C form of
// its interfaces (CINTERFACE): each interface is a table of function slots,
// and the stand-in fills the slots it plays and leaves E_NOTIMPL in the rest,
// so that it needs no class with every one of an interface's methods.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

#include <windows.h>
#include <objidl.h>

#include <WebView2.h>

namespace velmor::stand_in {

using Slot = HRESULT(STDMETHODCALLTYPE*)();

inline HRESULT STDMETHODCALLTYPE not_implemented() {
    return E_NOTIMPL;
}

class ComObject;

// What a caller's interface pointer points to: the table first, as COM has it,
// then the object behind it.
struct Face {
    const void* table;
    ComObject* object;
};

class ComObject {
public:
    ComObject(const void* table, std::initializer_list<const IID*> interfaces) : face_{table, this} {
        std::copy_n(interfaces.begin(), std::min(interfaces.size(), std::size(interfaces_)), interfaces_);
    }
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // The object as a pointer to one of its interfaces.
    template <typename Interface>
    Interface* as() {
        return reinterpret_cast<Interface*>(&face_);
    }
    ULONG add_reference() { return ++references_; }
    ULONG release() {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT query(REFIID requested, void** object) {
        if (object == nullptr) return E_POINTER;
        bool known = ::IsEqualIID(requested, IID_IUnknown);
        for (const IID* id : interfaces_) known = known || (id != nullptr && ::IsEqualIID(requested, *id));
        *object = known ? &face_ : nullptr;
        if (!known) return E_NOINTERFACE;
        add_reference();
        return S_OK;
    }

private:
    Face face_;
    const IID* interfaces_[4] = {};
    std::atomic<ULONG> references_{1};
};

template <typename Object>
Object& self(void* face) {
    return *static_cast<Object*>(static_cast<Face*>(face)->object);
}

inline HRESULT STDMETHODCALLTYPE query_interface(void* face, REFIID requested, void** object) {
    return static_cast<Face*>(face)->object->query(requested, object);
}
inline ULONG STDMETHODCALLTYPE add_reference(void* face) {
    return static_cast<Face*>(face)->object->add_reference();
}
inline ULONG STDMETHODCALLTYPE release(void* face) {
    return static_cast<Face*>(face)->object->release();
}

// A table whose every slot answers E_NOTIMPL, but for the three of IUnknown.
template <typename Table>
Table unimplemented_table() {
    static_assert(sizeof(Table) % sizeof(Slot) == 0);
    Slot slots[sizeof(Table) / sizeof(Slot)];
    std::fill(std::begin(slots), std::end(slots), &not_implemented);
    Table table;
    std::memcpy(&table, slots, sizeof(table));
    table.QueryInterface = reinterpret_cast<decltype(table.QueryInterface)>(&query_interface);
    table.AddRef = reinterpret_cast<decltype(table.AddRef)>(&add_reference);
    table.Release = reinterpret_cast<decltype(table.Release)>(&release);
    return table;
}

// Fills one slot with a function whose first parameter is the face.
#define VELMOR_SLOT(table, name, function) (table).name = reinterpret_cast<decltype((table).name)>(&(function))

// A COM out-string, which the caller frees with CoTaskMemFree.
inline HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    auto bytes = (text.size() + 1) * sizeof(wchar_t);
    *value = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (*value == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*value, text.c_str(), bytes);
    return S_OK;
}

}  // namespace velmor::stand_in
