// Project1 on Linux: the clicker window on Qt 6 over the mouse input the
// session offers (a Wayland compositor's own protocol, the desktop's
// remote-desktop service or portal, or XTest on X11).

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <optional>
#include <string>

#include "input/SIMouseKeyboard.h"
#include "platform/qt/qt_caret_rest.h"
#include "platform/qt/qt_error_display.h"
#include "platform/qt/qt_form1_window.h"
#include "platform/qt/qt_timer_host.h"
#include "platform/qt/qt_x11_events.h"
#include "platform/linux/linux_input.h"
#include "platform/linux/remote_desktop/portal_input.h"
#include "ui/Errors.h"
#include "ui/Unit1.h"

namespace {

// On a Wayland session the window goes through XWayland when it is there:
// an X window can ask to stay above the others and KWin honours it, while
// Wayland has no such request. Natively otherwise. A choice the user made
// in QT_QPA_PLATFORM stands.
void ChooseWindowSystem()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland" : "xcb");
}

// The window and what it stands on, in the order of need: the timers stop
// through their host and show errors on the display, so both outlive the
// form.
struct ClickerWindow {
    QtErrorDisplay display;
    QtTimerHost timers;
    TForm1 form;
    QtForm1Window window;
    QtCaretRest caret;

    ClickerWindow(LinuxPointerInput& input, const std::string& title)
        : timers(display, title), form(timers, &input), window(form, display, title)
    {
        timers.OnBusy(QuietQtRootProperties);
        display.SetParent(&window);
        // A click is two records, a press and a release: they go out together
        // when the loop has run the tick's handlers, before it waits again.
        input.HoldSends(true);
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &window,
                         [&input] { input.SendHeld(); });
    }
};

// The start refused in one line, before any window appears.
int RefusedStart(const std::string& title, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), reason.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string title = ApplicationTitle(argc > 0 ? argv[0] : "Project1");

    // On a Wayland session some desktops are reached over D-Bus (GNOME's
    // remote-desktop service, the desktop portal), which needs the Qt
    // application first; Qt ends the process when it cannot reach its window
    // system, so that is asked before. An X11 session is looked at before Qt
    // starts, for the same reason.
    ChooseWindowSystem();
    std::optional<QApplication> application;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::string unreachable;
        if (!WindowSystemAnswers(unreachable))
            return RefusedStart(title, unreachable);
        application.emplace(argc, argv);
    }

    // The ways that ask nothing (XTest, a compositor's own protocol) open at
    // once, before Qt starts on X11. A desktop's way may wait for its
    // service, or for the user in its dialog: the event loop runs meanwhile,
    // and the window appears once the way serves, or before the desktop
    // portal asks, so that its dialog stands over the window. Without a way
    // the tool has no purpose: until the window appears, a way that fails
    // ends the start in one line; once it is up (the user declined the
    // dialog over it) the box says so, and the next press of Stat asks again.
    LinuxPointerInput input(nullptr, StartLinuxInputWay);
    InitializeSIMouseKeyboard(input);
    std::string reason;
    if (!input.Reopen(reason))
        return RefusedStart(title, reason);
    if (!application)
        application.emplace(argc, argv);
    QApplication::setWindowIcon(QIcon(":/MAINICON.ico"));
    QuietQtPointerButtonState();
    ClickerWindow clicker(input, title);
    QtForm1Window& window = clicker.window;
    bool served = input.Way() != nullptr;
    // A way lost while the desktop lives on comes up as the window's event.
    input.OnLost([&](const std::string& lost) {
        if (!window.isVisible()) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), lost.c_str());
            QCoreApplication::exit(1);
        } else {
            window.PostInputLost(served ? lost : lost + "; press Stat to ask again");
        }
    });
    input.OnServing([&](bool pressWaited) {
        served = true;
        window.show();
        if (pressWaited)
            window.PostButton1Click();
    });
    SetPortalDialogParent([&window](PortalDialogReady ready) { window.WhenShownAsDialogParent(std::move(ready)); });
    if (served)
        window.show();
    return QApplication::exec();
}
