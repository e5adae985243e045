#pragma once
// Which way of injecting mouse input a Linux session offers. On a Wayland
// session only a Wayland way reaches every window (XTest would reach the
// XWayland windows alone); XTest serves X11 sessions.

#include <memory>
#include <span>
#include <string>

#include "input/InputServices.h"

// One way of injecting input: `open` returns the services, or nullptr with
// a printable reason when it applies to the session but cannot serve, or
// with `reason` left empty when it does not apply.
struct InputWay {
    std::unique_ptr<InputServices> (*open)(std::string& reason);
    // What it needs from the session, for the message when none applies.
    const char* needs;
};

// Opens the first way that serves. Failing that, `reason` is the first
// reason a way gave, else a line that `session` offers none of `ways`.
std::unique_ptr<InputServices> OpenFirstInputWay(std::span<const InputWay> ways, const std::string& session, std::string& reason);

// The input services for this session (WAYLAND_DISPLAY, else DISPLAY). On
// failure returns nullptr and puts one line, fit to print, into `reason`.
std::unique_ptr<InputServices> OpenLinuxInputServices(std::string& reason);

// Whether the window system that QT_QPA_PLATFORM names ("wayland" or "xcb")
// takes a connection; Qt ends the process when it does not, so the program
// asks first. If not, one printable line in `reason`. Any other platform
// plugin is left to Qt.
bool WindowSystemAnswers(std::string& reason);
