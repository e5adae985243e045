#pragma once
// The few D-Bus steps the remote-desktop input services share: a blocking
// call that reports its error as text, a property read, and the (ii) pairs
// in which both services give a monitor's size. They need the program's Qt
// application object to exist.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <string>

#include "input/InputServices.h"

// Whether `bus` (the session bus) is connected; if not, one printable line
// in `reason` that names the bus and what it answered.
bool SessionBusAnswers(const QDBusConnection& bus, std::string& reason);

struct DBusTarget {
    QString service;
    QString path;
    QString interface;
};

// GNOME's display settings, whose MonitorsChanged tells of any change of
// the monitors (moved, added, removed, scaled).
inline const DBusTarget GnomeDisplayConfig{QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                           QStringLiteral("org.gnome.Mutter.DisplayConfig")};

// How long a call made on the window's thread waits for its reply. A
// desktop service on the local session bus answers in milliseconds, and a
// little longer while it sets up a session; one that has not answered in
// 3 s is hung or gone. Meanwhile the window does not respond, so the bus's
// own default of 25 s would look like a frozen program; and every later
// click would wait as long again.
constexpr int DBusReplyMilliseconds = 3000;

// Calls `method` and waits for its reply (at most `timeoutMs`). On failure
// returns false and puts the bus's error text into `error`.
bool CallDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              QDBusMessage& reply, QString& error, int timeoutMs = DBusReplyMilliseconds);

// Ends a session on the way out: waits a little for the reply, so that the
// call has left before the program does, and ignores it.
void EndDBusSession(const QDBusConnection& bus, const DBusTarget& target, const QString& method);

// Reads one property of `target.interface`; an invalid QVariant on failure.
QVariant ReadDBusProperty(const QDBusConnection& bus, const DBusTarget& target, const QString& name);

// The error text of a failed call: its message, else its name.
QString DBusErrorText(const QDBusError& error);

// How many calls a DBusSender leaves unanswered at most: well under the
// bus's limit of 128 (see DBusSender), which also counts the program's other
// calls on the same connection; and enough that a service answering in time
// never makes a sender wait (at 1 ms per event, 32 ms of lag).
constexpr std::size_t MaxUnansweredDBusCalls = 32;

// Sends calls without waiting for their replies. Calls from one connection
// arrive in the order sent, so moves and buttons keep their order. An error
// reply, or none within DBusReplyMilliseconds, goes to the call's `onError`
// when it comes, as long as the sender lives: replies to calls still in
// flight when it is destroyed go nowhere.
//
// The bus holds a reply slot for every call still unanswered and refuses
// further calls from a connection that has too many (dbus-daemon's
// max_replies_per_connection: 128 by its built-in default, which a bus set up
// without the desktop's configuration keeps). A service slowed down by load
// would otherwise see its events refused by the bus while it is fine. So once
// MaxUnansweredDBusCalls are unanswered, the next call first waits for the
// oldest reply (at most DBusReplyMilliseconds): events are delayed, never
// dropped or reordered.
class DBusSender : public QObject {
public:
    explicit DBusSender(QDBusConnection bus);
    ~DBusSender() override;
    DBusSender(const DBusSender&) = delete;
    DBusSender& operator=(const DBusSender&) = delete;

    void Send(const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              std::function<void(const QDBusError& error)> onError);
    std::size_t Unanswered() const { return unanswered_.size(); }

private:
    struct InFlight {
        QDBusPendingCallWatcher* watcher;
        std::function<void(const QDBusError& error)> onError;
    };
    void Answered(QDBusPendingCallWatcher* watcher);

    QDBusConnection bus_;
    std::deque<InFlight> unanswered_;
};

// Calls `handler` each time `signal` of `target` arrives, while it lives.
class DBusSignalWatch : public QObject {
    Q_OBJECT
public:
    DBusSignalWatch(QDBusConnection bus, DBusTarget target, QString signal, std::function<void()> handler);
    ~DBusSignalWatch() override;
    DBusSignalWatch(const DBusSignalWatch&) = delete;
    DBusSignalWatch& operator=(const DBusSignalWatch&) = delete;

private Q_SLOTS:
    void Arrived(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    DBusTarget target_;
    QString signal_;
    std::function<void()> handler_;
};

// A size given as a D-Bus struct of two int32 (width, height) under `key`
// in a dictionary; false when it is missing or not positive.
bool SizeFromDBusDict(const QVariantMap& dict, const QString& key, ScreenSize& size);
