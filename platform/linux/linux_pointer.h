#pragma once
// The one meaning of the mouse module's records on Linux, whatever the way
// in (XTest, a Wayland compositor's protocol, a remote-desktop session over
// D-Bus). The records are the Windows input stream's, and each is carried
// out as Windows does: the move first, then the buttons in Windows' order
// where the pointer now stands. An absolute value lands on the pixel Windows
// picks (PixelFromAbsolute) on the primary monitor, or with the virtual-desk
// flag on the bounding rectangle of all monitors, and every position is
// given from the primary monitor's corner. A way in only moves the pointer
// to a pixel, presses and releases a button, reads the monitors, and tells
// its loss; while it renews its session, the events wait for the new one.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/InputConnection.h"
#include "input/InputServices.h"
#include "platform/linux/linux_desk_layout.h"

// Where a move goes, in the desktop's own coordinates.
struct PointerTarget {
    int x = 0;
    int y = 0;
    // The rectangle the record's absolute values span, in which (x, y) lies:
    // the primary monitor, or with `wholeDesk` the bounding rectangle of all
    // monitors.
    MonitorRect area;
    bool wholeDesk = false;
    friend bool operator==(const PointerTarget&, const PointerTarget&) = default;
};

// One event for a way in: a move, or a button's press or release.
struct PointerEvent {
    enum class Kind { Move, Button } kind = Kind::Move;
    PointerTarget target;
    std::uint32_t code = 0;
    bool press = false;
};

// What a way in does for the core. Buttons are Linux input codes
// (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE of <linux/input-event-codes.h>).
class PointerWay {
public:
    // Told once, with one line fit to print, when the way stops serving
    // while the desktop lives on (a session closed, a protocol withdrawn,
    // a renewal that failed).
    using LostHandler = std::function<void(const std::string& reason)>;

    virtual ~PointerWay() = default;

    // The monitors as the desktop reports them now (while the session is
    // being renewed, as they were last known).
    virtual DeskLayout ReadDesk() = 0;
    // False when the desktop refused: the rest of the record is then lost.
    virtual bool MoveTo(const PointerTarget& target) = 0;
    virtual bool Button(std::uint32_t code, bool press) = 0;
    // Where the pointer is; false when the way cannot tell (no Wayland
    // client nor remote-desktop session may read it).
    virtual bool PointerAt(int& x, int& y)
    {
        (void)x;
        (void)y;
        return false;
    }
    // A way that queues its requests reads what the desktop told it at the
    // start of each record, and sends what is queued when told to: at the
    // end of each record, or once for several (see HoldSends).
    virtual void BeginRecord() {}
    virtual void SendQueued() {}

    // Carries `event` out, or, while the way's session is being renewed,
    // keeps it, in order, for the session that comes (Resume). False when
    // the desktop refused it.
    bool Deliver(const PointerEvent& event);
    // Whether events are kept for a session to come.
    bool Renewing() const { return renewing_; }
    std::size_t Held() const { return held_.size(); }

    // A loss told before there was a handler (while the way was handed
    // over) is told to the handler at once.
    void OnLost(LostHandler handler);

protected:
    // The session is being renewed: events wait for Resume. The way tells
    // the loss (Lost) when the renewal fails or takes too long.
    void Renew() { renewing_ = true; }
    // The new session serves: the kept events go to it in order, each move
    // at the same place from the corner of the primary monitor (or the
    // whole desk) as the desk is now, then SendQueued. For the events that
    // wait, the new session's pointer is first put where the last move
    // before the renewal left the old one (the compositor's input server
    // gives a new pointer no place of its own, and its buttons then reach
    // no window).
    void Resume();
    // An event that the ended session refused, or took too late to act on:
    // it goes to the new session before those kept since (in the order
    // given).
    void KeepAgain(const PointerEvent& event);
    // Kept events are dropped: the loss is told.
    void Lost(const std::string& reason)
    {
        held_.clear();
        keptAgain_ = 0;
        renewing_ = false;
        told_ = true;
        if (lost_)
            lost_(reason);
        else
            unheard_ = reason;
    }
    // Whether the loss was told: nothing more goes out.
    bool Told() const { return told_; }

private:
    bool Carry(const PointerEvent& event);

    LostHandler lost_;
    bool renewing_ = false;
    std::deque<PointerEvent> held_;
    std::size_t keptAgain_ = 0;
    std::optional<PointerTarget> lastMove_;
    bool told_ = false;
    std::optional<std::string> unheard_;
};

// How long records wait for a desktop's session to start, or to be renewed
// (GNOME ends its screen cast at every change of monitors), before the user
// is told they were not sent: a new session on a loaded machine is up in
// well under a second (the calls and the stream's start), and a desktop that
// has not started one in 5 s is not going to, or waits for the user in its
// own dialog; the clicks held meanwhile would come so late that the user
// must be told instead.
constexpr int SessionRenewalMilliseconds = 5000;

// A way being opened: a remote-desktop session starting, which may wait for
// the desktop's dialog. Dropping it gives the opening up.
class WayOpening {
public:
    virtual ~WayOpening() = default;
};
// Told once: the way, or nullptr with one printable line in `reason` (left
// empty when the way does not apply to this session).
using WayOpened = std::function<void(std::unique_ptr<PointerWay> way, const std::string& reason)>;

// The mouse module's services on Linux, over the way in the session offers.
// The desktop can take the way away while the program runs (a
// remote-desktop session ended, a protocol withdrawn): the loss is passed up
// at once, and until a way is opened again nothing is sent into the lost
// one, which would swallow every event without a word.
class LinuxPointerInput final : public InputServices, public InputConnection {
public:
    // Starts opening a way for this session; `opened` is told once, from
    // the event loop, or before the opener returns (nullptr then) when no
    // way needed the desktop's answer.
    using Opener = std::function<std::unique_ptr<WayOpening>(WayOpened opened)>;
    using LostHandler = std::function<void(const std::string& reason)>;

    // Milliseconds, as GetTickCount counts them.
    using Clock = std::uint32_t (*)();

    // `way` is the way opened at start; `open` opens another after a loss
    // (none: a loss is for good).
    explicit LinuxPointerInput(std::unique_ptr<PointerWay> way, Opener open = nullptr, Clock clock = nullptr);
    ~LinuxPointerInput() override;
    LinuxPointerInput(const LinuxPointerInput&) = delete;
    LinuxPointerInput& operator=(const LinuxPointerInput&) = delete;

    // Told once per lost way, with the way's reason, from inside the way's
    // own call or event: the handler should pass it on rather than act in it.
    // Told too when a way opened again fails, or keeps the records waiting
    // longer than SessionRenewalMilliseconds.
    void OnLost(LostHandler handler) { onLost_ = std::move(handler); }
    bool Lost() const override { return lost_; }
    // Ends what is left of the lost way first (a desktop grants one session
    // at a time), then opens the first way that serves, as at start, without
    // waiting for the desktop: the records that come meanwhile wait, in
    // order, and go to the new way once it serves. False, with the reason,
    // only when no way could be started at all; a later failure is told as
    // a loss. After records waited too long, a press goes on with the
    // opening under way (the desktop's dialog may still be up). Also the
    // first opening, for a program made with no way yet.
    bool Reopen(std::string& reason) override;
    // Told when a way opened from the event loop starts to serve (not for
    // one that opened within Reopen), with whether a press waited for it.
    void OnServing(std::function<void(bool pressWaited)> handler) { onServing_ = std::move(handler); }
    // While a way opens that knows no monitors yet, the press waits for it.
    bool PressWaits() override;
    // Whether a way is being opened.
    bool Opening() const { return opening_ != nullptr; }

    // The one rule for when the records go out. While held, the buttons a
    // record queues wait for SendHeld, or for the next pause, move or
    // pointer read, instead of going out at the end of their record: a
    // click is two records (press, release), and an event loop sends once
    // a turn what its handlers queued. A record with a move goes out at its
    // end all the same. The hold stays for every way opened later.
    void HoldSends(bool hold);
    void SendHeld();

    // A move that is not absolute moves nothing (the module sends absolute
    // moves only, and Windows counts relative ones in its own scaled units,
    // which no way here can reproduce); the record's buttons still act, so
    // that a release is never lost.
    void SendMouseInput(const MouseRecord& record) override;
    bool GetCursorPos(ScreenPoint& point) override;
    // A move asks for the screen's size first: the monitors are read here
    // once per move (a change of layout is seen by the next move), and its
    // steps are answered from that reading.
    ScreenSize GetPrimaryScreenSize() override;
    std::vector<ScreenRect> GetMonitors() override;
    ScreenRect GetVirtualScreen() override;
    std::uint32_t GetTickCount() override;
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    void Sleep(std::uint32_t milliseconds) override;

    // The way serving now (none after a reopening that failed).
    PointerWay* Way() { return way_.get(); }

private:
    void Watch();
    bool Serving() const { return way_ != nullptr && !lost_; }
    // Records wait while a way opens, unless the wait was told as a loss.
    bool Waiting() const { return opening_ != nullptr && !lost_; }
    // Whether the monitors can be told: the way's, or while one opens the
    // last known.
    bool KnowsDesk() const { return Serving() || (Waiting() && known_); }
    const DeskLayout& DeskOfThisMove();
    void Opened(std::unique_ptr<PointerWay> way, const std::string& reason);
    // Whether the records kept waiting longer than they may: then they are
    // dropped and the user is told.
    bool WaitedTooLong();
    void Tell(const std::string& reason);

    struct HeldRecord {
        MouseRecord record;
        std::uint32_t at;
    };

    std::unique_ptr<PointerWay> way_;
    Opener open_;
    Clock clock_;
    LostHandler onLost_;
    std::function<void(bool pressWaited)> onServing_;
    bool pressWaits_ = false;
    bool lost_ = false;
    std::unique_ptr<WayOpening> opening_;
    // Inside Reopen: a way that opens at once is not told as a loss.
    bool reopening_ = false;
    bool openedAtOnce_ = false;
    std::string failedAtOnce_;
    std::deque<HeldRecord> held_;
    // The monitors as last read: a move made while a way opens counts on
    // them, as a way renewing its session does.
    std::optional<DeskLayout> known_;
    std::optional<DeskLayout> desk_;
    bool hold_ = false;
    bool unsent_ = false;
};
