// Where a wlroots compositor puts the pointer for a move to a pixel, worked
// out as wlroots works it out (the motion's fraction of its extent times the
// area, plus the area's corner), and what a client then sees on its surface
// (in wl_fixed, 1/256 of a pixel): the typed pixel, whether the client floors
// the position (browsers, GTK) or rounds it (Qt).

#include <wayland-util.h>

#include <gtest/gtest.h>

#include <cmath>

#include "platform/linux/wayland/wayland_input.h"

namespace {

struct AreaCase {
    const char* what;
    MonitorRect area; // what the motion spans
    bool wholeDesk;
    int surfaceX;     // the client's surface's corner, on the output under it
    int from;         // the targets, in the desktop's pixels
    int to;
};

TEST(WlrTypedPixel, EveryPixelFloorsAndRoundsToItselfInTheClient)
{
    const AreaCase cases[] = {
        {"scale 1", {0, 0, 1920, 1080}, false, 0, 0, 1920},
        {"scale 1.5: 1280 logical pixels", {0, 0, 1280, 720}, false, 0, 0, 1280},
        {"scale 2: 960 logical pixels", {0, 0, 960, 540}, false, 0, 0, 960},
        {"an odd width", {0, 0, 1366, 768}, false, 0, 0, 1366},
        {"a primary away from the layout's origin", {1280, 0, 1920, 1080}, false, 1280, 1280, 3200},
        {"the whole desk, on the output left of the primary", {-1280, 0, 3200, 1080}, true, -1280, -1280, 0},
        {"the whole desk, on the primary", {-1280, 0, 3200, 1080}, true, 0, 0, 1920},
    };
    for (const AreaCase& c : cases) {
        for (int x = c.from; x < c.to; ++x) {
            const PointerTarget target{x, c.area.y, c.area, c.wholeDesk};
            const WlrAbsoluteMotion m = WlrMotionOf(target);
            const double layoutX = static_cast<double>(m.x) / m.xExtent * c.area.width + c.area.x;
            const double seen = wl_fixed_to_double(wl_fixed_from_double(layoutX - c.surfaceX));
            const int want = x - c.surfaceX;
            ASSERT_EQ(static_cast<int>(std::floor(seen)), want) << c.what << ": pixel " << x << " floors to another";
            ASSERT_EQ(static_cast<int>(std::lround(seen)), want) << c.what << ": pixel " << x << " rounds to another";
            const double layoutY = static_cast<double>(m.y) / m.yExtent * c.area.height + c.area.y;
            ASSERT_EQ(static_cast<int>(std::lround(layoutY)), c.area.y) << c.what;
            ASSERT_EQ(static_cast<int>(std::floor(layoutY)), c.area.y) << c.what;
        }
    }
}

} // namespace
