#pragma once
// Mouse injection on an X server, through XTest.

#include <memory>
#include <string>

#include "platform/linux/linux_pointer.h"

struct _XDisplay;

// The errors the X server sent about the way's own requests, as its error
// handler takes them in. The server answers requests in order, so the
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

// XTest's side of the Linux input core: moves and buttons in root-window
// pixels, the monitors from RandR, the pointer read back.
//
// A click costs no round trip: buttons are queued and go out in one flush
// when the core says (at the end of their record, or of several), and the
// server's answers are taken in later, by serial. A move waits for its answer (moves come once per press of the
// start button, not once per click), so a refused move still loses the rest
// of its record.
class X11PointerWay final : public PointerWay {
public:
    // Takes ownership of an open display on which XTest is present, with
    // XTest's major opcode there.
    X11PointerWay(_XDisplay* display, int injectionOpcode);
    ~X11PointerWay() override;
    X11PointerWay(const X11PointerWay&) = delete;
    X11PointerWay& operator=(const X11PointerWay&) = delete;

    // The monitors as RandR reports them now: its monitor list, else the
    // connected outputs with a CRTC, else the whole screen as one monitor.
    // The primary one is the one marked primary, else the first.
    DeskLayout ReadDesk() override;
    bool MoveTo(const PointerTarget& target) override;
    // False for a code with no X button; a refusal by the server is not
    // waited for (see RefusedInjections).
    bool Button(std::uint32_t code, bool press) override;
    bool PointerAt(int& x, int& y) override;
    void BeginRecord() override;
    void SendQueued() override;

    // Queues a press or release of X button `button` (1 left, 2 middle,
    // 3 right, and on up to what the pointer has), unanswered, for
    // SendQueued to send.
    void QueueXButton(unsigned int button, bool press);
    // How many injections the server has refused so far; waits for its
    // answer to every one sent.
    unsigned long RefusedInjections();

private:
    bool RandrMonitors(DeskLayout& desk);
    bool RandrOutputs(DeskLayout& desk);
    // Waits for the server's answer to every request sent: true when none
    // from serial `first` on failed. One round trip.
    bool Answered(unsigned long first);
    // Reads what the server said, now and then (see the definition).
    void TakeInAnswers();

    static constexpr unsigned int RecordsBetweenReads = 64;

    _XDisplay* display_;
    X11ErrorLog errors_;
    unsigned int unreadRecords_ = 0;
    bool hasRandr_ = false;
    bool hasRandrMonitors_ = false;
};

// Opens the X display named by DISPLAY and checks for XTest once. On failure
// returns nullptr and puts a one-line reason, fit to print, into `reason`.
std::unique_ptr<PointerWay> OpenX11PointerWay(std::string& reason);

// Whether the X display that DISPLAY names takes a connection; if not, one
// printable line in `reason`.
bool X11DisplayAnswers(std::string& reason);
