// The window's size, place and page zoom on a monitor, for both shells.

#include "platform/window_fit.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace velmor::platform {

// Lets gtest print a failing ScreenRectangle as width x height, then its left and top corner, for
// example "1280x720 at 320,156".
std::ostream& operator<<(std::ostream& out, const ScreenRectangle& r) {
    return out << r.width << "x" << r.height << " at " << r.left << "," << r.top;
}

// Prints a FittedSize as, for example, "1824x1026 zoomed 0.95".
std::ostream& operator<<(std::ostream& out, const FittedSize& s) {
    return out << s.width << "x" << s.height << " zoomed " << s.zoom;
}

namespace {

// Every expected size is a whole multiple of 16x9, and its zoom is the width over 1280 times the
// scale. At 150 % the page needs 1920x1080, which 1920x1032 cannot hold; 1032 / 9 allows 114
// steps, so the result is 1824x1026 at zoom 1824 / 1920 = 0.95. An empty work area keeps the
// scaled size.
TEST(WindowFit, ThePageKeepsItsSizeWhereItFitsAndShrinksToTheLargestSixteenByNineThatFitsElsewhere) {
    struct Case {
        const char* screen;
        double scale;
        ScreenRectangle work_area;
        FittedSize expected;
    };
    const Case cases[] = {
        {"1920x1080 at 100 %, taskbar below", 1.0, {0, 0, 1920, 1040}, {1280, 720, 1.0}},
        {"1920x1080 at 150 %, taskbar below", 1.5, {0, 0, 1920, 1032}, {1824, 1026, 0.95}},
        {"2560x1440 at 150 %", 1.5, {0, 0, 2560, 1400}, {1920, 1080, 1.0}},
        {"the work area exactly the page's size", 1.0, {0, 0, 1280, 720}, {1280, 720, 1.0}},
        {"one pixel too narrow", 1.0, {0, 0, 1279, 720}, {1264, 711, 0.9875}},
        {"1024x600 at 100 %", 1.0, {0, 0, 1024, 600}, {1024, 576, 0.8}},
        {"1366x768 at 125 %, taskbar below", 1.25, {0, 0, 1366, 728}, {1280, 720, 0.8}},
        {"1366x768 at 125 % in logical pixels", 1.0, {0, 0, 1093, 614}, {1088, 612, 0.85}},
        {"a second monitor left of the first", 1.0, {-1024, 0, 1024, 768}, {1024, 576, 0.8}},
        {"smaller than one step", 1.0, {0, 0, 10, 10}, {16, 9, 0.0125}},
        {"unknown at 100 %", 1.0, {0, 0, 0, 0}, {1280, 720, 1.0}},
        {"unknown at 150 %", 1.5, {0, 0, 0, 0}, {1920, 1080, 1.0}},
    };
    for (const auto& c : cases) {
        FittedSize fitted = fit_page(1280, 720, c.scale, c.work_area);
        EXPECT_EQ(fitted.width, c.expected.width) << c.screen;
        EXPECT_EQ(fitted.height, c.expected.height) << c.screen;
        EXPECT_DOUBLE_EQ(fitted.zoom, c.expected.zoom) << c.screen;
        // The zoomed page has exactly its own size in the window: no scroll bar, no strip.
        EXPECT_DOUBLE_EQ(fitted.width / (fitted.zoom * c.scale), 1280.0) << c.screen;
        EXPECT_DOUBLE_EQ(fitted.height / (fitted.zoom * c.scale), 720.0) << c.screen;
    }
}

// Centring in 1920x1032 gives (1920 - 1280) / 2 = 320 and (1032 - 720) / 2 = 156. A window of the
// area's own size takes the area's corner, 1920,40, and an empty area gives 0,0.
TEST(WindowFit, AWindowIsCentredInItsWorkAreaAndMovedBackInsideIt) {
    const ScreenRectangle laptop{0, 0, 1920, 1032};
    const ScreenRectangle below_a_top_panel{1920, 40, 1024, 560};
    EXPECT_EQ(centred({1280, 720}, laptop), (ScreenRectangle{320, 156, 1280, 720}));
    EXPECT_EQ(centred({1024, 560}, below_a_top_panel), (ScreenRectangle{1920, 40, 1024, 560}));
    EXPECT_EQ(centred({1280, 720}, {0, 0, 0, 0}), (ScreenRectangle{0, 0, 1280, 720}));

    struct Case {
        const char* what;
        ScreenRectangle window;
        ScreenRectangle expected;
    };
    // Moving keeps the size and shifts the corner: 1920 - 1824 = 96 and 1032 - 1026 = 6. A window
    // larger than the area is put at the area's corner.
    const Case cases[] = {
        {"inside", {100, 100, 1280, 720}, {100, 100, 1280, 720}},
        {"past the bottom right", {960, 540, 1824, 1026}, {96, 6, 1824, 1026}},
        {"past the top left", {-50, -20, 1280, 720}, {0, 0, 1280, 720}},
        {"larger than the work area", {300, 300, 1920, 1080}, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) EXPECT_EQ(moved_inside(c.window, laptop), c.expected) << c.what;
}

}  // namespace
}  // namespace velmor::platform
