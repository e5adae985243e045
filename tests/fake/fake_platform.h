#pragma once
// A whole platform for tests: input services that record every injected
// record and hold a cursor, a screen and a clock; timers on a virtual clock,
// so that a nine-second run takes no time; and an error display that keeps
// what it was asked to show.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/InputConnection.h"
#include "input/InputServices.h"
#include "input/SIMouseKeyboard.h"
#include "ui/Errors.h"
#include "ui/Timer.h"

// The title events run under, as the program file Project1 gives it.
inline const std::string AppTitle = "Project1";

// Binds the mouse module to `services` while it lives, so that the module
// never keeps services that are gone.
class MouseModuleBinding {
public:
    explicit MouseModuleBinding(InputServices& services) { InitializeSIMouseKeyboard(services); }
    ~MouseModuleBinding() { FinalizeSIMouseKeyboard(); }
    MouseModuleBinding(const MouseModuleBinding&) = delete;
    MouseModuleBinding& operator=(const MouseModuleBinding&) = delete;
};

struct VirtualClock {
    std::uint64_t now = 0; // milliseconds
};

class FakeInputServices : public InputServices {
public:
    explicit FakeInputServices(VirtualClock& clock) : clock_(clock) {}

    void SendMouseInput(const MouseRecord& record) override;
    bool GetCursorPos(ScreenPoint& point) override;
    ScreenSize GetPrimaryScreenSize() override { return screen; }
    // The primary screen, then `otherMonitors`.
    std::vector<ScreenRect> GetMonitors() override;
    // The bounding rectangle of the monitors, unless a test sets its own.
    ScreenRect GetVirtualScreen() override;
    std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(clock_.now); }
    std::uintptr_t GetMessageExtraInfo() override { return extraInfo; }
    void Sleep(std::uint32_t milliseconds) override;

    // What a test sets up.
    ScreenSize screen{1920, 1080};
    // Monitors beside the primary one, origin at the primary's corner.
    std::vector<ScreenRect> otherMonitors;
    std::optional<ScreenRect> virtualScreen;
    ScreenPoint cursor{0, 0};
    bool cursorReadable = true;
    bool refuseInjection = false; // every record is lost, as a refusing system would
    std::uintptr_t extraInfo = 0;

    // What the module did: every record accepted, in order, and the pauses.
    std::vector<MouseRecord> records;
    std::vector<std::uint32_t> sleeps;
    // Sleeps in order with the number of records injected before each.
    std::vector<std::size_t> recordsBeforeSleep;
    // Left clicks (down then up) seen, at the virtual time of the press.
    std::vector<std::uint64_t> leftClickTimes;
    // Any record, refused or not, counts here.
    std::size_t injectionAttempts = 0;
    // A guard for tests of loops that might not end: once this many records
    // have been offered, the next one throws instead of being taken, so the
    // test fails rather than hangs. Off unless a test sets it.
    std::optional<std::size_t> injectionLimit;

private:
    VirtualClock& clock_;
};

class FakeTimerHost : public TimerHost {
public:
    FakeTimerHost(VirtualClock& clock, ErrorDisplay& display) : clock_(clock), display_(display) {}

    bool StartSystemTimer(TTimer& timer, std::uint32_t periodMs) override;
    void StopSystemTimer(TTimer& timer) override;

    // Moves the clock forward by `ms`, delivering every tick that falls due,
    // in time order, each through the central error handler.
    void Advance(std::uint64_t ms);
    bool Running(const TTimer& timer) const { return timers_.count(&timer) != 0; }
    std::uint32_t Period(const TTimer& timer) const { return timers_.at(&timer).period; }
    // When the next tick of `timer` falls due.
    std::uint64_t NextDue(const TTimer& timer) const { return timers_.at(&timer).next; }

    // How many further system timers the "system" grants; negative: no limit.
    int timersLeft = -1;
    std::size_t starts = 0;

    // Every start ('+') and stop ('-') asked of the host, granted or not, in
    // order. The timer is kept as a number: it may be gone by the time a
    // test looks.
    struct Call {
        char what;
        std::uintptr_t timer;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;

private:
    struct Entry {
        std::uint32_t period;
        std::uint64_t next;
        std::uint64_t order;
    };
    VirtualClock& clock_;
    ErrorDisplay& display_;
    std::map<const TTimer*, Entry> timers_;
    std::uint64_t nextOrder_ = 0;
};

// A way in that a test can take away, and that opens again unless a test
// has given a refusal for the next try.
class FakeInputConnection : public InputConnection {
public:
    bool Lost() const override { return lost; }
    bool Reopen(std::string& reason) override
    {
        ++reopens;
        if (!refusal.empty()) {
            reason = refusal;
            return false;
        }
        lost = false;
        return true;
    }
    bool PressWaits() override { return pressWaits; }

    bool lost = false;
    std::string refusal; // non-empty: the next tries fail with this reason
    int reopens = 0;
    bool pressWaits = false; // the way opens in the background, no monitors known yet
};

class FakeErrorDisplay : public ErrorDisplay {
public:
    struct Shown {
        std::string title;
        std::string text;
    };
    void ShowError(const std::string& title, const std::string& text) override { shown.push_back({title, text}); }
    std::vector<Shown> shown;
};
