#include "platform/linux/linux_desk_layout.h"

#include <algorithm>

DeskLayout DeskOfOneMonitor(ScreenSize size)
{
    const MonitorRect monitor{0, 0, size.width, size.height};
    return {monitor, {monitor}};
}

std::vector<ScreenRect> MonitorsFromPrimary(const DeskLayout& desk)
{
    std::vector<ScreenRect> monitors;
    for (const MonitorRect& m : desk.monitors)
        monitors.push_back({m.x - desk.primary.x, m.y - desk.primary.y, m.width, m.height});
    return monitors;
}

MonitorRect WholeDeskOf(const DeskLayout& desk)
{
    MonitorRect box = desk.primary;
    int right = box.x + box.width;
    int bottom = box.y + box.height;
    for (const MonitorRect& m : desk.monitors) {
        box.x = std::min(box.x, m.x);
        box.y = std::min(box.y, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    box.width = right - box.x;
    box.height = bottom - box.y;
    return box;
}

ScreenRect VirtualScreenOf(const DeskLayout& desk)
{
    const MonitorRect box = WholeDeskOf(desk);
    return {box.x - desk.primary.x, box.y - desk.primary.y, box.width, box.height};
}

int PrimaryOutputIndex(const std::vector<MonitorRect>& outputs)
{
    int best = -1;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const MonitorRect& r = outputs[i];
        if (r.width <= 0 || r.height <= 0)
            continue;
        if (r.x == 0 && r.y == 0)
            return static_cast<int>(i);
        if (best < 0) {
            best = static_cast<int>(i);
            continue;
        }
        const MonitorRect& b = outputs[static_cast<std::size_t>(best)];
        if (r.x < b.x || (r.x == b.x && r.y < b.y))
            best = static_cast<int>(i);
    }
    return best;
}
