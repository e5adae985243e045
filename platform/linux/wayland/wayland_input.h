#pragma once
// Mouse injection on Wayland compositors, each through the protocol its
// family offers for it, on a Wayland connection of its own (not the
// window's, which may well be an X11 one through XWayland).
//
// Pixels are the compositor's logical pixels. Neither protocol tells a client
// where the pointer is, so a move is one step.

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/linux_pointer.h"


// A wlroots virtual pointer's absolute motion: the position (x, y) out of
// (xExtent, yExtent), which the compositor spreads over the pointer's area.
struct WlrAbsoluteMotion {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t xExtent;
    std::uint32_t yExtent;
};
WlrAbsoluteMotion WlrMotionOf(const PointerTarget& target);

// Both openers connect to the compositor named by WAYLAND_DISPLAY. On
// failure they return nullptr; `reason` then holds one line fit to print
// when the compositor is of the opener's kind but cannot serve (what is
// missing and how to mend it), and stays empty when the compositor is of
// another kind.

// wlroots compositors (sway, Hyprland, river, labwc, wayfire):
// zwlr_virtual_pointer_manager_v1, version 2, a pointer mapped to the
// primary output.
std::unique_ptr<PointerWay> OpenWlrVirtualPointerWay(std::string& reason);

// KDE Plasma (KWin): org_kde_kwin_fake_input. KWin offers it only to a
// program named by absolute path in a desktop entry that asks for it.
std::unique_ptr<PointerWay> OpenKdeFakeInputWay(std::string& reason);

// Whether the session's Wayland display takes a connection; if not, one
// printable line in `reason`.
bool WaylandDisplayAnswers(std::string& reason);
