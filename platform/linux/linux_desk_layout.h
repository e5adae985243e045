#pragma once
// Monitors in the desktop's coordinates (root-window pixels on X11, the
// compositor's logical pixels on Wayland), and what the input services
// answer from them in the program's coordinates, whose origin is the
// primary monitor's top-left corner.

#include <vector>

#include "input/InputServices.h"

struct MonitorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

// The monitors as a system reports them.
struct DeskLayout {
    MonitorRect primary;
    std::vector<MonitorRect> monitors; // the primary among them
};

// A desk of one monitor of `size` at the origin, for a way that sees only
// the primary monitor.
DeskLayout DeskOfOneMonitor(ScreenSize size);

// Every monitor, from the primary monitor's corner.
std::vector<ScreenRect> MonitorsFromPrimary(const DeskLayout& desk);

// The bounding rectangle of all monitors, in the desktop's coordinates.
MonitorRect WholeDeskOf(const DeskLayout& desk);

// The same, from the primary monitor's corner.
ScreenRect VirtualScreenOf(const DeskLayout& desk);

// The output that X and Y count from where the desktop names no primary
// (Wayland; the input server of a portal session): the one whose top-left
// corner is the origin of the compositor's space, else the one nearest the
// top-left (the topmost of the leftmost). Returns its index, or -1 when
// there is no output with an area.
int PrimaryOutputIndex(const std::vector<MonitorRect>& outputs);
