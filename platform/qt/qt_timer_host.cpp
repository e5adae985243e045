#include "platform/qt/qt_timer_host.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace {

timespec Milliseconds(std::uint32_t ms)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(ms / 1000);
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return t;
}

} // namespace

QtTimerHost::QtTimerHost(ErrorDisplay& display, std::string title, QObject* parent)
    : QObject(parent), display_(display), title_(std::move(title))
{
}

QtTimerHost::~QtTimerHost()
{
    // The program is ending: nobody is left to tell.
    onBusy_ = nullptr;
    while (!timers_.empty())
        StopSystemTimer(*timers_.begin()->first);
}

bool QtTimerHost::StartSystemTimer(TTimer& timer, std::uint32_t periodMs)
{
    Release(timer);
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec schedule{};
    schedule.it_interval = Milliseconds(periodMs);
    schedule.it_value = schedule.it_interval;
    if (fd < 0 || timerfd_settime(fd, 0, &schedule, nullptr) != 0) {
        if (fd >= 0)
            ::close(fd);
        SetBusy(!timers_.empty());
        return false;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    TTimer* target = &timer;
    connect(notifier, &QSocketNotifier::activated, this, [this, target, fd] { Expired(target, fd); });
    timers_[target] = {fd, notifier};
    SetBusy(true);
    return true;
}

void QtTimerHost::StopSystemTimer(TTimer& timer)
{
    Release(timer);
    SetBusy(!timers_.empty());
}

void QtTimerHost::Release(TTimer& timer)
{
    const auto found = timers_.find(&timer);
    if (found == timers_.end())
        return;
    const SystemTimer stopped = found->second;
    timers_.erase(found);
    // The stop may come from this very timer's tick, inside the notifier's
    // own signal: silence it now, free it once the signal has returned.
    stopped.notifier->setEnabled(false);
    stopped.notifier->deleteLater();
    ::close(stopped.fd);
}

// A timer is rearmed by a stop and a start: the end of being busy is told
// from the event loop, once no timer has started again meanwhile.
void QtTimerHost::SetBusy(bool busy)
{
    if (!busy) {
        if (busy_ && !idleCheckPending_) {
            idleCheckPending_ = true;
            QMetaObject::invokeMethod(this, [this] { TellIdle(); }, Qt::QueuedConnection);
        }
        return;
    }
    if (busy_)
        return;
    busy_ = true;
    if (onBusy_)
        onBusy_(true);
}

void QtTimerHost::TellIdle()
{
    idleCheckPending_ = false;
    if (!busy_ || !timers_.empty())
        return;
    busy_ = false;
    if (onBusy_)
        onBusy_(false);
}

// Periods that passed while the loop was busy count as one tick, as with
// the system timers of Windows: a late loop drops ticks, it never bunches them.
void QtTimerHost::Expired(TTimer* timer, int fd)
{
    const auto found = timers_.find(timer);
    if (found == timers_.end() || found->second.fd != fd)
        return;
    std::uint64_t periods = 0;
    if (::read(fd, &periods, sizeof periods) != static_cast<ssize_t>(sizeof periods) || periods == 0)
        return;
    DispatchEvent(display_, title_, [timer] { timer->Tick(); });
}
