#include "ui/WindowPlacement.h"

#include <algorithm>

namespace {

struct Box { // [left, right) x [top, bottom) in 64 bits: no edge overflows
    std::int64_t left, top, right, bottom;
};

Box BoxOf(const ScreenRect& r)
{
    return {r.x, r.y, std::int64_t{r.x} + std::max(r.width, 0), std::int64_t{r.y} + std::max(r.height, 0)};
}

// Whether every pixel of `area` lies on at least one of `monitors`: the
// monitors' edges cut the area into cells, each of which must be covered.
bool Covered(const Box& area, const std::vector<Box>& monitors)
{
    if (area.left >= area.right || area.top >= area.bottom)
        return false;
    std::vector<std::int64_t> xs{area.left, area.right};
    std::vector<std::int64_t> ys{area.top, area.bottom};
    for (const Box& m : monitors) {
        for (const std::int64_t x : {m.left, m.right})
            if (x > area.left && x < area.right)
                xs.push_back(x);
        for (const std::int64_t y : {m.top, m.bottom})
            if (y > area.top && y < area.bottom)
                ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1])
                continue;
            const bool onSome = std::any_of(monitors.begin(), monitors.end(), [&](const Box& m) {
                return m.left <= xs[i] && xs[i + 1] <= m.right && m.top <= ys[j] && ys[j + 1] <= m.bottom;
            });
            if (!onSome)
                return false;
        }
    return true;
}

// The position in [low, high) nearest to `position` at which `size` fits;
// `low` when nothing fits.
std::int32_t NearestFit(std::int64_t position, std::int64_t size, std::int64_t low, std::int64_t high)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, low, std::max(high - size, low)));
}

} // namespace

ScreenPoint PlaceWindow(ScreenRect design, std::int32_t titleBarHeight, ScreenSize primary, ScreenRect workArea,
                        const std::vector<ScreenRect>& monitors)
{
    const Box whole = BoxOf({0, 0, primary.width, primary.height});
    std::vector<Box> boxes{whole};
    for (const ScreenRect& m : monitors)
        boxes.push_back(BoxOf(m));
    Box titleBar = BoxOf(design);
    titleBar.bottom = std::min(titleBar.bottom, titleBar.top + std::max(titleBarHeight, 1));
    if (Covered(titleBar, boxes))
        return {design.x, design.y};
    // A work area reaching past the primary (X11's spans every monitor) is
    // cut to it.
    const Box given = BoxOf(workArea);
    Box free{std::max(given.left, whole.left), std::max(given.top, whole.top), std::min(given.right, whole.right),
             std::min(given.bottom, whole.bottom)};
    if (free.left >= free.right || free.top >= free.bottom)
        free = whole;
    return {NearestFit(design.x, std::max(design.width, 0), free.left, free.right),
            NearestFit(design.y, std::max(design.height, 0), free.top, free.bottom)};
}
