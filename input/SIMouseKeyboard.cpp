#include "input/SIMouseKeyboard.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

InputServices* Services = nullptr;

struct ButtonFlags {
    std::uint32_t down;
    std::uint32_t up;
};

// Looks up the press and release flags of a button code; false for codes
// that name no mouse button.
bool FlagsForButton(std::uint16_t button, ButtonFlags& flags)
{
    switch (button) {
    case VK_LBUTTON_CODE: flags = {MOUSE_LEFTDOWN, MOUSE_LEFTUP}; return true;
    case VK_RBUTTON_CODE: flags = {MOUSE_RIGHTDOWN, MOUSE_RIGHTUP}; return true;
    case VK_MBUTTON_CODE: flags = {MOUSE_MIDDLEDOWN, MOUSE_MIDDLEUP}; return true;
    default: return false;
    }
}

void Inject(MouseRecord record)
{
    record.time = Services->GetTickCount();
    record.dwExtraInfo = Services->GetMessageExtraInfo();
    Services->SendMouseInput(record);
}

void InjectButton(std::uint16_t button, bool down)
{
    ButtonFlags flags{};
    if (Services == nullptr || !FlagsForButton(button, flags))
        return;
    MouseRecord record;
    record.dwFlags = down ? flags.down : flags.up;
    Inject(record);
}

// A screen that reports less than one pixel still has its origin to aim at.
std::int32_t UsableExtent(std::int32_t extent)
{
    return std::max<std::int32_t>(extent, 1);
}

std::int32_t ClampToAxis(std::int32_t value, std::int32_t extent)
{
    return std::clamp<std::int32_t>(value, 0, UsableExtent(extent) - 1);
}

// One step of at most maxStep from `from` towards `to`; both lie on the
// desk, but the distance is taken in 64 bits all the same.
std::int32_t StepTowards(std::int32_t from, std::int32_t to, std::int32_t maxStep)
{
    const std::int64_t d = std::clamp<std::int64_t>(std::int64_t{to} - from, -std::int64_t{maxStep}, maxStep);
    return static_cast<std::int32_t>(from + d);
}

// The monitors of this move, the primary screen first (it wins a tie), each
// at least one pixel in size.
struct Desk {
    ScreenSize primary;
    ScreenRect virtualScreen;
    std::vector<ScreenRect> monitors;
};

Desk ReadDesk()
{
    Desk desk;
    const ScreenSize size = Services->GetPrimaryScreenSize();
    desk.primary = {UsableExtent(size.width), UsableExtent(size.height)};
    desk.monitors.push_back({0, 0, size.width, size.height});
    const std::vector<ScreenRect> others = Services->GetMonitors();
    desk.monitors.insert(desk.monitors.end(), others.begin(), others.end());
    desk.virtualScreen = Services->GetVirtualScreen();
    for (ScreenRect& m : desk.monitors) {
        m.width = UsableExtent(m.width);
        m.height = UsableExtent(m.height);
    }
    return desk;
}

bool OnPrimary(ScreenPoint p, ScreenSize primary)
{
    return p.x >= 0 && p.y >= 0 && p.x < primary.width && p.y < primary.height;
}

// The nearest point of [low, low + extent - 1] to `value`. Pixels past the
// 32-bit range cannot be named, so an axis ends there at the latest.
std::int32_t NearestOnAxis(std::int32_t value, std::int32_t low, std::int32_t extent)
{
    const std::int64_t high = std::min<std::int64_t>(std::int64_t{low} + extent - 1, INT32_MAX);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
}

// A squared distance taken exactly: both offsets are below 2^32, so each
// square fits 64 bits and their sum needs one bit more.
struct SquaredDistance {
    bool carry = false;
    std::uint64_t low = 0;
    friend auto operator<=>(const SquaredDistance&, const SquaredDistance&) = default;
};

SquaredDistance Squared(ScreenPoint a, ScreenPoint b)
{
    const auto offset = [](std::int32_t u, std::int32_t v) {
        return static_cast<std::uint64_t>(u > v ? std::int64_t{u} - v : std::int64_t{v} - u);
    };
    const std::uint64_t dx = offset(a.x, b.x);
    const std::uint64_t dy = offset(a.y, b.y);
    const std::uint64_t sum = dx * dx + dy * dy;
    return {sum < dx * dx, sum};
}

// The nearest pixel of the nearest monitor to `p` (`p` itself when it lies
// on one); among monitors at the same distance, the one listed first.
ScreenPoint NearestDeskPixel(ScreenPoint p, const std::vector<ScreenRect>& monitors)
{
    ScreenPoint best = p;
    SquaredDistance bestDistance;
    bool found = false;
    for (const ScreenRect& m : monitors) {
        const ScreenPoint q{NearestOnAxis(p.x, m.x, m.width), NearestOnAxis(p.y, m.y, m.height)};
        const SquaredDistance d = Squared(p, q);
        if (!found || d < bestDistance) {
            found = true;
            best = q;
            bestDistance = d;
        }
    }
    return best;
}

// How far `value` lies from `origin`; AbsoluteFromPixel puts anything
// beyond the axis on its nearest end.
std::int32_t OffsetInto(std::int32_t value, std::int32_t origin)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} - origin, INT32_MIN, INT32_MAX));
}

// Points on the primary screen keep its own absolute form; points on other
// monitors (and on the way to them) are given over the virtual screen.
void InjectMove(ScreenPoint p, const Desk& desk)
{
    MouseRecord record;
    if (OnPrimary(p, desk.primary)) {
        record.dx = AbsoluteFromPixel(p.x, desk.primary.width);
        record.dy = AbsoluteFromPixel(p.y, desk.primary.height);
        record.dwFlags = MOUSE_MOVE | MOUSE_ABSOLUTE;
    } else {
        const ScreenRect& v = desk.virtualScreen;
        record.dx = AbsoluteFromPixel(OffsetInto(p.x, v.x), v.width);
        record.dy = AbsoluteFromPixel(OffsetInto(p.y, v.y), v.height);
        record.dwFlags = MOUSE_MOVE | MOUSE_ABSOLUTE | MOUSE_VIRTUALDESK;
    }
    Inject(record);
}

} // namespace

void InitializeSIMouseKeyboard(InputServices& services)
{
    Services = &services;
}

void FinalizeSIMouseKeyboard()
{
    Services = nullptr;
}

void MouseButtonDown(std::uint16_t Button)
{
    InjectButton(Button, true);
}

void MouseButtonUp(std::uint16_t Button)
{
    InjectButton(Button, false);
}

std::int32_t AbsoluteFromPixel(std::int32_t pixel, std::int32_t extent)
{
    const std::int64_t w = UsableExtent(extent);
    const std::int64_t x = ClampToAxis(pixel, extent);
    const std::int64_t absolute = (ABSOLUTE_SPAN * x + w - 1) / w;
    return static_cast<std::int32_t>(std::max<std::int64_t>(absolute, 1));
}

std::int32_t PixelFromAbsolute(std::int32_t absolute, std::int32_t extent)
{
    const std::int64_t w = UsableExtent(extent);
    const std::int64_t pixel = static_cast<std::int64_t>(absolute) * w / ABSOLUTE_SPAN;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(pixel, 0, w - 1));
}

void MoveCursorTo(std::int32_t X, std::int32_t Y, std::int32_t MaxStep, std::uint32_t StepDelay)
{
    if (Services == nullptr)
        return;
    if (MaxStep <= 0)
        MaxStep = std::numeric_limits<std::int32_t>::max();

    // The monitors are read per move so that a change of layout is seen.
    const Desk desk = ReadDesk();
    // A target on no monitor goes to the nearest pixel of the nearest one,
    // whatever the system would do with it; aiming there directly also keeps
    // the number of steps and all arithmetic small.
    const ScreenPoint target = NearestDeskPixel({X, Y}, desk.monitors);

    ScreenPoint p;
    if (!Services->GetCursorPos(p)) {
        // Nothing to step from: one move straight to the target.
        InjectMove(target, desk);
        if (StepDelay != 0)
            Services->Sleep(StepDelay);
        return;
    }
    if (p == target)
        return;
    // The path starts from the desk's nearest point to the cursor, so that a
    // cursor reported far away cannot cost a flood of steps.
    p = NearestDeskPixel(p, desk.monitors);
    do {
        p.x = StepTowards(p.x, target.x, MaxStep);
        p.y = StepTowards(p.y, target.y, MaxStep);
        InjectMove(p, desk);
        if (StepDelay != 0)
            Services->Sleep(StepDelay);
    } while (p != target);
}
