#pragma once
// Mouse injection on an X server: takes the same records the Windows input
// stream takes and does with them what Windows does, through XTest. Absolute
// coordinates are mapped onto the primary monitor the way Windows maps them
// onto its primary screen, so the portable module lands on the same pixel on
// both systems.

#include <memory>
#include <optional>
#include <string>

#include "input/InputServices.h"
#include "platform/monitor_rect.h"

struct _XDisplay;

class X11InputServices : public InputServices {
public:
    // Takes ownership of an open display on which XTest is present.
    explicit X11InputServices(_XDisplay* display);
    ~X11InputServices() override;
    X11InputServices(const X11InputServices&) = delete;
    X11InputServices& operator=(const X11InputServices&) = delete;

    void SendMouseInput(const MouseRecord& record) override;
    bool GetCursorPos(ScreenPoint& point) override;
    ScreenSize GetPrimaryScreenSize() override;
    std::uint32_t GetTickCount() override;
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    void Sleep(std::uint32_t milliseconds) override;

    // The primary monitor as RandR reports it now: the output marked
    // primary, else the first connected output with a CRTC, else the whole
    // screen.
    MonitorRect PrimaryMonitor();

private:
    void InjectMove(const MouseRecord& record);
    void InjectButton(unsigned int button, bool press);
    // The primary monitor as read at the start of the current move.
    MonitorRect MonitorOfThisMove();

    _XDisplay* display_;
    bool hasRandr_ = false;
    std::optional<MonitorRect> monitor_;
};

// Opens the X display named by DISPLAY and checks for XTest once. On failure
// returns nullptr and puts a one-line reason, fit to print, into `reason`.
std::unique_ptr<X11InputServices> OpenX11InputServices(std::string& reason);
