#pragma once

// Marks a hand-over of memory from one thread to another through GLib (an idle
// source's data, posted on a worker and read on the main loop). GLib's own lock
// orders the two, but ThreadSanitizer cannot see into an uninstrumented GLib;
// under it these say so explicitly. Elsewhere they cost nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace velmor::platform::gtk {

// On the posting thread, just before the data goes to GLib.
inline void handing_over(void* data) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(data);
#else
    (void)data;
#endif
}

// On the receiving thread, before the data is read.
inline void taking_over(void* data) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(data);
#else
    (void)data;
#endif
}

}  // namespace velmor::platform::gtk
