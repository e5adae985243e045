#include "platform/linux/linux_pointer.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <utility>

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

void PointerWay::OnLost(LostHandler handler)
{
    lost_ = std::move(handler);
    if (lost_ && unheard_)
        lost_(*std::exchange(unheard_, std::nullopt));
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

LinuxPointerInput::LinuxPointerInput(std::unique_ptr<PointerWay> way, Opener open, Clock clock)
    : way_(std::move(way)), open_(std::move(open)), clock_(clock != nullptr ? clock : MonotonicTickCount)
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
        Tell(reason);
    });
}

bool LinuxPointerInput::Reopen(std::string& reason)
{
    held_.clear();
    lost_ = false;
    if (opening_ != nullptr)
        return true;
    // The monitors as the lost way last knew them, where no move read them.
    if (way_ != nullptr && !known_)
        known_ = way_->ReadDesk();
    way_.reset();
    desk_.reset();
    unsent_ = false;
    lost_ = true;
    if (!open_)
        return false;
    lost_ = false;
    reopening_ = true;
    openedAtOnce_ = false;
    std::unique_ptr<WayOpening> opening = open_([this](std::unique_ptr<PointerWay> way, const std::string& why) { Opened(std::move(way), why); });
    reopening_ = false;
    if (!openedAtOnce_) {
        opening_ = std::move(opening);
        return true;
    }
    reason = failedAtOnce_;
    return way_ != nullptr;
}

void LinuxPointerInput::Opened(std::unique_ptr<PointerWay> way, const std::string& reason)
{
    // This is told from the opening's last act: it may end here.
    const std::unique_ptr<WayOpening> ended = std::move(opening_);
    if (reopening_)
        openedAtOnce_ = true;
    const bool pressWaited = std::exchange(pressWaits_, false);
    if (way == nullptr) {
        held_.clear();
        if (reopening_) {
            failedAtOnce_ = reason;
            lost_ = true;
        } else if (!lost_) {
            lost_ = true;
            Tell(reason);
        }
        return;
    }
    way_ = std::move(way);
    // A wait told as a loss ends with the way: it serves the next press.
    lost_ = false;
    Watch();
    const bool late = WaitedTooLong();
    if (!late) {
        const std::deque<HeldRecord> held = std::exchange(held_, {});
        const bool hold = std::exchange(hold_, false);
        for (const HeldRecord& h : held)
            SendMouseInput(h.record);
        hold_ = hold;
    }
    if (!reopening_ && onServing_)
        onServing_(pressWaited && !late);
}

bool LinuxPointerInput::PressWaits()
{
    if (!Waiting() || known_)
        return false;
    pressWaits_ = true;
    return true;
}

bool LinuxPointerInput::WaitedTooLong()
{
    if (held_.empty() || GetTickCount() - held_.front().at <= static_cast<std::uint32_t>(SessionRenewalMilliseconds))
        return false;
    held_.clear();
    Tell("the desktop's remote control did not start within " + std::to_string(SessionRenewalMilliseconds / 1000) +
         " s (is it asking in a dialog?); the clicks meanwhile were not sent");
    return true;
}

void LinuxPointerInput::Tell(const std::string& reason)
{
    if (onLost_)
        onLost_(reason);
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
    if (Waiting()) {
        // Too late for the records before it, and for it: the loss is told
        // and the run stops.
        if (WaitedTooLong()) {
            lost_ = true;
            return;
        }
        held_.push_back({record, GetTickCount()});
        return;
    }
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
    if (!KnowsDesk())
        return {};
    desk_.reset();
    const DeskLayout& desk = DeskOfThisMove();
    return {desk.primary.width, desk.primary.height};
}

std::vector<ScreenRect> LinuxPointerInput::GetMonitors()
{
    return KnowsDesk() ? MonitorsFromPrimary(DeskOfThisMove()) : std::vector<ScreenRect>{};
}

ScreenRect LinuxPointerInput::GetVirtualScreen()
{
    return KnowsDesk() ? VirtualScreenOf(DeskOfThisMove()) : ScreenRect{};
}

const DeskLayout& LinuxPointerInput::DeskOfThisMove()
{
    if (!desk_)
        desk_ = Serving() ? way_->ReadDesk() : *known_;
    known_ = desk_;
    return *desk_;
}

std::uint32_t LinuxPointerInput::GetTickCount()
{
    return clock_();
}

void LinuxPointerInput::Sleep(std::uint32_t milliseconds)
{
    SendHeld();
    SleepMilliseconds(milliseconds);
}
