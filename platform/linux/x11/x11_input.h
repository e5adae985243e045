#pragma once
// Mouse injection on an X server: takes the same records the Windows input
// stream takes and does with them what Windows does, through XTest. Absolute
// coordinates are mapped onto the primary monitor (or, with the virtual-desk
// flag, onto the bounding rectangle of all monitors) the way Windows maps
// them, and every position is given from the primary monitor's corner as on
// Windows, so the portable module lands on the same pixel on both systems.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/InputServices.h"
#include "platform/linux/linux_desk_layout.h"

struct _XDisplay;

// The monitors as the X server reports them, in root-window pixels.
using X11Desk = DeskLayout;

// The errors the X server sent about the services' own requests, as their
// error handler takes them in. The server answers requests in order, so the
// serial of the newest error tells whether any request from a given one on
// failed.
struct X11ErrorLog {
    unsigned long newest = 0;            // serial of the newest failed request; 0: none
    unsigned long refusedInjections = 0; // XTest requests the server refused
    int injectionOpcode = -1;            // XTest's major opcode on this server

    void Take(unsigned long serial, int requestCode)
    {
        newest = serial;
        if (requestCode == injectionOpcode)
            ++refusedInjections;
    }
    bool FailedSince(unsigned long first) const { return newest != 0 && newest >= first; }
};

class X11InputServices : public InputServices {
public:
    // Takes ownership of an open display on which XTest is present, with
    // XTest's major opcode there.
    X11InputServices(_XDisplay* display, int injectionOpcode);
    ~X11InputServices() override;
    X11InputServices(const X11InputServices&) = delete;
    X11InputServices& operator=(const X11InputServices&) = delete;

    void SendMouseInput(const MouseRecord& record) override;
    bool GetCursorPos(ScreenPoint& point) override;
    ScreenSize GetPrimaryScreenSize() override;
    std::vector<ScreenRect> GetMonitors() override;
    ScreenRect GetVirtualScreen() override;
    std::uint32_t GetTickCount() override;
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    void Sleep(std::uint32_t milliseconds) override;

    // The monitors as RandR reports them now: its monitor list, else the
    // connected outputs with a CRTC, else the whole screen as one monitor.
    // The primary one is the one marked primary, else the first.
    X11Desk ReadDesk();
    MonitorRect PrimaryMonitor() { return ReadDesk().primary; }

    // Presses or releases X button `button` (1 left, 2 middle, 3 right, and
    // on up to what the pointer has) and sends it on its way. The server's
    // answer is not awaited: a refusal is counted when a later call reads
    // it, or RefusedInjections asks.
    void SendButton(unsigned int button, bool press);
    // How many injections the server has refused so far; waits for its
    // answer to every one sent.
    unsigned long RefusedInjections();

private:
    bool RandrMonitors(X11Desk& desk);
    bool RandrOutputs(X11Desk& desk);
    // Sends the motion; false when the record holds no move the server can
    // be asked for.
    bool InjectMove(const MouseRecord& record);
    // Waits for the server's answer to every request sent: true when none
    // from serial `first` on failed. One round trip.
    bool Answered(unsigned long first);
    // The monitors as read at the start of the current move.
    const X11Desk& DeskOfThisMove();
    // Reads what the server said, now and then (see the definition).
    void TakeInAnswers();

    static constexpr unsigned int InjectionsBetweenReads = 64;

    _XDisplay* display_;
    X11ErrorLog errors_;
    unsigned int unreadInjections_ = 0;
    bool hasRandr_ = false;
    bool hasRandrMonitors_ = false;
    std::optional<X11Desk> desk_;
};

// Opens the X display named by DISPLAY and checks for XTest once. On failure
// returns nullptr and puts a one-line reason, fit to print, into `reason`.
std::unique_ptr<X11InputServices> OpenX11InputServices(std::string& reason);

// Whether the X display that DISPLAY names takes a connection; if not, one
// printable line in `reason`.
bool X11DisplayAnswers(std::string& reason);
