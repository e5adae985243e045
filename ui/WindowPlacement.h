#pragma once
// Where the main window opens on a desk of one or more monitors.

#include <cstdint>
#include <vector>

#include "input/InputServices.h"

// The top-left corner of the window's outer rectangle, in pixels from the
// primary monitor's corner. `design` is the window's outer rectangle at its
// design position; `titleBarHeight` is how far its client area starts below
// its top edge. The design position is kept while the whole title bar lies
// on the monitors (the primary one is `primary` at (0, 0); `monitors` may
// list it again). Otherwise the window could not be grabbed, so it goes
// wholly onto the primary monitor, as near to the design position as fits
// (its top-left corner first when it is larger than the monitor).
ScreenPoint PlaceWindow(ScreenRect design, std::int32_t titleBarHeight, ScreenSize primary,
                        const std::vector<ScreenRect>& monitors);
