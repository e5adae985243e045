#pragma once
// Which way of injecting mouse input a Linux session gets. On a Wayland
// session only a Wayland way reaches every window (XTest would reach the
// XWayland windows alone); XTest serves X11 sessions.

#include <memory>
#include <span>
#include <string>

#include "platform/linux/linux_pointer.h"

enum class SessionKind { X11, Wayland };

// One way of injecting input. `open` returns the way at once, or nullptr
// with a printable reason when it applies to the session but cannot serve,
// or with `reason` left empty when it does not apply. A way that waits for
// the desktop (a remote-desktop session, the desktop's dialog) has `start`
// instead, which tells the same from the event loop.
struct InputWay {
    std::unique_ptr<PointerWay> (*open)(std::string& reason);
    std::unique_ptr<WayOpening> (*start)(WayOpened opened);
    // The sessions it serves; in others it is not tried.
    SessionKind session;
    // What it needs from the session, for the line when none applies.
    const char* needs;
};

// Every way, in the order they are tried.
std::span<const InputWay> LinuxInputWays();

// Opens the first of `ways` for `session` that serves, and tells `opened`:
// before it returns when no way that waits is tried (and returns nullptr),
// else from the event loop. Failing that, the reason is the first a way
// gave, else a line that `sessionName` offers none of them.
std::unique_ptr<WayOpening> StartFirstInputWay(std::span<const InputWay> ways, SessionKind session, std::string sessionName,
                                               WayOpened opened);

// The way in for this session (WAYLAND_DISPLAY, else DISPLAY), as
// StartFirstInputWay; a failure's reason is one line, fit to print.
std::unique_ptr<WayOpening> StartLinuxInputWay(WayOpened opened);

// Whether the session's Wayland display (when WAYLAND_DISPLAY is set) and
// the window system that QT_QPA_PLATFORM names ("wayland" or "xcb") take a
// connection; Qt ends the process when its own does not, so the program
// asks first. If not, one printable line in `reason`. Any other platform
// plugin is left to Qt.
bool WindowSystemAnswers(std::string& reason);
