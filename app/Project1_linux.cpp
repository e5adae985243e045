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

    // An X11 session's way in (XTest) asks the user nothing: opened before
    // Qt starts.
    std::string reason;
    std::unique_ptr<PointerWay> opened;
    if (!application) {
        opened = OpenLinuxInputWay(reason);
        if (!opened)
            return RefusedStart(title, reason);
        application.emplace(argc, argv);
    }
    LinuxPointerInput input(std::move(opened), OpenLinuxInputWay);
    InitializeSIMouseKeyboard(input);
    QApplication::setWindowIcon(QIcon(":/MAINICON.ico"));
    QuietQtPointerButtonState();

    // Declared in the order of need: the timers stop through their host and
    // show errors on the display, so both outlive the form.
    QtErrorDisplay display;
    QtTimerHost timers(display, title);
    timers.OnBusy(QuietQtRootProperties);
    TForm1 form(timers, &input);
    QtForm1Window window(form, display, title);
    display.SetParent(&window);
    // A way lost while the desktop lives on comes up as the window's event.
    input.OnLost([&window](const std::string& lost) { window.PostInputLost(lost); });
    // A click is two records, a press and a release: they go out together
    // when the loop has run the tick's handlers, before it waits again.
    input.HoldSends(true);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &window, [&input] { input.SendHeld(); });
    QtCaretRest caret;
    // The desktop portal's consent dialog stands over the window: the window
    // is shown when the portal is about to ask, not before.
    SetPortalDialogParent([&window] { return window.ShownAsDialogParent(); });
    // On Wayland the way is opened now. Without one the tool has no purpose:
    // before any window appears it says why and stops; once the window is
    // up (the user declined the dialog over it) the box says so, and the
    // next press of Stat asks again.
    if (input.Way() == nullptr && !input.Reopen(reason)) {
        if (!window.isVisible())
            return RefusedStart(title, reason);
        window.PostInputLost(reason + "; press Stat to ask again");
    }
    window.show();
    return QApplication::exec();
}
