#pragma once
// The main window over the fake platform, as the unit and widget tests set it
// up: one virtual clock shared by the input services and the timers, an
// error display that keeps what it shows, the mouse module bound to these
// services, and TForm1 on them.

#include <functional>
#include <string>
#include <vector>

#include "input/InputConnection.h"
#include "input/SIMouseKeyboard.h"
#include "tests/fake/fake_platform.h"
#include "ui/Errors.h"
#include "ui/Unit1.h"

// The fake platform alone, for tests of the mouse module and the timers.
struct FakeWorld {
    VirtualClock clock;
    FakeInputServices input{clock};
    FakeErrorDisplay display;
    FakeTimerHost timers{clock, display};
    MouseModuleBinding mouse{input};

    // Runs a handler the way the message loop does.
    void Dispatch(const std::function<void()>& handler) { DispatchEvent(display, AppTitle, handler); }
};

// The window on it; `connection` is the way into the input stream where the
// platform can lose it (nullptr where it cannot) and must outlive the rig.
struct FormRig : FakeWorld {
    explicit FormRig(InputConnection* connection = nullptr) : form(timers, connection) {}

    TForm1 form;

    // A press of "Stat", delivered as the message loop delivers it.
    void Press() { Dispatch(form.ClickHandler("Button1")); }

    // Left clicks that reached the system so far.
    std::size_t Clicks() const { return input.leftClickTimes.size(); }

    // Neither timer is enabled nor has a system timer.
    bool Idle() const
    {
        return !form.Timer1.Enabled() && !form.Timer2.Enabled() && !timers.Running(form.Timer1) &&
               !timers.Running(form.Timer2);
    }

    // What the error display showed, "TITLE: TEXT" each, from the `from`-th on.
    std::vector<std::string> ShownTexts(std::size_t from = 0) const
    {
        std::vector<std::string> texts;
        for (std::size_t i = from; i < display.shown.size(); ++i)
            texts.push_back(display.shown[i].title + ": " + display.shown[i].text);
        return texts;
    }
};
