#pragma once
// Which way of injecting mouse input a Linux session gets. On a Wayland
// session only a Wayland way reaches every window (XTest would reach the
// XWayland windows alone); XTest serves X11 sessions.

#include <memory>
#include <span>
#include <string>

#include "platform/linux/linux_pointer.h"

enum class SessionKind { X11, Wayland };

// One way of injecting input: `open` returns the way, or nullptr with a
// printable reason when it applies to the session but cannot serve, or with
// `reason` left empty when it does not apply.
struct InputWay {
    std::unique_ptr<PointerWay> (*open)(std::string& reason);
    // The sessions it serves; in others it is not tried.
    SessionKind session;
    // What it needs from the session, for the line when none applies.
    const char* needs;
};

// Every way, in the order they are tried.
std::span<const InputWay> LinuxInputWays();

// Opens the first of `ways` for `session` that serves. Failing that,
// `reason` is the first reason a way gave, else a line that `sessionName`
// offers none of them.
std::unique_ptr<PointerWay> OpenFirstInputWay(std::span<const InputWay> ways, SessionKind session, const std::string& sessionName,
                                              std::string& reason);

// The way in for this session (WAYLAND_DISPLAY, else DISPLAY). On failure
// returns nullptr and puts one line, fit to print, into `reason`.
std::unique_ptr<PointerWay> OpenLinuxInputWay(std::string& reason);

// Whether the session's Wayland display (when WAYLAND_DISPLAY is set) and
// the window system that QT_QPA_PLATFORM names ("wayland" or "xcb") take a
// connection; Qt ends the process when its own does not, so the program
// asks first. If not, one printable line in `reason`. Any other platform
// plugin is left to Qt.
bool WindowSystemAnswers(std::string& reason);
