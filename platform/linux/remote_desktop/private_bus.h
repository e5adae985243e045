#pragma once
// A connection of the program's own to the session bus, made and used on
// the window's thread only, through libdbus directly.
//
// Why not Qt's connection: a blocking call there is handed to Qt's D-Bus
// thread, which sends it, wakes on the reply and wakes the caller again:
// three thread switches and two conversions per call. A way that waits for
// every reply (the portal's, see portal_input.cpp) spent most of its CPU per
// click on that; a way that does not wait (GNOME's, see mutter_input.cpp)
// still paid for the hand-off of every call and the wake-up for every
// reply on that thread, half its CPU. Here the caller writes the call and
// reads its reply on the socket itself. Messages that arrive meanwhile
// (signals) stay queued and go to the handler from the window's event loop.

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <dbus/dbus.h>

#include "input/InputServices.h"

struct DBusMessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using DBusMessagePtr = std::unique_ptr<DBusMessage, DBusMessageUnref>;

struct DBusObjectPathArg {
    std::string path;
};

// The values this program puts into a call: s, o, u, i, d, b, and an a{sv}
// of the basic ones.
using DBusBasicArg = std::variant<std::string, DBusObjectPathArg, std::uint32_t, std::int32_t, double, bool>;
using DBusDictArg = std::vector<std::pair<std::string, DBusBasicArg>>;
using DBusArg = std::variant<std::string, DBusObjectPathArg, std::uint32_t, std::int32_t, double, bool, DBusDictArg>;

// How long a call made on the window's thread waits for its reply. A
// desktop service on the local session bus answers in milliseconds, and a
// little longer while it sets up a session; one that has not answered in
// 3 s is hung or gone. Meanwhile the window does not respond, so the bus's
// own default of 25 s would look like a frozen program; and every later
// click would wait as long again.
constexpr int DBusReplyMilliseconds = 3000;

class DBusSender;

class PrivateBus {
public:
    // Connects to the session bus, or to the peer at `address` when one is
    // given; nullptr and the bus's error text in `error`.
    static std::unique_ptr<PrivateBus> Connect(std::string& error, const std::string& address = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // This connection's unique name on the bus (":1.42").
    std::string UniqueName() const;

    // Calls `method` and waits for its reply (at most `timeoutMs`); on
    // failure returns null and puts the error's text into `error`.
    DBusMessagePtr Call(const char* service, const std::string& path, const char* interface, const char* method,
                        const std::vector<DBusArg>& args, int timeoutMs, std::string& error);

    // Lets the bus pass on the signals that `rule` matches.
    bool AddMatch(const std::string& rule, std::string& error);
    void RemoveMatch(const std::string& rule);

    // Each message that arrives other than a reply, in order, from the
    // window's event loop (never from inside Call). The connection's loss
    // comes as org.freedesktop.DBus.Local's Disconnected signal.
    void OnMessage(std::function<void(DBusMessage*)> handler) { handler_ = std::move(handler); }

    // Whether a connection on the bus owns `name` (a service is running);
    // false too when the bus does not answer.
    bool HasOwner(const char* name);

    // Reads what the socket holds and hands every queued message on.
    void Drain();

private:
    friend class DBusSender;
    explicit PrivateBus(DBusConnection* connection);
    // Replies go to the sender; other messages read meanwhile, and the
    // sender's error replies, wait for the event loop.
    void Route(DBusMessagePtr message);
    // Reads until `done` or `timeoutMs` have passed.
    void ReadUntil(const std::function<bool()>& done, int timeoutMs);
    // Routes what was read and not yet taken.
    void TakeQueued();
    void DrainSoon();

    DBusConnection* connection_;
    QSocketNotifier notifier_;
    std::function<void(DBusMessage*)> handler_;
    DBusSender* sender_ = nullptr;
    // In the order read: a service that ends a session tells so (a signal)
    // before it refuses the calls that follow, and the refusal must not be
    // reported first. An error reply keeps its call's handler, for as long as
    // its sender lives.
    struct Held {
        DBusMessagePtr message;
        std::function<void(const std::string& name, const std::string& text)> onError;
        std::weak_ptr<void> sender;
    };
    std::deque<Held> held_;
};

// How many calls a DBusSender leaves unanswered at most: under the bus's
// limit of 128 (see DBusSender) by enough for the program's other calls on
// the same connection (one blocking call at a time, from the window's
// thread). A sender that waits holds up the window's timers, and a run loses
// the ticks that fall due meanwhile; a desktop that is merely slow should
// not cost clicks. Headless Mutter on a loaded machine stalls for 0.3 to
// 0.7 s at times (just after a run's first click, for one): at 20 ms per
// click, press and release, 100 calls are 1 s of lag; at 1 ms per event,
// 100 ms.
constexpr std::size_t MaxUnansweredDBusCalls = 100;

// Sends calls on a PrivateBus without waiting for their replies. Calls from
// one connection arrive in the order sent, so moves and buttons keep their
// order. An error reply, or none within DBusReplyMilliseconds, goes to the
// call's `onError` (with the error's name and text) from the event loop,
// after the signals read before it, as long as the sender lives: replies to
// calls still in flight when it is destroyed go nowhere. One sender at a
// time per connection.
//
// The bus holds a reply slot for every call still unanswered and refuses
// further calls from a connection that has too many (dbus-daemon's
// max_replies_per_connection: 128 by its built-in default, which a bus set up
// without the desktop's configuration keeps). A service slowed down by load
// would otherwise see its events refused by the bus while it is fine. So once
// MaxUnansweredDBusCalls are unanswered, the next call first waits for the
// oldest reply (at most what is left of its DBusReplyMilliseconds): events
// are delayed, never dropped or reordered.
class DBusSender {
public:
    using OnError = std::function<void(const std::string& name, const std::string& text)>;
    explicit DBusSender(PrivateBus& bus);
    ~DBusSender();
    DBusSender(const DBusSender&) = delete;
    DBusSender& operator=(const DBusSender&) = delete;

    void Send(const char* service, const std::string& path, const char* interface, const char* method,
              const std::vector<DBusArg>& args, OnError onError);
    std::size_t Unanswered() const { return unanswered_.size(); }

private:
    friend class PrivateBus;
    struct InFlight {
        dbus_uint32_t serial;
        qint64 sentMs;
        OnError onError;
    };
    // Takes the reply to one of its calls; false when it is none of them.
    // An error reply's handler goes into `onError`, to be called from the
    // event loop.
    bool Answered(DBusMessage* reply, OnError& onError);
    // Reports the calls whose time is up, and waits for the next one's.
    void TimeUp();

    PrivateBus& bus_;
    std::deque<InFlight> unanswered_;
    QElapsedTimer clock_;
    QTimer deadline_;
    // Expires with the sender: held error replies then go nowhere.
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

// The text of `error` (its message, else its name), and frees it.
std::string TakeDBusError(DBusError& error);

// Calls `entry` with each key of the a{sv} under `dict` and an iterator on
// its value, inside the variant. False when `dict` is no a{sv}.
bool ForEachDictEntry(DBusMessageIter* dict, const std::function<void(const char* key, DBusMessageIter* value)>& entry);

// A size given as a struct of two int32 (width, height); false when it is
// not one or not positive.
bool ReadDBusSize(DBusMessageIter* value, ScreenSize& size);

// The match rule for the signal `member` of `interface` at `path`.
std::string DBusSignalRule(const char* interface, const char* member, const std::string& path);

// GNOME's display settings tell of any change of the monitors (moved,
// added, removed, scaled) with MonitorsChanged: its match rule, and whether
// `message` is it.
std::string MonitorsChangedRule();
bool IsMonitorsChanged(DBusMessage* message);

// Whether `message` is the signal `member` of `interface`, and (if given) at `path`.
bool IsDBusSignal(DBusMessage* message, const char* interface, const char* member, const char* path = nullptr);
