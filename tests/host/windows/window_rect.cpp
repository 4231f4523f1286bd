// Prints where the shown window titled "Velmor Launcher" lies on the screen,
// in the screen's own pixels, as "left top width height", then the work area
// of its monitor the same way; status 1 when no such window is shown.
#include <cstdio>

#include <windows.h>

int main() {
    // Aware of each monitor's scale as the launcher is, so that nothing is scaled for it.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    HWND window = ::FindWindowW(nullptr, L"Velmor Launcher");
    if (window == nullptr || !::IsWindowVisible(window)) return 1;
    RECT frame{};
    ::GetWindowRect(window, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    std::printf("%ld %ld %ld %ld\n%ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top, area.left, area.top, area.right - area.left, area.bottom - area.top);
    return 0;
}
