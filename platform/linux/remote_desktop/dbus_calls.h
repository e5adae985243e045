#pragma once
// The few D-Bus steps the remote-desktop input services share: a blocking
// call that reports its error as text, a property read, and the (ii) pairs
// in which both services give a monitor's size. They need the program's Qt
// application object to exist.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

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

// Sends a call without waiting for its reply. Calls from one connection
// arrive in the order sent, so moves and buttons keep their order. An error
// reply, or none within DBusReplyMilliseconds, goes to `onError` with its
// text when it comes, as long as `context` lives.
void SendDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              QObject* context, std::function<void(const QString& error)> onError);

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
