#include "platform/linux/linux_pointer.h"

#include <linux/input-event-codes.h>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/linux_clock.h"

namespace {

struct ButtonFlag {
    std::uint32_t flag;
    std::uint32_t code;
    bool press;
};

// In the order Windows acts on the flags of one record.
constexpr ButtonFlag ButtonFlags[] = {
    {MOUSE_LEFTDOWN, BTN_LEFT, true},     {MOUSE_LEFTUP, BTN_LEFT, false},
    {MOUSE_RIGHTDOWN, BTN_RIGHT, true},   {MOUSE_RIGHTUP, BTN_RIGHT, false},
    {MOUSE_MIDDLEDOWN, BTN_MIDDLE, true}, {MOUSE_MIDDLEUP, BTN_MIDDLE, false},
};

} // namespace

LinuxPointerInput::LinuxPointerInput(std::unique_ptr<PointerWay> way) : way_(std::move(way)) {}

// A release still held goes out: a button must not stay down.
LinuxPointerInput::~LinuxPointerInput()
{
    SendHeld();
}

void LinuxPointerInput::HoldSends(bool hold)
{
    hold_ = hold;
    if (!hold)
        SendHeld();
}

void LinuxPointerInput::SendHeld()
{
    if (!unsent_)
        return;
    unsent_ = false;
    way_->SendQueued();
}

void LinuxPointerInput::SendMouseInput(const MouseRecord& record)
{
    way_->BeginRecord();
    // Windows moves first and then acts on the buttons where the pointer now
    // stands; a record the desktop refuses is lost whole.
    bool refused = false;
    const bool moves = (record.dwFlags & MOUSE_MOVE) != 0 && (record.dwFlags & MOUSE_ABSOLUTE) != 0;
    if (moves) {
        const DeskLayout& desk = DeskOfThisMove();
        PointerTarget target;
        target.wholeDesk = (record.dwFlags & MOUSE_VIRTUALDESK) != 0;
        target.area = target.wholeDesk ? WholeDeskOf(desk) : desk.primary;
        target.x = target.area.x + PixelFromAbsolute(record.dx, target.area.width);
        target.y = target.area.y + PixelFromAbsolute(record.dy, target.area.height);
        refused = !way_->MoveTo(target);
    }
    for (const ButtonFlag& b : ButtonFlags) {
        if (refused)
            break;
        if ((record.dwFlags & b.flag) != 0)
            refused = !way_->Button(b.code, b.press);
    }
    if (hold_ && !moves) {
        unsent_ = true;
        return;
    }
    unsent_ = false;
    way_->SendQueued();
}

bool LinuxPointerInput::GetCursorPos(ScreenPoint& point)
{
    int x = 0;
    int y = 0;
    SendHeld();
    if (!way_->PointerAt(x, y))
        return false;
    const MonitorRect& primary = DeskOfThisMove().primary;
    point = {x - primary.x, y - primary.y};
    return true;
}

ScreenSize LinuxPointerInput::GetPrimaryScreenSize()
{
    desk_ = way_->ReadDesk();
    return {desk_->primary.width, desk_->primary.height};
}

std::vector<ScreenRect> LinuxPointerInput::GetMonitors()
{
    return MonitorsFromPrimary(DeskOfThisMove());
}

ScreenRect LinuxPointerInput::GetVirtualScreen()
{
    return VirtualScreenOf(DeskOfThisMove());
}

const DeskLayout& LinuxPointerInput::DeskOfThisMove()
{
    if (!desk_)
        desk_ = way_->ReadDesk();
    return *desk_;
}

std::uint32_t LinuxPointerInput::GetTickCount()
{
    return MonotonicTickCount();
}

void LinuxPointerInput::Sleep(std::uint32_t milliseconds)
{
    SendHeld();
    SleepMilliseconds(milliseconds);
}
