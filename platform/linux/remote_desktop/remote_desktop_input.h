#pragma once
// The remote-desktop way into a Wayland session: GNOME's own service where
// it answers (no dialog), else the desktop portal (the desktop asks the user
// once per start).

#include <memory>
#include <string>

#include "input/InputServices.h"

// On failure returns nullptr with a one-line reason, fit to print, in
// `reason` (a service that failed, or the user's refusal), or with `reason`
// empty when the session bus has neither service: this way does not apply.
// Needs the program's Qt application object.
std::unique_ptr<InputServices> OpenRemoteDesktopInputServices(std::string& reason);
