#pragma once
// The window's timers. The rules of Interval and Enabled live here once;
// each platform only supplies a periodic system timer through TimerHost.

#include <cstdint>
#include <functional>

class TTimer;

// A platform's periodic system timers, ticking on the message-loop thread.
class TimerHost {
public:
    virtual ~TimerHost() = default;
    // Starts a system timer that calls timer.Tick() every periodMs
    // milliseconds (1 to 2147483647) from now. False when the system refuses.
    virtual bool StartSystemTimer(TTimer& timer, std::uint32_t periodMs) = 0;
    // Stops the system timer of `timer`, if it has one; no tick follows.
    virtual void StopSystemTimer(TTimer& timer) = 0;
};

class TTimer {
public:
    // The largest period a system timer takes; a longer one is served as this.
    static constexpr std::uint32_t MaxSystemPeriod = 2147483647u;

    TTimer(TimerHost& host, std::function<void()> onTimer);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    std::uint32_t Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    // Setting the value it already has does nothing; a new value re-arms
    // the timer from this moment. Raises EOutOfResources when the system
    // refuses a timer; the timer then has no ticks.
    void SetInterval(std::uint32_t value);
    void SetEnabled(bool value);

    // Called by the host on each period; runs the handler while enabled.
    void Tick();

private:
    void UpdateTimer();

    TimerHost& host_;
    std::function<void()> onTimer_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
    bool armed_ = false;
};
