#include "ui/Timer.h"

#include <algorithm>
#include <utility>

#include "ui/Errors.h"

TTimer::TTimer(TimerHost& host, std::function<void()> onTimer) : host_(host), onTimer_(std::move(onTimer)) {}

TTimer::~TTimer()
{
    if (armed_)
        host_.StopSystemTimer(*this);
}

void TTimer::SetInterval(std::uint32_t value)
{
    if (value == interval_)
        return;
    interval_ = value;
    UpdateTimer();
}

void TTimer::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    UpdateTimer();
}

void TTimer::Tick()
{
    if (armed_ && enabled_ && onTimer_)
        onTimer_();
}

// Stops the running system timer and, when the timer should tick, starts a
// new one that counts its period from now. An interval of 0 arms nothing.
void TTimer::UpdateTimer()
{
    if (armed_) {
        host_.StopSystemTimer(*this);
        armed_ = false;
    }
    if (interval_ == 0 || !enabled_ || !onTimer_)
        return;
    if (!host_.StartSystemTimer(*this, std::min(interval_, MaxSystemPeriod)))
        throw EOutOfResources("Not enough timers available");
    armed_ = true;
}
