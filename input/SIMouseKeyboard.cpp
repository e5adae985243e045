#include "input/SIMouseKeyboard.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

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
// screen, but the distance is taken in 64 bits all the same.
std::int32_t StepTowards(std::int32_t from, std::int32_t to, std::int32_t maxStep)
{
    const std::int64_t d = std::clamp<std::int64_t>(std::int64_t{to} - from, -std::int64_t{maxStep}, maxStep);
    return static_cast<std::int32_t>(from + d);
}

void InjectMove(ScreenPoint p, ScreenSize screen)
{
    MouseRecord record;
    record.dx = AbsoluteFromPixel(p.x, screen.width);
    record.dy = AbsoluteFromPixel(p.y, screen.height);
    record.dwFlags = MOUSE_MOVE | MOUSE_ABSOLUTE;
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

    // The size is read per move so that a change of resolution is seen.
    const ScreenSize screen = Services->GetPrimaryScreenSize();
    // The system puts an off-screen target on the nearest edge point anyway;
    // aiming there directly keeps the number of steps and all arithmetic small.
    const ScreenPoint target{ClampToAxis(X, screen.width), ClampToAxis(Y, screen.height)};

    ScreenPoint p;
    if (!Services->GetCursorPos(p)) {
        // Nothing to step from: one move straight to the target.
        InjectMove(target, screen);
        if (StepDelay != 0)
            Services->Sleep(StepDelay);
        return;
    }
    if (p == target)
        return;
    // The path starts from the screen's nearest point to the cursor, so that a
    // cursor reported far away cannot cost a flood of steps.
    p = {ClampToAxis(p.x, screen.width), ClampToAxis(p.y, screen.height)};
    do {
        p.x = StepTowards(p.x, target.x, MaxStep);
        p.y = StepTowards(p.y, target.y, MaxStep);
        InjectMove(p, screen);
        if (StepDelay != 0)
            Services->Sleep(StepDelay);
    } while (p != target);
}
