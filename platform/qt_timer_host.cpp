#include "platform/qt_timer_host.h"

#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <utility>

QtTimerHost::QtTimerHost(ErrorDisplay& display, std::string title, QObject* parent)
    : QObject(parent), display_(display), title_(std::move(title))
{
}

bool QtTimerHost::StartSystemTimer(TTimer& timer, std::uint32_t periodMs)
{
    StopSystemTimer(timer);
    // Qt takes a signed int of milliseconds, as Windows' own timers do.
    const int period = static_cast<int>(std::min<std::uint32_t>(periodMs, INT_MAX));
    // A coarse timer may fire up to 5% early or late; the click period
    // is meant to be kept as closely as the system allows.
    const int id = startTimer(period, Qt::PreciseTimer);
    if (id == 0)
        return false;
    idOfTimer_[&timer] = id;
    timerOfId_[id] = &timer;
    return true;
}

void QtTimerHost::StopSystemTimer(TTimer& timer)
{
    const auto found = idOfTimer_.find(&timer);
    if (found == idOfTimer_.end())
        return;
    killTimer(found->second);
    timerOfId_.erase(found->second);
    idOfTimer_.erase(found);
}

void QtTimerHost::timerEvent(QTimerEvent* event)
{
    // Looked up on each tick: a handler may have stopped this timer, or
    // another one, since the event was queued.
    const auto found = timerOfId_.find(event->timerId());
    if (found == timerOfId_.end())
        return;
    TTimer* timer = found->second;
    DispatchEvent(display_, title_, [timer] { timer->Tick(); });
}
