#pragma once
// A monitor's rectangle in the desktop's coordinates: root-window pixels on
// X11, the compositor's logical pixels on Wayland.

struct MonitorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
