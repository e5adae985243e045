#pragma once
// A connection of the program's own to the session bus (sd-bus), used on
// the window's thread only and driven by the window's own event loop: the
// connection's descriptor is watched by socket notifiers, and a timer wakes
// the loop when sd-bus next has something due (a call's reply time). Every
// call is sent without waiting; its answer comes to a handler from the
// loop, in the order the messages were read, so a service that ends a
// session tells so (a signal) before the refusals of the calls after it.
//
// Why not Qt's connection: there a call is handed to Qt's D-Bus thread,
// which sends it, wakes on the reply and wakes the caller again, three
// thread switches and two conversions per call. Here the caller writes the
// call on the socket itself.
//
// The one blocking wait, RunUntil, is for the program's end, when the
// window's loop has stopped.

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <systemd/sd-bus.h>

#include "input/InputServices.h"
#include "platform/linux/linux_pointer.h"

struct BusMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

struct BusSlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
// A call's answer or a signal is heard while its slot lives.
using BusSlot = std::unique_ptr<sd_bus_slot, BusSlotUnref>;

// How long a call waits for its reply. A desktop service on the local
// session bus answers in milliseconds, and a little longer while it sets up
// a session; one that has not answered in 3 s is hung or gone.
constexpr int BusReplyMilliseconds = 3000;

// A new session's pointer is new to the desktop's windows: a window takes
// it up a moment after it appears (it hears of the seat's new pointer, asks
// for it, and is told the pointer entered), and events sent before that
// reach no window. Headless Mutter on a loaded machine takes up to some
// 100 ms for it; the events held during a renewal, or while a way opens, go
// to the new session this long after it started.
constexpr int NewPointerMilliseconds = 300;

// The times of a session's renewal, the same for every remote-desktop way:
// from its Begin it has SessionRenewalMilliseconds to serve, or `timeUp`
// is told (once); once the new session is up (NewSessionUp), `serve` is told
// NewPointerMilliseconds later, unless the renewal began again meanwhile.
class RenewalTimes {
public:
    RenewalTimes(std::function<void()> serve, std::function<void()> timeUp);
    // A renewal begins, or begins again: the time runs from the first.
    void Begin();
    void NewSessionUp() { serveSoon_.start(); }
    void Stop();

private:
    QTimer serveSoon_;
    QTimer limit_;
};

// A session's start tells its end once: with the session, or with a reason
// fit to print.
template <typename Session>
class StartEnd {
public:
    using Done = std::function<void(bool started, const Session& session, const std::string& reason)>;
    explicit StartEnd(Done done) : done_(std::move(done)) {}
    bool Told() const { return told_; }
    // The caller's last act: `done` may end the start.
    void Tell(bool started, const Session& session, const std::string& reason)
    {
        if (told_)
            return;
        told_ = true;
        const Done done = std::move(done_);
        done(started, session, reason);
    }

private:
    Done done_;
    bool told_ = false;
};

// A call's error (its name and text); both empty on success.
struct BusError {
    std::string name;
    std::string text;
    explicit operator bool() const { return !name.empty(); }
};

class SessionBus {
public:
    using ReplyHandler = std::function<void(sd_bus_message* reply, const BusError& error)>;
    using SignalHandler = std::function<void(sd_bus_message* signal)>;

    // Connects to the session bus, or to the peer at `address` when one is
    // given; nullptr and the bus's error text in `error`.
    static std::unique_ptr<SessionBus> Connect(std::string& error, const std::string& address = {});
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // This connection's unique name on the bus (":1.42").
    std::string UniqueName() const;

    // A method call to fill with sd_bus_message_append; nullptr when it
    // cannot be made.
    BusMessage NewCall(const char* service, const std::string& path, const char* interface, const char* method);

    // Sends `call`; `reply` gets its answer, or its error (also when none
    // came within `timeoutMs`, or the connection is lost), from the event
    // loop. The answer goes nowhere once the slot is dropped. A call that
    // cannot be sent is answered with its error from the loop all the same.
    BusSlot Call(BusMessage call, int timeoutMs, ReplyHandler reply);

    // `handler` gets each signal `member` of `interface` (at `path` and from
    // `sender`, where given) while the slot lives.
    BusSlot Listen(const char* sender, const char* path, const char* interface, const char* member, SignalHandler handler);

    // Told once when the connection is lost.
    void OnDisconnected(std::function<void()> handler) { disconnected_ = std::move(handler); }
    bool Connected() const;

    // Runs this connection alone, blocking, until `done` or `timeoutMs` have
    // passed (never when negative); false on time out or a lost connection.
    // Only where no window's loop runs: on the way out.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs);

    // Handles what the connection has read and what is due, and asks the
    // loop to wake for what comes next.
    void Process();

private:
    explicit SessionBus(sd_bus* bus);
    void Rearm();

    sd_bus* bus_;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    QTimer due_;
    std::uint64_t dueAt_ = UINT64_MAX;
    std::function<void()> disconnected_;
    bool told_ = false;
    // Expires with the connection, for a handler that ends it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// How many calls a BusSender leaves unanswered at most. The bus holds a
// reply slot for every call still unanswered and refuses further calls from
// a connection that has too many (dbus-daemon's max_replies_per_connection:
// 128 by its built-in default, which a bus set up without the desktop's
// configuration keeps): a service slowed down by load would otherwise see
// its events refused by the bus while it is fine. Under that limit by
// enough for the program's other calls on the same connection. Headless
// Mutter on a loaded machine stalls for 0.3 to 0.7 s at times: at 20 ms per
// click, press and release, 100 calls are 1 s of lag; at 1 ms per event,
// 100 ms.
constexpr std::size_t MaxUnansweredBusCalls = 100;

// Sends calls without waiting for their replies, at most
// MaxUnansweredBusCalls unanswered; the calls past that wait in order, and
// go out as the answers come. Calls from one connection arrive in the order
// sent, so moves and buttons keep their order: events are delayed, never
// dropped or reordered. An error reply, or none in BusReplyMilliseconds,
// goes to the call's `onError` from the event loop; once the sender is
// destroyed, answers to its calls go nowhere and its waiting calls are
// dropped.
class BusSender {
public:
    using OnError = std::function<void(const BusError& error)>;
    explicit BusSender(SessionBus& bus) : bus_(bus) {}
    BusSender(const BusSender&) = delete;
    BusSender& operator=(const BusSender&) = delete;

    void Send(BusMessage call, OnError onError);
    std::size_t Unanswered() const { return unanswered_.size(); }
    std::size_t Waiting() const { return waiting_.size(); }

private:
    struct Queued {
        BusMessage call;
        OnError onError;
    };
    void SendNext();

    SessionBus& bus_;
    std::map<std::uint64_t, BusSlot> unanswered_;
    std::deque<Queued> waiting_;
    std::uint64_t next_ = 0;
};

// Walks the a{sv} at the message's read position: `entry` gets each key and
// must read or skip (SkipBusValue) the variant that follows it. False when
// the message holds no a{sv} there.
bool ReadBusDict(sd_bus_message* message, const std::function<void(const char* key)>& entry);
void SkipBusValue(sd_bus_message* message);

// The variant at the read position when it holds `signature`, read into
// the arguments as sd_bus_message_read would; else skipped, and false.
template <typename... Out>
bool ReadBusVariant(sd_bus_message* message, const char* signature, Out*... out)
{
    const char* contents = nullptr;
    char type = 0;
    if (sd_bus_message_peek_type(message, &type, &contents) > 0 && type == 'v' && contents != nullptr &&
        std::string(contents) == signature && sd_bus_message_read(message, "v", signature, out...) >= 0)
        return true;
    SkipBusValue(message);
    return false;
}

// A size given as a variant holding two int32 (width, height); false when
// it is not one or not positive.
bool ReadBusSize(sd_bus_message* message, ScreenSize& size);

// GNOME's display settings tell of any change of the monitors (moved,
// added, removed, scaled) with MonitorsChanged.
BusSlot ListenForMonitorsChanged(SessionBus& bus, std::function<void()> changed);

// Opens a remote-desktop way over a connection of its own, from the event
// loop: connects, asks the bus whether `service` is on it (the way does not
// apply when not), and then Begins the session's start. Tell gives the
// answer from the loop: a new way NewPointerMilliseconds after its session
// started.
class BusWayOpening : public WayOpening {
public:
    BusWayOpening(const BusWayOpening&) = delete;
    BusWayOpening& operator=(const BusWayOpening&) = delete;

protected:
    BusWayOpening(const char* service, WayOpened opened);
    virtual void Begin() = 0;
    // Ends what started the session, before the way it was handed to can
    // end with the connection.
    virtual void Started() = 0;
    void Tell(std::unique_ptr<PointerWay> way, const std::string& reason);

    std::unique_ptr<SessionBus> bus_;

private:
    WayOpened opened_;
    BusSlot owner_;
    bool told_ = false;
    // Expires with the opening: an answer not yet given goes nowhere.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
// A logical monitor as GNOME's display settings tell it: its scale, and the
// size in pixels of the picture a screen cast of it holds, its monitor's
// current mode as shown (sides swapped when turned a quarter). A stream of a
// monitor takes absolute moves in those pixels. Its size tells them too where
// the layout counts in physical pixels (Mutter 43 and 48 by default), but
// where it counts in logical ones (Mutter 50 by default) the stream tells the
// logical size: at scale 2, half of those pixels.
struct GnomeMonitor {
    double scale = 1;
    ScreenSize pixels;
};

// Asks GNOME's display settings for their state (GetCurrentState) and tells
// `answer` the logical monitor at `position` of the layout (without one, the
// primary one); nothing when they did not answer or have no such monitor.
BusSlot AskGnomeMonitor(SessionBus& bus, std::optional<ScreenPoint> position, std::function<void(std::optional<GnomeMonitor>)> answer);

// The same from a GetCurrentState answer, at its read position.
std::optional<GnomeMonitor> ReadGnomeMonitor(sd_bus_message* currentState, const std::optional<ScreenPoint>& position);
