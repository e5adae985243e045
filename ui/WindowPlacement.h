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
// wholly onto the primary monitor's work area (the part the taskbar and
// panels leave free, `workArea`; the whole primary when that is empty), as
// near to the design position as fits (its top-left corner first when it is
// larger than the work area). Applied at start and again whenever the
// monitors change, with the window's current place as `design`.
ScreenPoint PlaceWindow(ScreenRect design, std::int32_t titleBarHeight, ScreenSize primary, ScreenRect workArea,
                        const std::vector<ScreenRect>& monitors);
