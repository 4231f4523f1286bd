#pragma once

// Owners for system handles, so that no early return leaks one.

#include <utility>

#include <windows.h>

namespace velmor::platform::windows {

// Owns a handle and closes it when dropped. `Kind` names the value that
// means "none" for this kind of handle and how one is closed.
template <typename Kind>
class Owned {
public:
    using Handle = typename Kind::Handle;

    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Kind::invalid())) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, Kind::invalid()));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    [[nodiscard]] Handle get() const { return handle_; }
    [[nodiscard]] explicit operator bool() const { return handle_ != Kind::invalid(); }
    Handle release() { return std::exchange(handle_, Kind::invalid()); }
    void reset(Handle handle = Kind::invalid()) {
        if (handle_ != Kind::invalid()) Kind::close(handle_);
        handle_ = handle;
    }
    // Closes the handle now, for a caller that must know whether that worked
    // (GetLastError tells why not). Owns nothing afterwards either way.
    [[nodiscard]] bool close() {
        Handle handle = release();
        return handle == Kind::invalid() || Kind::close(handle);
    }

private:
    Handle handle_ = Kind::invalid();
};

// A file handle: CreateFileW gives INVALID_HANDLE_VALUE when it fails.
struct FileHandleKind {
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    static bool close(Handle handle) { return ::CloseHandle(handle) != 0; }
};
using OwnedFile = Owned<FileHandleKind>;

// A process, thread or event handle: those calls give a null handle when they fail.
struct KernelHandleKind {
    using Handle = HANDLE;
    static Handle invalid() { return nullptr; }
    static bool close(Handle handle) { return ::CloseHandle(handle) != 0; }
};
using OwnedHandle = Owned<KernelHandleKind>;

// Writes all bytes, repeating for whatever a short write left over. On
// failure GetLastError tells why.
[[nodiscard]] inline bool write_all(HANDLE file, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD piece = size > (1U << 30) ? (1U << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, bytes, piece, &written, nullptr)) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

}  // namespace velmor::platform::windows
