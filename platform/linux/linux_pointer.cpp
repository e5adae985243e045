#include "platform/linux/linux_pointer.h"

#include <linux/input-event-codes.h>

#include <algorithm>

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

bool PointerWay::Deliver(const PointerEvent& event)
{
    if (renewing_) {
        held_.push_back(event);
        return true;
    }
    return Carry(event);
}

bool PointerWay::Carry(const PointerEvent& event)
{
    if (event.kind != PointerEvent::Kind::Move)
        return Button(event.code, event.press);
    lastMove_ = event.target;
    return MoveTo(event.target);
}

void PointerWay::KeepAgain(const PointerEvent& event)
{
    if (told_)
        return;
    keptAgain_ = std::min(keptAgain_, held_.size());
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(keptAgain_++), event);
}

void PointerWay::Resume()
{
    renewing_ = false;
    keptAgain_ = 0;
    const DeskLayout desk = ReadDesk();
    const auto rebased = [&desk](PointerTarget t) {
        const MonitorRect area = t.wholeDesk ? WholeDeskOf(desk) : desk.primary;
        t.x = area.x + std::clamp(t.x - t.area.x, 0, std::max(area.width, 1) - 1);
        t.y = area.y + std::clamp(t.y - t.area.y, 0, std::max(area.height, 1) - 1);
        t.area = area;
        return t;
    };
    // Only for events that wait: an idle pointer is left where it is.
    if (lastMove_ && !held_.empty() && held_.front().kind != PointerEvent::Kind::Move)
        Carry({PointerEvent::Kind::Move, rebased(*lastMove_)});
    // A way that must renew again meanwhile keeps the rest.
    while (!held_.empty() && !renewing_) {
        PointerEvent event = held_.front();
        held_.pop_front();
        if (event.kind == PointerEvent::Kind::Move)
            event.target = rebased(event.target);
        Carry(event);
    }
    SendQueued();
}

LinuxPointerInput::LinuxPointerInput(std::unique_ptr<PointerWay> way, Opener open) : way_(std::move(way)), open_(std::move(open))
{
    Watch();
}

// A release still held goes out: a button must not stay down.
LinuxPointerInput::~LinuxPointerInput()
{
    SendHeld();
}

void LinuxPointerInput::Watch()
{
    if (way_ == nullptr)
        return;
    way_->OnLost([this](const std::string& reason) {
        if (lost_)
            return;
        lost_ = true;
        if (onLost_)
            onLost_(reason);
    });
}

bool LinuxPointerInput::Reopen(std::string& reason)
{
    way_.reset();
    desk_.reset();
    unsent_ = false;
    lost_ = true;
    if (open_)
        way_ = open_(reason);
    if (way_ == nullptr)
        return false;
    lost_ = false;
    Watch();
    return true;
}

void LinuxPointerInput::HoldSends(bool hold)
{
    hold_ = hold;
    if (!hold)
        SendHeld();
}

void LinuxPointerInput::SendHeld()
{
    if (!unsent_ || !Serving())
        return;
    unsent_ = false;
    way_->SendQueued();
}

void LinuxPointerInput::SendMouseInput(const MouseRecord& record)
{
    if (!Serving())
        return;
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
        refused = !way_->Deliver({PointerEvent::Kind::Move, target});
    }
    for (const ButtonFlag& b : ButtonFlags) {
        if (refused)
            break;
        if ((record.dwFlags & b.flag) != 0)
            refused = !way_->Deliver({PointerEvent::Kind::Button, {}, b.code, b.press});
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
    if (!Serving() || !way_->PointerAt(x, y))
        return false;
    const MonitorRect& primary = DeskOfThisMove().primary;
    point = {x - primary.x, y - primary.y};
    return true;
}

ScreenSize LinuxPointerInput::GetPrimaryScreenSize()
{
    if (!Serving())
        return {};
    desk_ = way_->ReadDesk();
    return {desk_->primary.width, desk_->primary.height};
}

std::vector<ScreenRect> LinuxPointerInput::GetMonitors()
{
    return Serving() ? MonitorsFromPrimary(DeskOfThisMove()) : std::vector<ScreenRect>{};
}

ScreenRect LinuxPointerInput::GetVirtualScreen()
{
    return Serving() ? VirtualScreenOf(DeskOfThisMove()) : ScreenRect{};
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
