#include "tests/fake/fake_platform.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

void FakeInputServices::SendMouseInput(const MouseRecord& record)
{
    if (injectionLimit && injectionAttempts >= *injectionLimit)
        throw std::runtime_error("more mouse injections than the test allows");
    ++injectionAttempts;
    if (refuseInjection)
        return;
    records.push_back(record);
    if ((record.dwFlags & MOUSE_LEFTUP) != 0 && records.size() >= 2 &&
        (records[records.size() - 2].dwFlags & MOUSE_LEFTDOWN) != 0)
        leftClickTimes.push_back(clock_.now);
}

std::vector<ScreenRect> FakeInputServices::GetMonitors()
{
    std::vector<ScreenRect> monitors{{0, 0, screen.width, screen.height}};
    monitors.insert(monitors.end(), otherMonitors.begin(), otherMonitors.end());
    return monitors;
}

ScreenRect FakeInputServices::GetVirtualScreen()
{
    if (virtualScreen)
        return *virtualScreen;
    std::int64_t left = 0, top = 0, right = screen.width, bottom = screen.height;
    for (const ScreenRect& m : otherMonitors) {
        left = std::min<std::int64_t>(left, m.x);
        top = std::min<std::int64_t>(top, m.y);
        right = std::max<std::int64_t>(right, std::int64_t{m.x} + m.width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{m.y} + m.height);
    }
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

bool FakeInputServices::GetCursorPos(ScreenPoint& point)
{
    if (!cursorReadable)
        return false;
    point = cursor;
    return true;
}

void FakeInputServices::Sleep(std::uint32_t milliseconds)
{
    sleeps.push_back(milliseconds);
    recordsBeforeSleep.push_back(injectionAttempts);
    clock_.now += milliseconds;
}

bool FakeTimerHost::StartSystemTimer(TTimer& timer, std::uint32_t periodMs)
{
    calls.push_back({'+', reinterpret_cast<std::uintptr_t>(&timer)});
    // The timers never ask for a period of 0; if they did, Advance would
    // deliver ticks without end.
    if (periodMs == 0)
        throw std::logic_error("a system timer with a period of 0");
    if (timersLeft == 0)
        return false;
    if (timersLeft > 0)
        --timersLeft;
    ++starts;
    timers_[&timer] = {periodMs, clock_.now + periodMs, nextOrder_++};
    return true;
}

void FakeTimerHost::StopSystemTimer(TTimer& timer)
{
    calls.push_back({'-', reinterpret_cast<std::uintptr_t>(&timer)});
    timers_.erase(&timer);
}

void FakeTimerHost::Advance(std::uint64_t ms)
{
    const std::uint64_t end = clock_.now + ms;
    for (;;) {
        // The earliest due tick; among equal times, the timer started first.
        const TTimer* due = nullptr;
        Entry best{0, std::numeric_limits<std::uint64_t>::max(), 0};
        for (const auto& [timer, entry] : timers_)
            if (entry.next < best.next || (entry.next == best.next && entry.order < best.order)) {
                due = timer;
                best = entry;
            }
        if (due == nullptr || best.next > end)
            break;
        clock_.now = best.next;
        timers_[due].next += best.period;
        auto* timer = const_cast<TTimer*>(due);
        DispatchEvent(display_, AppTitle, [timer] { timer->Tick(); });
    }
    clock_.now = end;
}
