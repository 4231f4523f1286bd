/*
 * Sizes and places the launcher's window in a monitor's work area. fit_page scales the page and,
 * where that overflows the area, shrinks it to the largest whole multiple of the page's reduced
 * proportions. centred puts a size in the middle of the area and passes it to moved_inside, which
 * clamps each axis separately through kept_inside.
 */
#include "platform/window_fit.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmor::platform {
namespace {

// Where a span of `length` starts so that it lies inside [start, start + room),
// as near `wanted` as it can; a span longer than the room starts at its start.
int kept_inside(int wanted, int length, int start, int room) {
    // For wanted 1800, length 400, start 0 and room 1920 this gives max(0, min(1800, 1520)) =
    // 1520; for length 2000 the inner bound is -80, so the span starts at 0.
    return std::max(start, std::min(wanted, start + room - length));
}

}  // namespace

FittedSize fit_page(int page_width, int page_height, double scale, const ScreenRectangle& work_area) {
    FittedSize own{
        .width = static_cast<int>(std::lround(page_width * scale)),
        .height = static_cast<int>(std::lround(page_height * scale)),
    };
    // A zero or negative width or height counts as unknown.
    bool known = work_area.width > 0 && work_area.height > 0;
    if (!known || (own.width <= work_area.width && own.height <= work_area.height)) return own;

    // For 1280 by 720 at scale 1.5 in 1366 by 768: the divisor is 80, the steps are 16 by 9, and
    // both axes allow 85 steps. That gives 1360 by 765 with zoom 1360 / 1920, about 0.708.
    int divisor = std::gcd(page_width, page_height);
    int step_width = page_width / divisor;
    int step_height = page_height / divisor;
    // At least one step is kept, even where the area is smaller than the proportions.
    int steps = std::max(1, std::min(work_area.width / step_width, work_area.height / step_height));
    int width = steps * step_width;
    return {.width = width, .height = steps * step_height, .zoom = width / (page_width * scale)};
}

ScreenRectangle centred(const FittedSize& size, const ScreenRectangle& work_area) {
    // Halving rounds toward zero, and a size larger than the area is pulled back to the area's top
    // left by moved_inside.
    return moved_inside({.left = work_area.left + (work_area.width - size.width) / 2,
                         .top = work_area.top + (work_area.height - size.height) / 2,
                         .width = size.width,
                         .height = size.height},
                        work_area);
}

ScreenRectangle moved_inside(const ScreenRectangle& window, const ScreenRectangle& work_area) {
    return {.left = kept_inside(window.left, window.width, work_area.left, work_area.width),
            .top = kept_inside(window.top, window.height, work_area.top, work_area.height),
            .width = window.width,
            .height = window.height};
}

}  // namespace velmor::platform
