#pragma once

// How large the window is on a monitor, where it goes there, and how far the
// page is zoomed in it, in the monitor's own pixels.

namespace velmor::platform {

struct ScreenRectangle {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRectangle&) const = default;
};

struct FittedSize {
    int width = 0;
    int height = 0;
    // The page's zoom: 1 where the page has its own size.
    double zoom = 1.0;

    bool operator==(const FittedSize&) const = default;
};

// The page's size (positive, in page pixels) at `scale` monitor pixels per
// page pixel. Where that is larger than the work area, the largest size of
// the page's proportions that fits instead, with the zoom that fits the page
// into it. That size is a whole number of the page's smallest proportions (16
// by 9 for 1280 by 720), so the zoomed page keeps exactly its own size. A
// work area without pixels (unknown) leaves the page's size.
[[nodiscard]] FittedSize fit_page(int page_width, int page_height, double scale, const ScreenRectangle& work_area);

// A window of `size` in the middle of the work area.
[[nodiscard]] ScreenRectangle centred(const FittedSize& size, const ScreenRectangle& work_area);

// The window moved the least that puts it inside the work area (its top left
// corner inside where the window is the larger).
[[nodiscard]] ScreenRectangle moved_inside(const ScreenRectangle& window, const ScreenRectangle& work_area);

}  // namespace velmor::platform
