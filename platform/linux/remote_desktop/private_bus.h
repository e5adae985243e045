#pragma once
// A connection of the program's own to the session bus, made and used on
// the window's thread only, through libdbus directly.
//
// Why not Qt's connection: a blocking call there is handed to Qt's D-Bus
// thread, which sends it, wakes on the reply and wakes the caller again:
// three thread switches and two conversions per call. A way that waits for
// every reply (the portal's, see portal_input.cpp) spent most of its CPU per
// click on that. Here the caller writes the call and reads its reply on the
// socket itself. Messages that arrive meanwhile (signals) stay queued and go
// to the handler from the window's event loop.

#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <dbus/dbus.h>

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

class PrivateBus {
public:
    // Connects to the session bus; nullptr and the bus's error text in `error`.
    static std::unique_ptr<PrivateBus> Connect(std::string& error);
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

    // Reads what the socket holds and hands every queued message on.
    void Drain();

private:
    explicit PrivateBus(DBusConnection* connection);

    DBusConnection* connection_;
    QSocketNotifier notifier_;
    std::function<void(DBusMessage*)> handler_;
};

// The text of `error` (its message, else its name), and frees it.
std::string TakeDBusError(DBusError& error);

// Calls `entry` with each key of the a{sv} under `dict` and an iterator on
// its value, inside the variant. False when `dict` is no a{sv}.
bool ForEachDictEntry(DBusMessageIter* dict, const std::function<void(const char* key, DBusMessageIter* value)>& entry);

// Whether `message` is the signal `member` of `interface`, and (if given) at `path`.
bool IsDBusSignal(DBusMessage* message, const char* interface, const char* member, const char* path = nullptr);
