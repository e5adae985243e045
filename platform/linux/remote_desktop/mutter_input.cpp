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
// Mutter tells of a change of monitors and ends the session in the same
// moment, in either order on the bus: an end waits this long for the news
// of a change before it counts as a loss.
constexpr int MonitorsChangeMilliseconds = 1000;
// Mutter ends the old streams and settles the new layout within this time
// of telling the change.
constexpr int ReopenAfterChangeMilliseconds = 200;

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

// Creates a session recording the primary monitor and starts it. On failure
// returns false with a one-line reason, fit to print.
bool OpenMutterSession(QDBusConnection& bus, MutterSession& opened, std::string& reason)
{
    QString error;
    QString session;
    QString castSession;
    QString stream;
    const auto failed = [&](const char* step) {
        reason = std::string("GNOME's remote-desktop service refused ") + step + ": " + error.toStdString();
        if (!session.isEmpty())
            EndDBusSession(bus, SessionTarget(session), QStringLiteral("Stop"));
        return false;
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
    opened = {session, stream, size};
    return true;
}

} // namespace

MutterPointerWay::MutterPointerWay(QDBusConnection bus, MutterSession session)
    : bus_(std::move(bus)), monitorsChanged_(bus_, GnomeDisplayConfig, QStringLiteral("MonitorsChanged"), [this] { MonitorsChanged(); })
{
    reopenSoon_.setSingleShot(true);
    reopenSoon_.setInterval(ReopenAfterChangeMilliseconds);
    QObject::connect(&reopenSoon_, &QTimer::timeout, [this] { ReopenIfEnded(); });
    lossDelay_.setSingleShot(true);
    lossDelay_.setInterval(MonitorsChangeMilliseconds);
    QObject::connect(&lossDelay_, &QTimer::timeout, [this] {
        const std::string reason = std::move(pendingLoss_);
        pendingLoss_.clear();
        Lost(reason);
    });
    Take(std::move(session));
}

void MutterPointerWay::Take(MutterSession session)
{
    session_ = std::move(session);
    sender_ = std::make_unique<DBusSender>(bus_);
    closed_ = std::make_unique<DBusSignalWatch>(bus_, SessionTarget(session_.session), QStringLiteral("Closed"), [this] {
        Ended("GNOME ended the remote-desktop session (its screen cast stops when PipeWire does); press Stat to start a new one");
    });
    // The compositor creates the session's pointer device with its first
    // event, and a seat that had no pointer before (a headless or remote
    // session) tells its windows only then: the first real event would
    // reach nobody. A motion by nothing creates the device at once.
    Notify(QStringLiteral("NotifyPointerMotionRelative"), {0.0, 0.0});
}

void MutterPointerWay::Notify(const QString& method, const QList<QVariant>& args)
{
    if (reopening_)
        return;
    sender_->Send(SessionTarget(session_.session), method, args, [this](const QDBusError& error) {
        // The bus itself refuses a call when too many of the connection's
        // calls are unanswered; the sender keeps well under that limit, so
        // this comes only if other calls on the connection fill it. The
        // event is lost all the same, but GNOME did not refuse it.
        if (error.type() == QDBusError::LimitsExceeded)
            Ended("the session bus refused a pointer event (too many calls waiting for an answer): " +
                  DBusErrorText(error).toStdString());
        else
            Ended("GNOME's remote-desktop service refused a pointer event: " + DBusErrorText(error).toStdString());
    });
}

// Mutter ends every monitor stream when the monitors change (one added,
// removed, moved, scaled, or another made the primary): Mutter 43 ends the
// session with it, Mutter 48 answers the next event with "Unknown stream".
// That is no loss: the next record opens a new session on the primary
// monitor as it is now, so that X and Y count from its corner. An end with
// no change is a loss, told once a change could no longer be on its way.
void MutterPointerWay::Ended(const std::string& reason)
{
    if (reopen_ || !pendingLoss_.empty())
        return;
    pendingLoss_ = reason;
    lossDelay_.start();
}

void MutterPointerWay::MonitorsChanged()
{
    reopen_ = true;
    pendingLoss_.clear();
    lossDelay_.stop();
    // Opened soon rather than with the next record: the new session's
    // pointer is new to the desktop's windows, and events sent at once after
    // it appears reach a window before it has taken the pointer up.
    reopenSoon_.start();
}

void MutterPointerWay::BeginRecord()
{
    ReopenIfEnded();
}

void MutterPointerWay::ReopenIfEnded()
{
    if (!reopen_)
        return;
    reopen_ = false;
    reopenSoon_.stop();
    // The old session's end, and answers to what was sent to it, may come
    // while the new one starts: they are no longer heard.
    closed_.reset();
    sender_ = std::make_unique<DBusSender>(bus_);
    EndDBusSession(bus_, SessionTarget(session_.session), QStringLiteral("Stop"));
    MutterSession next;
    std::string reason;
    // Starting waits in an event loop, where a running click's timer may
    // fire: its events have no session to go to and are dropped.
    reopening_ = true;
    const bool opened = OpenMutterSession(bus_, next, reason);
    reopening_ = false;
    if (!opened) {
        Lost("GNOME's monitors changed and a new remote-desktop session could not start: " + reason);
        return;
    }
    Take(std::move(next));
}

MutterPointerWay::~MutterPointerWay()
{
    EndDBusSession(bus_, SessionTarget(session_.session), QStringLiteral("Stop"));
}

DeskLayout MutterPointerWay::ReadDesk()
{
    ReopenIfEnded();
    ScreenSize now;
    if (StreamSizeNow(bus_, session_.stream, now))
        session_.size = now;
    return DeskOfOneMonitor(session_.size);
}

bool MutterPointerWay::MoveTo(const PointerTarget& target)
{
    Notify(QStringLiteral("NotifyPointerMotionAbsolute"),
           {session_.stream, static_cast<double>(target.x), static_cast<double>(target.y)});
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
    MutterSession session;
    if (!OpenMutterSession(bus, session, reason))
        return nullptr;
    return std::make_unique<MutterPointerWay>(bus, std::move(session));
}
