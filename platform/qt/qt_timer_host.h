#pragma once
// The window's timers on Qt's event loop. Each armed TTimer gets a kernel
// interval timer (timerfd) watched by the loop: its ticks fall on exact
// multiples of the period from the moment it was armed, where Qt's own
// timers round every wait up to a whole millisecond and so drift late by a
// little on every tick. Each tick is delivered through the central error
// display.

#include <QObject>

#include <functional>
#include <map>
#include <string>

#include "ui/Errors.h"
#include "ui/Timer.h"

class QSocketNotifier;

class QtTimerHost : public QObject, public TimerHost {
public:
    // Ticks run under `title` on `display`, which must outlive this host.
    QtTimerHost(ErrorDisplay& display, std::string title, QObject* parent = nullptr);
    ~QtTimerHost() override;

    bool StartSystemTimer(TTimer& timer, std::uint32_t periodMs) override;
    void StopSystemTimer(TTimer& timer) override;

    // System timers held now: a stopped timer must give its one back, or a
    // long session runs out of them.
    std::size_t SystemTimerCount() const { return timers_.size(); }

    // Told true when the first timer starts and, from the event loop, false
    // when the last one has stopped (a timer rearmed stays busy), for what
    // costs too much to keep on while ticks come every few milliseconds.
    void OnBusy(std::function<void(bool busy)> handler) { onBusy_ = std::move(handler); }

private:
    struct SystemTimer {
        int fd;
        QSocketNotifier* notifier;
    };
    void Expired(TTimer* timer, int fd);
    // Gives back the timer's system timer, if it holds one.
    void Release(TTimer& timer);
    void SetBusy(bool busy);
    void TellIdle();

    ErrorDisplay& display_;
    std::string title_;
    std::map<TTimer*, SystemTimer> timers_;
    std::function<void(bool)> onBusy_;
    bool busy_ = false;
    bool idleCheckPending_ = false;
};
