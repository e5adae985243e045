#include "platform/linux/remote_desktop/dbus_calls.h"

#include "platform/linux/linux_startup_lines.h"

#include <algorithm>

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

} // namespace

QString DBusErrorText(const QDBusError& error)
{
    if (!error.message().isEmpty())
        return error.message();
    return error.name().isEmpty() ? QStringLiteral("no reply") : error.name();
}

bool CallDBus(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
              QDBusMessage& reply, QString& error, int timeoutMs)
{
    reply = bus.call(MethodCall(target, method, args), QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error = DBusErrorText(QDBusError(reply));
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

DBusSender::DBusSender(QDBusConnection bus) : bus_(std::move(bus)) {}

DBusSender::~DBusSender() = default;

void DBusSender::Send(const DBusTarget& target, const QString& method, const QList<QVariant>& args,
                      std::function<void(const QDBusError& error)> onError)
{
    // Waiting blocks this thread only: Qt's bus connection reads replies on a
    // thread of its own, so no timer of the window's fires meanwhile and the
    // events keep their order.
    while (unanswered_.size() >= MaxUnansweredDBusCalls) {
        QDBusPendingCallWatcher* oldest = unanswered_.front().watcher;
        oldest->waitForFinished();
        Answered(oldest);
    }
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(MethodCall(target, method, args), DBusReplyMilliseconds), this);
    unanswered_.push_back({watcher, std::move(onError)});
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] { Answered(watcher); });
}

// Called when the reply comes and again by a send that waited for it; the
// first call handles it.
void DBusSender::Answered(QDBusPendingCallWatcher* watcher)
{
    const auto it = std::find_if(unanswered_.begin(), unanswered_.end(), [watcher](const InFlight& call) { return call.watcher == watcher; });
    if (it == unanswered_.end())
        return;
    const auto onError = std::move(it->onError);
    unanswered_.erase(it);
    watcher->deleteLater();
    if (watcher->isError())
        onError(watcher->error());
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
