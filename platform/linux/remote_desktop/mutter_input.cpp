#include "platform/linux/remote_desktop/mutter_input.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <cstring>

#include "platform/linux/linux_startup_lines.h"

namespace {

constexpr const char* RemoteDesktopService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* ScreenCastService = "org.gnome.Mutter.ScreenCast";
constexpr const char* RemoteDesktopSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* ScreenCastSession = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* ScreenCastStream = "org.gnome.Mutter.ScreenCast.Stream";

// How long the stream may take to come up after Start.
constexpr int StreamStartMilliseconds = 5000;
// Mutter tells of a change of monitors and ends the session in the same
// moment, in either order on the bus: an end waits this long for the news
// of a change before it counts as a loss.
constexpr int MonitorsChangeMilliseconds = 1000;
// Mutter ends the old streams and settles the new layout within this time
// of telling the change.
constexpr int ReopenAfterChangeMilliseconds = 200;

// Reads one property; the reply's variant is opened into `value`.
DBusMessagePtr ReadProperty(PrivateBus& bus, const char* service, const std::string& path, const char* interface, const char* name,
                            DBusMessageIter& value)
{
    std::string error;
    DBusMessagePtr reply = bus.Call(service, path, DBUS_INTERFACE_PROPERTIES, "Get", {std::string(interface), std::string(name)},
                                    DBusReplyMilliseconds, error);
    DBusMessageIter args;
    if (reply == nullptr || !dbus_message_iter_init(reply.get(), &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
        return nullptr;
    dbus_message_iter_recurse(&args, &value);
    return reply;
}

bool StreamSizeNow(PrivateBus& bus, const std::string& stream, ScreenSize& size)
{
    DBusMessageIter parameters;
    const DBusMessagePtr reply = ReadProperty(bus, ScreenCastService, stream, ScreenCastStream, "Parameters", parameters);
    bool sized = false;
    if (reply != nullptr)
        ForEachDictEntry(&parameters, [&](const char* key, DBusMessageIter* value) {
            if (std::strcmp(key, "size") == 0)
                sized = ReadDBusSize(value, size);
        });
    return sized;
}

std::string SessionIdOf(PrivateBus& bus, const std::string& session)
{
    DBusMessageIter id;
    const DBusMessagePtr reply = ReadProperty(bus, RemoteDesktopService, session, RemoteDesktopSession, "SessionId", id);
    if (reply == nullptr || dbus_message_iter_get_arg_type(&id) != DBUS_TYPE_STRING)
        return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&id, &text);
    return text;
}

// Calls `method` and takes the object path it returns.
bool CallForPath(PrivateBus& bus, const char* service, const std::string& path, const char* interface, const char* method,
                 const std::vector<DBusArg>& args, std::string& result, std::string& error)
{
    const DBusMessagePtr reply = bus.Call(service, path, interface, method, args, DBusReplyMilliseconds, error);
    if (reply == nullptr)
        return false;
    const char* returned = nullptr;
    if (!dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &returned, DBUS_TYPE_INVALID) || *returned == '\0') {
        error = std::string(method) + " returned no object path";
        return false;
    }
    result = returned;
    return true;
}

void StopSession(PrivateBus& bus, const std::string& session)
{
    constexpr int EndMilliseconds = 1000;
    std::string error;
    bus.Call(RemoteDesktopService, session, RemoteDesktopSession, "Stop", {}, EndMilliseconds, error);
}

// Mutter accepts pointer events for the stream once its PipeWire stream
// runs: starts the session and waits for that. Other messages that arrive
// meanwhile go to `others`.
bool StartAndWaitForStream(PrivateBus& bus, const std::string& session, const std::string& stream,
                           const std::function<void(DBusMessage*)>& others, std::string& error)
{
    const std::string rule = DBusSignalRule(ScreenCastStream, "PipeWireStreamAdded", stream);
    const bool watching = bus.AddMatch(rule, error);
    bool added = false;
    QEventLoop loop;
    bus.OnMessage([&](DBusMessage* message) {
        if (IsDBusSignal(message, ScreenCastStream, "PipeWireStreamAdded", stream.c_str())) {
            added = true;
            loop.quit();
        } else if (others) {
            others(message);
        }
    });
    const bool started = bus.Call(RemoteDesktopService, session, RemoteDesktopSession, "Start", {}, DBusReplyMilliseconds, error) != nullptr;
    if (started && watching) {
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(StreamStartMilliseconds);
        bus.Drain();
        if (!added)
            loop.exec();
    }
    bus.OnMessage(others);
    if (watching)
        bus.RemoveMatch(rule);
    if (!started)
        return false;
    if (!added) {
        error = "the screen-cast stream did not start (is PipeWire running?)";
        return false;
    }
    return true;
}

// Creates a session recording the primary monitor and starts it. On failure
// returns false with a one-line reason, fit to print.
bool OpenMutterSession(PrivateBus& bus, const std::function<void(DBusMessage*)>& others, MutterSession& opened, std::string& reason)
{
    std::string error;
    std::string session;
    std::string castSession;
    std::string stream;
    const auto failed = [&](const char* step) {
        reason = std::string("GNOME's remote-desktop service refused ") + step + ": " + error;
        if (!session.empty())
            StopSession(bus, session);
        return false;
    };
    if (!CallForPath(bus, RemoteDesktopService, "/org/gnome/Mutter/RemoteDesktop", RemoteDesktopService, "CreateSession", {}, session,
                     error))
        return failed("a session");
    const std::string sessionId = SessionIdOf(bus, session);
    if (sessionId.empty()) {
        error = "the session has no id";
        return failed("a session");
    }
    if (!CallForPath(bus, ScreenCastService, "/org/gnome/Mutter/ScreenCast", ScreenCastService, "CreateSession",
                     {DBusDictArg{{"remote-desktop-session-id", sessionId}}}, castSession, error))
        return failed("a screen-cast session");
    // An empty connector names the primary monitor.
    if (!CallForPath(bus, ScreenCastService, castSession, ScreenCastSession, "RecordMonitor", {std::string(), DBusDictArg{}}, stream,
                     error))
        return failed("to record the primary monitor");
    if (!StartAndWaitForStream(bus, session, stream, others, error))
        return failed("to start the session");
    ScreenSize size;
    if (!StreamSizeNow(bus, stream, size)) {
        error = "the stream tells no monitor size";
        return failed("the monitor's size");
    }
    opened = {session, stream, size};
    return true;
}

} // namespace

MutterPointerWay::MutterPointerWay(std::unique_ptr<PrivateBus> bus, MutterSession session) : bus_(std::move(bus))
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
    std::string error;
    bus_->AddMatch(MonitorsChangedRule(), error);
    bus_->OnMessage([this](DBusMessage* message) { Arrived(message); });
    Take(std::move(session));
}

void MutterPointerWay::Arrived(DBusMessage* message)
{
    if (IsDBusSignal(message, RemoteDesktopSession, "Closed", session_.session.c_str()))
        Ended("GNOME ended the remote-desktop session (its screen cast stops when PipeWire does); press Stat to start a new one");
    else if (IsMonitorsChanged(message))
        MonitorsChanged();
    else if (IsDBusSignal(message, DBUS_INTERFACE_LOCAL, "Disconnected"))
        Ended("the session bus went away, and GNOME's remote-desktop session with it; press Stat to start a new one");
}

void MutterPointerWay::Take(MutterSession session)
{
    session_ = std::move(session);
    sender_ = std::make_unique<DBusSender>(*bus_);
    std::string error;
    closedRule_ = DBusSignalRule(RemoteDesktopSession, "Closed", session_.session);
    bus_->AddMatch(closedRule_, error);
    // The compositor creates the session's pointer device with its first
    // event, and a seat that had no pointer before (a headless or remote
    // session) tells its windows only then: the first real event would
    // reach nobody. A motion by nothing creates the device at once.
    Notify("NotifyPointerMotionRelative", {0.0, 0.0});
}

void MutterPointerWay::Notify(const char* method, const std::vector<DBusArg>& args)
{
    if (reopening_)
        return;
    sender_->Send(RemoteDesktopService, session_.session, RemoteDesktopSession, method, args,
                  [this](const std::string& name, const std::string& text) {
                      // The bus itself refuses a call when too many of the
                      // connection's calls are unanswered; the sender keeps
                      // well under that limit, so this comes only if other
                      // calls on the connection fill it. The event is lost all
                      // the same, but GNOME did not refuse it.
                      if (name == DBUS_ERROR_LIMITS_EXCEEDED)
                          Ended("the session bus refused a pointer event (too many calls waiting for an answer): " + text);
                      else
                          Ended("GNOME's remote-desktop service refused a pointer event: " + text);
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
    bus_->RemoveMatch(closedRule_);
    sender_ = std::make_unique<DBusSender>(*bus_);
    StopSession(*bus_, session_.session);
    const std::string old = std::exchange(session_.session, std::string());
    MutterSession next;
    std::string reason;
    // Starting waits in an event loop, where a running click's timer may
    // fire: its events have no session to go to and are dropped.
    reopening_ = true;
    const bool opened = OpenMutterSession(*bus_, [this](DBusMessage* message) { Arrived(message); }, next, reason);
    reopening_ = false;
    if (!opened) {
        session_.session = old;
        Lost("GNOME's monitors changed and a new remote-desktop session could not start: " + reason);
        return;
    }
    Take(std::move(next));
}

MutterPointerWay::~MutterPointerWay()
{
    bus_->OnMessage(nullptr);
    sender_.reset();
    StopSession(*bus_, session_.session);
}

DeskLayout MutterPointerWay::ReadDesk()
{
    ReopenIfEnded();
    ScreenSize now;
    if (StreamSizeNow(*bus_, session_.stream, now))
        session_.size = now;
    return DeskOfOneMonitor(session_.size);
}

bool MutterPointerWay::MoveTo(const PointerTarget& target)
{
    // GNOME Shell's hot corner keeps two pointer barriers at the top left,
    // one down the left edge and one along the top, each as long as the top
    // bar is high; the pointer stands in that corner when the shell starts.
    // Mutter stops a move that starts on a barrier and leaves it at a slant
    // on the barrier, and moves it on along the barrier only: from the corner
    // (1357, 211) lands at (0, 211) or (1357, 0). The same move once more
    // then goes straight across that barrier, the way it lets the pointer
    // through, and lands; after a move that landed it moves nothing.
    const std::vector<DBusArg> to = {session_.stream, static_cast<double>(target.x), static_cast<double>(target.y)};
    Notify("NotifyPointerMotionAbsolute", to);
    Notify("NotifyPointerMotionAbsolute", to);
    return true;
}

bool MutterPointerWay::Button(std::uint32_t code, bool press)
{
    Notify("NotifyPointerButton", {static_cast<std::int32_t>(code), press});
    return true;
}

std::unique_ptr<PointerWay> OpenMutterPointerWay(std::string& reason)
{
    reason.clear();
    std::string error;
    std::unique_ptr<PrivateBus> bus = PrivateBus::Connect(error);
    if (bus == nullptr) {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        reason = SessionBusUnreachable(address != nullptr ? address : "", error);
        return nullptr;
    }
    if (!bus->HasOwner(RemoteDesktopService))
        return nullptr;
    MutterSession session;
    if (!OpenMutterSession(*bus, nullptr, session, reason))
        return nullptr;
    return std::make_unique<MutterPointerWay>(std::move(bus), std::move(session));
}
