#pragma once
// Mouse injection through a desktop's remote-desktop session (Mutter's own
// D-Bus service, or the desktop portal's): the compositor itself moves its
// pointer and presses its buttons, so the events reach native Wayland windows
// and X windows alike. Takes the Windows-shaped records of the mouse module
// and turns them into the session's pointer calls: absolute coordinates are
// mapped back onto the pixel Windows would pick (PixelFromAbsolute) on the
// recorded monitor, and buttons become Linux input button codes.

#include <cstdint>
#include <vector>

#include "input/InputServices.h"

// Linux input codes (linux/input-event-codes.h) of the three mouse buttons,
// which both remote-desktop interfaces take.
constexpr std::int32_t LinuxButtonLeft = 0x110;
constexpr std::int32_t LinuxButtonRight = 0x111;
constexpr std::int32_t LinuxButtonMiddle = 0x112;

class RemotePointerInputServices : public InputServices {
public:
    void SendMouseInput(const MouseRecord& record) override;
    // A remote-desktop session does not tell where the pointer is: a move
    // then goes to its target in one step.
    bool GetCursorPos(ScreenPoint&) override { return false; }
    ScreenSize GetPrimaryScreenSize() override;
    // The session records one monitor: it is the only one, and the virtual
    // screen is that monitor.
    std::vector<ScreenRect> GetMonitors() override { return {}; }
    ScreenRect GetVirtualScreen() override;
    std::uint32_t GetTickCount() override;
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    void Sleep(std::uint32_t milliseconds) override;

    // The compositor creates the session's pointer device with its first
    // event, and a seat that had no pointer before (a headless or remote
    // session) tells its windows only then: the first real event would
    // reach nobody. A motion by nothing creates the device at once.
    void WakePointer() { NotifyMotionRelative(0, 0); }

protected:
    // The recorded monitor's size in its logical pixels, as the session
    // reports it now.
    virtual ScreenSize StreamSize() = 0;
    // A move to (x, y) in the recorded monitor's logical pixels.
    virtual void NotifyMotionAbsolute(double x, double y) = 0;
    virtual void NotifyMotionRelative(double dx, double dy) = 0;
    virtual void NotifyButton(std::int32_t linuxButton, bool pressed) = 0;

private:
    // The size read at the start of the current move (see
    // GetPrimaryScreenSize), so that a move's steps cost no further calls.
    ScreenSize size_{};
};
