#include "platform/linux/remote_desktop/mutter_input.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/linux/linux_startup_lines.h"

namespace {

constexpr const char* RemoteDesktopService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* ScreenCastService = "org.gnome.Mutter.ScreenCast";
constexpr const char* RemoteDesktopSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* ScreenCastSession = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* ScreenCastStream = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* Properties = "org.freedesktop.DBus.Properties";

// How long the stream may take to come up after Start.
constexpr int StreamStartMilliseconds = 5000;
// Mutter tells of a change of monitors and ends the session in the same
// moment, in either order on the bus: an end waits this long for the news
// of a change before it counts as a loss.
constexpr int MonitorsChangeMilliseconds = 1000;
// Mutter ends the old streams and settles the new layout within this time
// of telling the change.
constexpr int ReopenAfterChangeMilliseconds = 200;

void StopSession(SessionBus& bus, const std::string& session)
{
    if (!session.empty())
        bus.Call(bus.NewCall(RemoteDesktopService, session, RemoteDesktopSession, "Stop"), BusReplyMilliseconds, nullptr).reset();
}

} // namespace

// Creates a session recording the primary monitor and starts it, one call
// after another from the event loop, and tells `done` once: with the
// session, or with a one-line reason fit to print.
class MutterSessionStart {
public:
    using Done = StartEnd<MutterSession>::Done;

    MutterSessionStart(SessionBus& bus, Done done) : bus_(bus), end_(std::move(done))
    {
        Step(bus_.NewCall(RemoteDesktopService, "/org/gnome/Mutter/RemoteDesktop", RemoteDesktopService, "CreateSession"), "a session",
             [this](sd_bus_message* reply) {
                 if (!ReadPath(reply, session_.session))
                     return Failed("a session", "CreateSession returned no object path");
                 GetProperty(RemoteDesktopService, session_.session, RemoteDesktopSession, "SessionId", "a session",
                             [this](sd_bus_message* value) { SessionIdRead(value); });
             });
    }

    // A start given up ends what it made.
    ~MutterSessionStart()
    {
        if (!end_.Told())
            StopSession(bus_, session_.session);
    }

private:
    void SessionIdRead(sd_bus_message* value)
    {
        const char* id = nullptr;
        if (!ReadBusVariant(value, "s", &id) || id == nullptr || *id == '\0')
            return Failed("a session", "the session has no id");
        BusMessage call = bus_.NewCall(ScreenCastService, "/org/gnome/Mutter/ScreenCast", ScreenCastService, "CreateSession");
        if (call != nullptr)
            sd_bus_message_append(call.get(), "a{sv}", 1, "remote-desktop-session-id", "s", id);
        Step(std::move(call), "a screen-cast session", [this](sd_bus_message* reply) {
            std::string cast;
            if (!ReadPath(reply, cast))
                return Failed("a screen-cast session", "CreateSession returned no object path");
            // An empty connector names the primary monitor.
            BusMessage record = bus_.NewCall(ScreenCastService, cast, ScreenCastSession, "RecordMonitor");
            if (record != nullptr)
                sd_bus_message_append(record.get(), "sa{sv}", "", 0);
            Step(std::move(record), "to record the primary monitor", [this](sd_bus_message* recorded) {
                if (!ReadPath(recorded, session_.stream))
                    return Failed("to record the primary monitor", "RecordMonitor returned no object path");
                StartStream();
            });
        });
    }

    // Mutter accepts pointer events for the stream once its PipeWire stream
    // runs.
    void StartStream()
    {
        added_ = bus_.Listen(nullptr, session_.stream.c_str(), ScreenCastStream, "PipeWireStreamAdded", [this](sd_bus_message*) {
            added_.reset();
            streamTime_.stop();
            GetProperty(ScreenCastService, session_.stream, ScreenCastStream, "Parameters", "the monitor's size",
                        [this](sd_bus_message* value) { ParametersRead(value); });
        });
        streamTime_.setSingleShot(true);
        QObject::connect(&streamTime_, &QTimer::timeout, &streamTime_, [this] {
            Failed("to start the session", "the screen-cast stream did not start (is PipeWire running?)");
        });
        Step(bus_.NewCall(RemoteDesktopService, session_.session, RemoteDesktopSession, "Start"), "to start the session",
             [this](sd_bus_message*) {
                 if (added_ != nullptr)
                     streamTime_.start(StreamStartMilliseconds);
             });
    }

    void ParametersRead(sd_bus_message* value)
    {
        bool sized = false;
        std::optional<ScreenPoint> position;
        if (sd_bus_message_enter_container(value, 'v', "a{sv}") > 0) {
            ReadBusDict(value, [&](const char* key) {
                std::int32_t x = 0;
                std::int32_t y = 0;
                if (std::strcmp(key, "size") == 0)
                    sized = ReadBusSize(value, session_.size);
                else if (std::strcmp(key, "position") != 0)
                    SkipBusValue(value);
                else if (ReadBusVariant(value, "(ii)", &x, &y))
                    position = ScreenPoint{x, y};
            });
        }
        if (!sized)
            return Failed("the monitor's size", "the stream tells no monitor size");
        // The stream tells its monitor's logical size where the layout
        // counts in logical pixels (Mutter 50 by default), yet takes moves
        // in its own pixels: those of the monitor's mode, which GNOME's
        // display settings tell.
        call_ = AskGnomeMonitor(bus_, position, [this](std::optional<GnomeMonitor> monitor) {
            if (monitor)
                session_.size = monitor->pixels;
            end_.Tell(true, session_, {});
        });
    }

    void Step(BusMessage call, const char* what, std::function<void(sd_bus_message*)> next)
    {
        call_ = bus_.Call(std::move(call), BusReplyMilliseconds,
                          [this, what, next = std::move(next)](sd_bus_message* reply, const BusError& error) {
                              if (error)
                                  return Failed(what, error.text);
                              next(reply);
                          });
    }

    void GetProperty(const char* service, const std::string& path, const char* interface, const char* name, const char* what,
                     std::function<void(sd_bus_message*)> next)
    {
        BusMessage call = bus_.NewCall(service, path, Properties, "Get");
        if (call != nullptr)
            sd_bus_message_append(call.get(), "ss", interface, name);
        Step(std::move(call), what, std::move(next));
    }

    static bool ReadPath(sd_bus_message* reply, std::string& path)
    {
        const char* returned = nullptr;
        if (sd_bus_message_read(reply, "o", &returned) < 0 || returned == nullptr || *returned == '\0')
            return false;
        path = returned;
        return true;
    }

    void Failed(const char* what, const std::string& error)
    {
        if (end_.Told())
            return;
        added_.reset();
        streamTime_.stop();
        StopSession(bus_, std::exchange(session_.session, std::string()));
        end_.Tell(false, {}, std::string("GNOME's remote-desktop service refused ") + what + ": " + error);
    }

    SessionBus& bus_;
    StartEnd<MutterSession> end_;
    MutterSession session_;
    BusSlot call_;
    BusSlot added_;
    QTimer streamTime_;
};

MutterPointerWay::MutterPointerWay(std::unique_ptr<SessionBus> bus, MutterSession session)
    : bus_(std::move(bus)),
      renewal_(
          [this] {
              StopSession(*bus_, std::exchange(ended_, std::string()));
              Resume();
          },
          [this] {
              Fail("GNOME's monitors changed and no new remote-desktop session started within " +
                   std::to_string(SessionRenewalMilliseconds / 1000) + " s; the clicks meanwhile were not sent");
          })
{
    startSoon_.setSingleShot(true);
    startSoon_.setInterval(ReopenAfterChangeMilliseconds);
    QObject::connect(&startSoon_, &QTimer::timeout, &startSoon_, [this] { StartNext(); });
    lossDelay_.setSingleShot(true);
    lossDelay_.setInterval(MonitorsChangeMilliseconds);
    QObject::connect(&lossDelay_, &QTimer::timeout, &lossDelay_, [this] { Fail(pendingLoss_); });
    monitorsChanged_ = ListenForMonitorsChanged(*bus_, [this] { MonitorsChanged(); });
    bus_->OnDisconnected(
        [this] { Fail("the session bus went away, and GNOME's remote-desktop session with it; press Stat to start a new one"); });
    Take(std::move(session));
}

void MutterPointerWay::Take(MutterSession session)
{
    session_ = std::move(session);
    sender_ = std::make_unique<BusSender>(*bus_);
    closed_ = bus_->Listen(nullptr, session_.session.c_str(), RemoteDesktopSession, "Closed", [this](sd_bus_message*) {
        Ended("GNOME ended the remote-desktop session (its screen cast stops when PipeWire does); press Stat to start a new one");
    });
    // The compositor creates the session's pointer device with its first
    // event, and a seat that had no pointer before (a headless or remote
    // session) tells its windows only then: the first real event would
    // reach nobody. A motion by nothing creates the device at once.
    BusMessage call = bus_->NewCall(RemoteDesktopService, session_.session, RemoteDesktopSession, "NotifyPointerMotionRelative");
    if (call != nullptr && sd_bus_message_append(call.get(), "dd", 0.0, 0.0) >= 0)
        sender_->Send(std::move(call), [](const BusError&) {});
}

void MutterPointerWay::Notify(const PointerEvent& event, const char* method, std::function<int(sd_bus_message*)> append)
{
    BusMessage call = bus_->NewCall(RemoteDesktopService, session_.session, RemoteDesktopSession, method);
    if (call != nullptr && append(call.get()) < 0)
        call.reset();
    sender_->Send(std::move(call), [this, event](const BusError& error) {
        // Refused by a session that ended: it goes to the next one.
        KeepAgain(event);
        if (Renewing() && (changeSeen_ || !pendingLoss_.empty()))
            return;
        // The bus itself refuses a call when too many of the connection's
        // calls are unanswered; the sender keeps well under that limit, so
        // this comes only if other calls on the connection fill it. The
        // event is lost all the same, but GNOME did not refuse it.
        if (error.name == SD_BUS_ERROR_LIMITS_EXCEEDED)
            Ended("the session bus refused a pointer event (too many calls waiting for an answer): " + error.text);
        else
            Ended("GNOME's remote-desktop service refused a pointer event: " + error.text);
    });
}

// Mutter ends every monitor stream when the monitors change (one added,
// removed, moved, scaled, or another made the primary): Mutter 43 ends the
// session with it, Mutter 48 answers the next event with "Unknown stream".
// That is no loss: a new session on the primary monitor as it is now takes
// the events, so that X and Y count from its corner. An end with no change
// is a loss, told once a change could no longer be on its way.
void MutterPointerWay::Ended(const std::string& reason)
{
    Renew();
    if (changeSeen_ || !pendingLoss_.empty())
        return;
    pendingLoss_ = reason;
    lossDelay_.start();
}

void MutterPointerWay::MonitorsChanged()
{
    Renew();
    changeSeen_ = true;
    pendingLoss_.clear();
    lossDelay_.stop();
    renewal_.Begin();
    // A start under way may have recorded the monitor as it was.
    if (starting_ != nullptr) {
        startAgain_ = true;
        return;
    }
    // Started soon rather than at once: the new session's pointer is new to
    // the desktop's windows, and events sent at once after it appears reach
    // a window before it has taken the pointer up.
    startSoon_.start();
}

void MutterPointerWay::StartNext()
{
    // The old session's end is no longer heard; what it still refuses is
    // sent again to the new one.
    closed_.reset();
    // The old session ends once the new one serves (Resume): while both are
    // there the seat keeps a pointer, and the desktop's windows the pointer's
    // focus; a seat left without one makes them take up the new pointer
    // anew, and its first events reach none of them. A session that a
    // start made and a further change replaced ends at once.
    if (ended_.empty())
        ended_ = std::exchange(session_.session, std::string());
    else
        StopSession(*bus_, std::exchange(session_.session, std::string()));
    if (endedSender_ == nullptr)
        endedSender_ = std::move(sender_);
    startAgain_ = false;
    starting_ = std::make_unique<MutterSessionStart>(*bus_, [this](bool started, const MutterSession& session, const std::string& reason) {
        // Ends the start after this handler, not inside it.
        QTimer::singleShot(0, &startSoon_, [this, started, session, reason] {
            starting_.reset();
            if (!started)
                return Fail("GNOME's monitors changed and a new remote-desktop session could not start: " + reason);
            Take(session);
            if (startAgain_) {
                startSoon_.start();
                return;
            }
            changeSeen_ = false;
            endedSender_.reset();
            renewal_.NewSessionUp();
        });
    });
}

void MutterPointerWay::Fail(std::string reason)
{
    lossDelay_.stop();
    startSoon_.stop();
    renewal_.Stop();
    starting_.reset();
    endedSender_.reset();
    StopSession(*bus_, std::exchange(ended_, std::string()));
    changeSeen_ = false;
    pendingLoss_.clear();
    Lost(reason);
}

MutterPointerWay::~MutterPointerWay()
{
    // Nothing is told from here on: the way is being replaced or the
    // program ends.
    OnLost(nullptr);
    monitorsChanged_.reset();
    closed_.reset();
    bus_->OnDisconnected(nullptr);
    starting_.reset();
    // What waits to be sent goes out, a release above all, and is handled
    // before the session ends: Mutter drops what its ended session's
    // device has not yet passed on.
    if (sender_ != nullptr && !Told())
        bus_->RunUntil([this] { return sender_->Waiting() == 0 && sender_->Unanswered() == 0; }, BusReplyMilliseconds);
    closed_.reset();
    StopSession(*bus_, ended_);
    StopSession(*bus_, session_.session);
}

DeskLayout MutterPointerWay::ReadDesk()
{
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
    const std::string stream = session_.stream;
    for (int sent = 0; sent < 2; ++sent)
        Notify({PointerEvent::Kind::Move, target}, "NotifyPointerMotionAbsolute", [stream, target](sd_bus_message* call) {
            return sd_bus_message_append(call, "sdd", stream.c_str(), static_cast<double>(target.x), static_cast<double>(target.y));
        });
    return true;
}

bool MutterPointerWay::Button(std::uint32_t code, bool press)
{
    Notify({PointerEvent::Kind::Button, {}, code, press}, "NotifyPointerButton", [code, press](sd_bus_message* call) {
        return sd_bus_message_append(call, "ib", static_cast<std::int32_t>(code), static_cast<int>(press));
    });
    return true;
}

namespace {

class MutterOpening final : public BusWayOpening {
public:
    explicit MutterOpening(WayOpened opened) : BusWayOpening(RemoteDesktopService, std::move(opened)) {}

private:
    void Begin() override
    {
        start_ = std::make_unique<MutterSessionStart>(*bus_, [this](bool started, const MutterSession& session, const std::string& why) {
            if (!started)
                return Tell(nullptr, why);
            Tell(std::make_unique<MutterPointerWay>(std::move(bus_), session), {});
        });
    }

    void Started() override { start_.reset(); }

    std::unique_ptr<MutterSessionStart> start_;
};

} // namespace

std::unique_ptr<WayOpening> StartMutterPointerWay(WayOpened opened)
{
    return std::make_unique<MutterOpening>(std::move(opened));
}
