#pragma once
// The few D-Bus steps the remote-desktop input services share: a blocking
// call that reports its error as text, a property read, and the (ii) pairs
// in which both services give a monitor's size. They need the program's Qt
// application object to exist.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>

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

// Calls `method` and waits for its reply (at most `timeoutMs`, -1 for the
// bus's default). On failure returns false and puts the bus's error text
// into `error`.
bool CallDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              QDBusMessage& reply, QString& error, int timeoutMs = -1);

// Ends a session on the way out: waits a little for the reply, so that the
// call has left before the program does, and ignores it.
void EndDBusSession(const QDBusConnection& bus, const DBusTarget& target, const QString& method);

// Reads one property of `target.interface`; an invalid QVariant on failure.
QVariant ReadDBusProperty(const QDBusConnection& bus, const DBusTarget& target, const QString& name);

// Sends a call without waiting for its reply. Calls from one connection
// arrive in the order sent, so moves and buttons keep their order.
void SendDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args);

// A size given as a D-Bus struct of two int32 (width, height) under `key`
// in a dictionary; false when it is missing or not positive.
bool SizeFromDBusDict(const QVariantMap& dict, const QString& key, ScreenSize& size);
