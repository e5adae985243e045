#pragma once
// Mouse injection on Wayland compositors, each through the protocol its
// family offers for it, on a Wayland connection of its own (not the
// window's, which may well be an X11 one through XWayland).
//
// Like the X11 services they take the records of the Windows input stream:
// absolute coordinates are mapped onto the primary output (or, with the
// virtual-desk flag, onto the bounding rectangle of all outputs) exactly as
// Windows maps them, in the compositor's logical pixels from the primary
// output's corner. Neither protocol tells a client where
// the pointer is, so GetCursorPos always fails and a move is one step.

#include <memory>
#include <string>
#include <vector>

#include "input/InputServices.h"
#include "platform/linux/linux_desk_layout.h"

// The output that X and Y count from. Wayland has no primary output: it is
// the one whose top-left corner is the origin of the compositor's space,
// else the one nearest the top-left (the topmost of the leftmost). Returns
// its index, or -1 when there is no output with an area.
int PrimaryOutputIndex(const std::vector<MonitorRect>& outputs);

// Both openers connect to the compositor named by WAYLAND_DISPLAY. On
// failure they return nullptr; `reason` then holds one line fit to print
// when the compositor is of the opener's kind but cannot serve (what is
// missing and how to mend it), and stays empty when the compositor is of
// another kind.

// wlroots compositors (sway, Hyprland, river, labwc, wayfire):
// zwlr_virtual_pointer_manager_v1, version 2, a pointer mapped to the
// primary output.
std::unique_ptr<InputServices> OpenWlrVirtualPointerInputServices(std::string& reason);

// KDE Plasma (KWin): org_kde_kwin_fake_input. KWin offers it only to a
// program named by absolute path in a desktop entry that asks for it.
std::unique_ptr<InputServices> OpenKdeFakeInputServices(std::string& reason);

// Whether the session's Wayland display takes a connection; if not, one
// printable line in `reason`.
bool WaylandDisplayAnswers(std::string& reason);
