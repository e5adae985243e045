#include "platform/linux/remote_desktop/dbus_calls.h"

#include "platform/linux/linux_startup_lines.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusVariant>

namespace {

QDBusMessage MethodCall(const DBusTarget& target, const QString& method, const QList<QVariant>& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(target.service, target.path, target.interface, method);
    call.setArguments(args);
    return call;
}

} // namespace

bool CallDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              QDBusMessage& reply, QString& error, int timeoutMs)
{
    reply = bus.call(MethodCall(target, method, args), QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    if (error.isEmpty())
        error = QStringLiteral("no reply");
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

void SendDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args)
{
    bus.send(MethodCall(target, method, args));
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
