#include "platform/linux/remote_desktop/mutter_input.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>

#include "platform/linux/remote_desktop/dbus_calls.h"

namespace {

const QString RemoteDesktopService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString ScreenCastService = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString RemoteDesktopSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
const QString ScreenCastSession = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
const QString ScreenCastStream = QStringLiteral("org.gnome.Mutter.ScreenCast.Stream");

// How long the stream may take to come up after Start.
constexpr int StreamStartMilliseconds = 5000;

DBusTarget SessionTarget(const QString& session)
{
    return {RemoteDesktopService, session, RemoteDesktopSession};
}

DBusTarget StreamTarget(const QString& stream)
{
    return {ScreenCastService, stream, ScreenCastStream};
}

bool StreamSizeNow(const QDBusConnection& bus, const QString& stream, ScreenSize& size)
{
    const QVariant parameters = ReadDBusProperty(bus, StreamTarget(stream), QStringLiteral("Parameters"));
    return SizeFromDBusDict(qdbus_cast<QVariantMap>(parameters), QStringLiteral("size"), size);
}

// Calls `method` and takes the object path it returns.
bool CallForPath(const QDBusConnection& bus, const DBusTarget& target, const QString& method, const QList<QVariant>& args,
                 QString& path, QString& error)
{
    QDBusMessage reply;
    if (!CallDBus(bus, target, method, args, reply, error))
        return false;
    path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (path.isEmpty()) {
        error = method + QStringLiteral(" returned no object path");
        return false;
    }
    return true;
}

// Mutter accepts pointer events for the stream once its PipeWire stream
// runs: starts the session and waits for that.
bool StartAndWaitForStream(QDBusConnection& bus, const QString& session, const QString& stream, QString& error)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool added = false;
    const bool watching = bus.connect(ScreenCastService, stream, ScreenCastStream, QStringLiteral("PipeWireStreamAdded"), &loop,
                                      SLOT(quit()));
    QDBusMessage reply;
    if (!CallDBus(bus, SessionTarget(session), QStringLiteral("Start"), {}, reply, error))
        return false;
    if (watching) {
        timeout.start(StreamStartMilliseconds);
        loop.exec();
        added = timeout.isActive();
        bus.disconnect(ScreenCastService, stream, ScreenCastStream, QStringLiteral("PipeWireStreamAdded"), &loop, SLOT(quit()));
    }
    if (!added) {
        error = QStringLiteral("the screen-cast stream did not start (is PipeWire running?)");
        return false;
    }
    return true;
}

} // namespace

MutterPointerWay::MutterPointerWay(QDBusConnection bus, QString session, QString stream, ScreenSize size)
    : bus_(std::move(bus)), session_(std::move(session)), stream_(std::move(stream)), size_(size),
      closed_(bus_, SessionTarget(session_), QStringLiteral("Closed"),
              [this] { Lost("GNOME ended the remote-desktop session (its screen cast stops when PipeWire does); press Stat to start a new one"); })
{
    // The compositor creates the session's pointer device with its first
    // event, and a seat that had no pointer before (a headless or remote
    // session) tells its windows only then: the first real event would
    // reach nobody. A motion by nothing creates the device at once.
    Notify(QStringLiteral("NotifyPointerMotionRelative"), {0.0, 0.0});
}

void MutterPointerWay::Notify(const QString& method, const QList<QVariant>& args)
{
    SendDBus(bus_, SessionTarget(session_), method, args, &replies_, [this](const QString& error) {
        Lost("GNOME's remote-desktop service refused a pointer event: " + error.toStdString());
    });
}

MutterPointerWay::~MutterPointerWay()
{
    EndDBusSession(bus_, SessionTarget(session_), QStringLiteral("Stop"));
}

DeskLayout MutterPointerWay::ReadDesk()
{
    ScreenSize now;
    if (StreamSizeNow(bus_, stream_, now))
        size_ = now;
    return DeskOfOneMonitor(size_);
}

bool MutterPointerWay::MoveTo(const PointerTarget& target)
{
    Notify(QStringLiteral("NotifyPointerMotionAbsolute"), {stream_, static_cast<double>(target.x), static_cast<double>(target.y)});
    return true;
}

bool MutterPointerWay::Button(std::uint32_t code, bool press)
{
    Notify(QStringLiteral("NotifyPointerButton"), {static_cast<std::int32_t>(code), press});
    return true;
}

std::unique_ptr<PointerWay> OpenMutterPointerWay(std::string& reason)
{
    reason.clear();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!SessionBusAnswers(bus, reason) || !bus.interface()->isServiceRegistered(RemoteDesktopService))
        return nullptr;
    QString error;
    QString session;
    QString castSession;
    QString stream;
    const auto failed = [&](const char* step) {
        reason = std::string("GNOME's remote-desktop service refused ") + step + ": " + error.toStdString();
        if (!session.isEmpty())
            EndDBusSession(bus, SessionTarget(session), QStringLiteral("Stop"));
        return nullptr;
    };
    if (!CallForPath(bus, {RemoteDesktopService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), RemoteDesktopService},
                     QStringLiteral("CreateSession"), {}, session, error))
        return failed("a session");
    const QString sessionId = ReadDBusProperty(bus, SessionTarget(session), QStringLiteral("SessionId")).toString();
    if (sessionId.isEmpty()) {
        error = QStringLiteral("the session has no id");
        return failed("a session");
    }
    const QVariantMap castOptions{{QStringLiteral("remote-desktop-session-id"), sessionId}};
    if (!CallForPath(bus, {ScreenCastService, QStringLiteral("/org/gnome/Mutter/ScreenCast"), ScreenCastService},
                     QStringLiteral("CreateSession"), {castOptions}, castSession, error))
        return failed("a screen-cast session");
    // An empty connector names the primary monitor.
    if (!CallForPath(bus, {ScreenCastService, castSession, ScreenCastSession}, QStringLiteral("RecordMonitor"),
                     {QString(), QVariantMap()}, stream, error))
        return failed("to record the primary monitor");
    if (!StartAndWaitForStream(bus, session, stream, error))
        return failed("to start the session");
    ScreenSize size;
    if (!StreamSizeNow(bus, stream, size)) {
        error = QStringLiteral("the stream tells no monitor size");
        return failed("the monitor's size");
    }
    return std::make_unique<MutterPointerWay>(bus, session, stream, size);
}
