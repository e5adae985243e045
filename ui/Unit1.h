#pragma once
// The main window: its components and the handlers of their events. The
// platform window shows the components and reports user edits and events
// here; the handlers never touch a platform.

#include <functional>
#include <string>
#include <string_view>

#include "input/InputConnection.h"
#include "ui/Timer.h"

struct TLabel {
    std::string Caption;
};

struct TEdit {
    std::string Text; // UTF-8, kept in step with the native control
};

struct TButton {
    std::string Caption;
};

struct TCheckBox {
    std::string Caption;
    bool Checked = false;
};

class TForm1 {
public:
    // `input` is the way into the input stream where the platform can lose
    // it (nullptr where it cannot); it must outlive the form.
    explicit TForm1(TimerHost& timers, InputConnection* input = nullptr);

    std::string Caption;
    TLabel Label1;
    TLabel Label2;
    TEdit Edit1;
    TEdit Edit2;
    TLabel Label3;
    TButton Button1;
    TLabel Label4;
    TTimer Timer1; // click timer
    TTimer Timer2; // stop timer
    TEdit Edit5;
    TEdit Edit6;
    TCheckBox CheckBox1;

    // Carries the cursor to the point in Edit1/Edit2 and, unless CheckBox1 is
    // ticked, starts (or re-applies) a click run from Edit5 and Edit6. A way
    // in that was lost is opened again first.
    void Button1Click();
    // One left click where the cursor stands.
    void Timer1Timer();
    // The run is over.
    void Timer2Timer();
    // The platform lost the way into the input stream: the run stops, since
    // its clicks would reach nothing, and the reason is raised for the
    // error box. The next press of the button opens a way again.
    void InputLost(const std::string& reason);

    // The component of the design row called `name` (ui/FormDesign.h binds
    // rows to components); nullptr if there is no such row of that kind.
    TEdit* FindEdit(std::string_view name);
    TCheckBox* FindCheckBox(std::string_view name);
    // The OnClick handler of a button; empty if it has none.
    std::function<void()> ClickHandler(std::string_view name);

private:
    void ReopenLostInput();

    InputConnection* input_;
};
