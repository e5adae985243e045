// Project1 on Linux: the clicker window on Qt 6 over XTest mouse input.

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "input/SIMouseKeyboard.h"
#include "platform/qt_error_display.h"
#include "platform/qt_form1_window.h"
#include "platform/qt_timer_host.h"
#include "platform/remote_desktop_input.h"
#include "platform/x11_input.h"
#include "ui/Errors.h"
#include "ui/Unit1.h"

int main(int argc, char** argv)
{
    const std::string title = ApplicationTitle(argc > 0 ? argv[0] : "Project1");

    // Without a way to inject input the tool has no purpose: say why and stop
    // before any window appears.
    // On a Wayland session XTest reaches only XWayland's windows, so input
    // goes through the desktop's remote-desktop session, over D-Bus, which
    // needs the Qt application first. An X11 session is checked before Qt
    // starts, since Qt ends the process when it finds no display.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::optional<QApplication> application;
    std::string reason;
    std::unique_ptr<InputServices> input;
    if (wayland != nullptr && *wayland != '\0') {
        // Through XWayland where it runs: desktops keep X windows that ask
        // for it on top, which Wayland gives no client a way to ask.
        const char* x11 = std::getenv("DISPLAY");
        if (x11 != nullptr && *x11 != '\0')
            setenv("QT_QPA_PLATFORM", "xcb", 0);
        application.emplace(argc, argv);
        input = OpenRemoteDesktopInputServices(reason);
    } else {
        input = OpenX11InputServices(reason);
    }
    if (!input) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), reason.c_str());
        return 1;
    }
    InitializeSIMouseKeyboard(*input);

    if (!application)
        application.emplace(argc, argv);
    QApplication::setWindowIcon(QIcon(":/MAINICON.ico"));

    // Declared in the order of need: the timers stop through their host and
    // show errors on the display, so both outlive the form.
    QtErrorDisplay display;
    QtTimerHost timers(display, title);
    TForm1 form(timers);
    QtForm1Window window(form, display, title);
    display.SetParent(&window);
    window.show();
    return QApplication::exec();
}
