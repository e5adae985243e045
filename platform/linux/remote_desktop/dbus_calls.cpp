#include "platform/linux/remote_desktop/dbus_calls.h"

#include "platform/linux/linux_startup_lines.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {

QDBusMessage MethodCall(const DBusTarget& target, const QString& method, const QList<QVariant>& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(target.service, target.path, target.interface, method);
    call.setArguments(args);
    return call;
}

QString ErrorText(const QDBusError& error)
{
    if (!error.message().isEmpty())
        return error.message();
    return error.name().isEmpty() ? QStringLiteral("no reply") : error.name();
}

} // namespace

bool CallDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              QDBusMessage& reply, QString& error, int timeoutMs)
{
    reply = bus.call(MethodCall(target, method, args), QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error = ErrorText(QDBusError(reply));
    return false;
}

QVariant ReadDBusProperty(const QDBusConnection& bus, const DBusTarget& target, const QString& name)
{
    const DBusTarget properties{target.service, target.path, QStringLiteral("org.freedesktop.DBus.Properties")};
    QDBusMessage reply;
    QString error;
    if (!CallDBus(bus, properties, QStringLiteral("Get"), {target.interface, name}, reply, error) ||
        reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

void SendDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              QObject* context, std::function<void(const QString& error)> onError)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(MethodCall(target, method, args), DBusReplyMilliseconds), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, onError = std::move(onError)] {
        watcher->deleteLater();
        if (watcher->isError())
            onError(ErrorText(watcher->error()));
    });
}

DBusSignalWatch::DBusSignalWatch(QDBusConnection bus, DBusTarget target, QString signal, std::function<void()> handler)
    : bus_(std::move(bus)), target_(std::move(target)), signal_(std::move(signal)), handler_(std::move(handler))
{
    bus_.connect(target_.service, target_.path, target_.interface, signal_, this, SLOT(Arrived(QDBusMessage)));
}

DBusSignalWatch::~DBusSignalWatch()
{
    bus_.disconnect(target_.service, target_.path, target_.interface, signal_, this, SLOT(Arrived(QDBusMessage)));
}

void DBusSignalWatch::Arrived(const QDBusMessage&)
{
    handler_();
}

bool SizeFromDBusDict(const QVariantMap& dict, const QString& key, ScreenSize& size)
{
    const QVariant value = dict.value(key);
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument pair = value.value<QDBusArgument>();
    if (pair.currentSignature() != QLatin1String("(ii)"))
        return false;
    int width = 0;
    int height = 0;
    pair.beginStructure();
    pair >> width >> height;
    pair.endStructure();
    if (width <= 0 || height <= 0)
        return false;
    size = {width, height};
    return true;
}

void EndDBusSession(const QDBusConnection& bus, const DBusTarget& target, const QString& method)
{
    constexpr int EndMilliseconds = 1000;
    QDBusMessage reply;
    QString error;
    CallDBus(bus, target, method, {}, reply, error, EndMilliseconds);
}

bool SessionBusAnswers(const QDBusConnection& bus, std::string& reason)
{
    if (bus.isConnected())
        return true;
    reason = SessionBusUnreachable(qgetenv("DBUS_SESSION_BUS_ADDRESS").toStdString(), bus.lastError().message().toStdString());
    return false;
}
