#pragma once
// The window's timers on Qt's event loop: one precise QObject timer per
// armed TTimer, each tick delivered through the central error display.

#include <QObject>

#include <map>
#include <string>

#include "ui/Errors.h"
#include "ui/Timer.h"

class QtTimerHost : public QObject, public TimerHost {
public:
    // Ticks run under `title` on `display`, which must outlive this host.
    QtTimerHost(ErrorDisplay& display, std::string title, QObject* parent = nullptr);

    bool StartSystemTimer(TTimer& timer, std::uint32_t periodMs) override;
    void StopSystemTimer(TTimer& timer) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    ErrorDisplay& display_;
    std::string title_;
    std::map<TTimer*, int> idOfTimer_;
    std::map<int, TTimer*> timerOfId_;
};
