#pragma once
// The remote-desktop way into a Wayland session: GNOME's own service where
// it answers (no dialog), else the desktop portal (the desktop asks the user
// once per start).

#include <memory>
#include <string>

#include "input/InputServices.h"

// On failure returns nullptr and puts a one-line reason, fit to print, into
// `reason`: what is missing, or that the user declined. Needs the program's
// Qt application object.
std::unique_ptr<InputServices> OpenRemoteDesktopInputServices(std::string& reason);
