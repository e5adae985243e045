#pragma once
// Mouse injection on an X server, through XTest.

#include <memory>
#include <string>

#include "platform/linux/linux_pointer.h"

struct _XDisplay;

// XTest's side of the Linux input core: moves and buttons in root-window
// pixels, the monitors from RandR, the pointer read back.
class X11PointerWay final : public PointerWay {
public:
    // Takes ownership of an open display on which XTest is present.
    explicit X11PointerWay(_XDisplay* display);
    ~X11PointerWay() override;
    X11PointerWay(const X11PointerWay&) = delete;
    X11PointerWay& operator=(const X11PointerWay&) = delete;

    // The monitors as RandR reports them now: its monitor list, else the
    // connected outputs with a CRTC, else the whole screen as one monitor.
    // The primary one is the one marked primary, else the first.
    DeskLayout ReadDesk() override;
    bool MoveTo(const PointerTarget& target) override;
    bool Button(std::uint32_t code, bool press) override;
    bool PointerAt(int& x, int& y) override;

private:
    bool RandrMonitors(DeskLayout& desk);
    bool RandrOutputs(DeskLayout& desk);

    _XDisplay* display_;
    bool hasRandr_ = false;
    bool hasRandrMonitors_ = false;
};

// Opens the X display named by DISPLAY and checks for XTest once. On failure
// returns nullptr and puts a one-line reason, fit to print, into `reason`.
std::unique_ptr<PointerWay> OpenX11PointerWay(std::string& reason);

// Whether the X display that DISPLAY names takes a connection; if not, one
// printable line in `reason`.
bool X11DisplayAnswers(std::string& reason);
