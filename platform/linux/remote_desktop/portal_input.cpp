#include "platform/linux/remote_desktop/portal_input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/linux_startup_lines.h"
#include "platform/linux/remote_desktop/restore_token.h"

namespace {

constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* RemoteDesktopInterface = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* ScreenCastInterface = "org.freedesktop.portal.ScreenCast";
constexpr const char* RequestInterface = "org.freedesktop.portal.Request";
constexpr const char* SessionInterface = "org.freedesktop.portal.Session";

// The portal's device and source type bits.
constexpr std::uint32_t PointerDevice = 2;
constexpr std::uint32_t MonitorSource = 1;

// The interface version that added ConnectToEIS.
constexpr std::uint32_t EisVersion = 2;

// The answer codes of a portal request.
constexpr std::uint32_t ResponseSuccess = 0;
constexpr std::uint32_t ResponseCancelled = 1;

// The RemoteDesktop version that keeps grants, and its persist mode that
// keeps one until the user revokes it (1 would keep it while the portal runs).
constexpr std::uint32_t RememberingVersion = 2;
constexpr std::uint32_t PersistUntilRevoked = 2;

// Steps without a dialog answer at once; the dialog waits for the user.
constexpr int StepMilliseconds = 30000;

// A token of this process, new on every call, for request and session
// handles.
std::string NewToken()
{
    static int counter = 0;
    return "clicker_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// What the portal's answers carry that this program reads.
struct PortalAnswer {
    std::uint32_t code = 2;
    std::string sessionHandle;
    std::string restoreToken;
    std::uint32_t devices = 0;
    // The first stream with a size: its PipeWire node, that size and its
    // monitor's place.
    bool stream = false;
    std::uint32_t node = 0;
    ScreenSize size;
    std::optional<ScreenPoint> position;
};

// The streams of a Start answer, a variant of a(ua{sv}): the first one with
// a size.
void ReadStreams(sd_bus_message* m, PortalAnswer& answer)
{
    if (sd_bus_message_enter_container(m, 'v', "a(ua{sv})") <= 0) {
        SkipBusValue(m);
        return;
    }
    if (sd_bus_message_enter_container(m, 'a', "(ua{sv})") > 0) {
        while (sd_bus_message_enter_container(m, 'r', "ua{sv}") > 0) {
            std::uint32_t node = 0;
            ScreenSize size;
            bool sized = false;
            std::int32_t x = 0;
            std::int32_t y = 0;
            bool placed = false;
            sd_bus_message_read(m, "u", &node);
            ReadBusDict(m, [&](const char* key) {
                if (std::strcmp(key, "size") == 0)
                    sized = ReadBusSize(m, size);
                else if (std::strcmp(key, "position") == 0)
                    placed = ReadBusVariant(m, "(ii)", &x, &y);
                else
                    SkipBusValue(m);
            });
            sd_bus_message_exit_container(m);
            if (sized && !answer.stream) {
                answer.stream = true;
                answer.node = node;
                answer.size = size;
                if (placed)
                    answer.position = ScreenPoint{x, y};
            }
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
}

// A Response signal's (u, a{sv}).
void ReadResponse(sd_bus_message* m, PortalAnswer& answer)
{
    if (sd_bus_message_read(m, "u", &answer.code) < 0)
        return;
    ReadBusDict(m, [&](const char* key) {
        const char* contents = nullptr;
        sd_bus_message_peek_type(m, nullptr, &contents);
        const std::string type = contents != nullptr ? contents : "";
        const char* text = nullptr;
        if ((std::strcmp(key, "session_handle") == 0 || std::strcmp(key, "restore_token") == 0) && (type == "s" || type == "o")) {
            sd_bus_message_read(m, "v", type.c_str(), &text);
            (std::strcmp(key, "session_handle") == 0 ? answer.sessionHandle : answer.restoreToken) = text != nullptr ? text : "";
        } else if (std::strcmp(key, "devices") == 0) {
            ReadBusVariant(m, "u", &answer.devices);
        } else if (std::strcmp(key, "streams") == 0) {
            ReadStreams(m, answer);
        } else {
            SkipBusValue(m);
        }
    });
}

// Closes a portal session; its answer is not waited for.
void ClosePortalSession(SessionBus& bus, const std::string& session)
{
    if (!session.empty())
        bus.Call(bus.NewCall(PortalService, session, SessionInterface, "Close"), BusReplyMilliseconds, nullptr).reset();
}

// Reads one uint32 property of the portal's RemoteDesktop: `read` gets it,
// or 0 when it has none.
BusSlot ReadPortalProperty(SessionBus& bus, const char* name, std::function<void(std::uint32_t)> read)
{
    BusMessage call = bus.NewCall(PortalService, PortalPath, "org.freedesktop.DBus.Properties", "Get");
    if (call != nullptr)
        sd_bus_message_append(call.get(), "ss", RemoteDesktopInterface, name);
    return bus.Call(std::move(call), BusReplyMilliseconds, [read = std::move(read)](sd_bus_message* reply, const BusError& error) {
        std::uint32_t number = 0;
        if (!error)
            ReadBusVariant(reply, "u", &number);
        read(number);
    });
}

// The token of this grant replaces the one used up; without one (the user
// did not ask to be remembered) the old one is of no more use. Failing to
// keep it costs only the dialog at the next start.
void KeepToken(const std::string& path, const std::string& token)
{
    std::string error;
    if (token.empty())
        ForgetRestoreToken(path);
    else if (!WriteRestoreToken(path, token, error))
        std::fprintf(stderr, "%s: the desktop's permission could not be kept, so it will ask again next time: %s\n",
                     program_invocation_short_name, error.c_str());
}

using Append = std::function<void(sd_bus_message*)>;

std::function<void(PortalDialogReady)>& DialogParent()
{
    static std::function<void(PortalDialogReady)> parent;
    return parent;
}

// `ready` is told the dialog's parent, or none where the program names no
// window.
void AskDialogParent(PortalDialogReady ready)
{
    if (DialogParent())
        DialogParent()(std::move(ready));
    else
        ready({});
}

} // namespace

void SetPortalDialogParent(std::function<void(PortalDialogReady)> parent)
{
    DialogParent() = std::move(parent);
}

// Asks the portal for a session with the pointer and one monitor's stream,
// one request after another from the event loop, and tells `done` once:
// with the session, or with a one-line reason fit to print. A portal
// request answers later through a Request object whose path is known in
// advance from the handle token, so the answer is listened for before the
// call is made and cannot be missed.
class PortalSessionStart {
public:
    using Done = StartEnd<PortalSession>::Done;

    // `parent` names the window the dialog is to stand over (the portal's
    // parent_window), or is empty.
    PortalSessionStart(SessionBus& bus, std::uint32_t version, std::string parent, Done done)
        : bus_(bus), version_(version), parent_(std::move(parent)), end_(std::move(done))
    {
        stepTime_.setSingleShot(true);
        stepTime_.setInterval(StepMilliseconds);
        QObject::connect(&stepTime_, &QTimer::timeout, &stepTime_,
                         [this] { Failed(std::string("the desktop portal failed at ") + method_ + ": no answer"); });
        std::string sender = bus_.UniqueName().substr(1);
        std::replace(sender.begin(), sender.end(), '.', '_');
        requestPrefix_ = std::string(PortalPath) + "/request/" + sender + "/";
        const std::string sessionToken = NewToken();
        Request(RemoteDesktopInterface, "CreateSession", nullptr,
                [sessionToken](sd_bus_message* m) { sd_bus_message_append(m, "{sv}", "session_handle_token", "s", sessionToken.c_str()); },
                [this](const PortalAnswer& answer) {
                    session_.handle = answer.sessionHandle;
                    if (session_.handle.empty())
                        return Failed("the desktop portal gave no session");
                    SelectDevices(version_ >= RememberingVersion ? ReadRestoreToken(TokenPath()) : std::nullopt);
                });
    }

    ~PortalSessionStart()
    {
        if (!end_.Told())
            ClosePortalSession(bus_, session_.handle);
    }

private:
    std::string TokenPath() const { return RestoreTokenPath(); }

    // A kept token the portal refuses (it checks its form) is dropped, and
    // the session asked for without it: the dialog comes back. One it
    // takes but no longer knows brings the dialog by itself.
    void SelectDevices(const std::optional<std::string>& token)
    {
        const bool remembers = version_ >= RememberingVersion;
        const std::string handle = session_.handle;
        Request(
            RemoteDesktopInterface, "SelectDevices", [handle](sd_bus_message* m) { sd_bus_message_append(m, "o", handle.c_str()); },
            [remembers, token](sd_bus_message* m) {
                sd_bus_message_append(m, "{sv}", "types", "u", PointerDevice);
                if (remembers)
                    sd_bus_message_append(m, "{sv}", "persist_mode", "u", PersistUntilRevoked);
                if (token)
                    sd_bus_message_append(m, "{sv}", "restore_token", "s", token->c_str());
            },
            [this](const PortalAnswer&) { SelectSources(); }, token.has_value() ? [this] { SelectDevices(std::nullopt); } : std::function<void()>());
    }

    void SelectSources()
    {
        const std::string handle = session_.handle;
        Request(
            ScreenCastInterface, "SelectSources", [handle](sd_bus_message* m) { sd_bus_message_append(m, "o", handle.c_str()); },
            [](sd_bus_message* m) {
                sd_bus_message_append(m, "{sv}", "types", "u", MonitorSource);
                sd_bus_message_append(m, "{sv}", "multiple", "b", 0);
            },
            [this](const PortalAnswer&) { Start(); });
    }

    // Here the desktop shows its dialog and waits for the user.
    void Start()
    {
        const std::string handle = session_.handle;
        dialog_ = true;
        Request(
            RemoteDesktopInterface, "Start",
            [handle, parent = parent_](sd_bus_message* m) { sd_bus_message_append(m, "os", handle.c_str(), parent.c_str()); }, nullptr,
            [this](const PortalAnswer& answer) {
                if (version_ >= RememberingVersion)
                    KeepToken(TokenPath(), answer.restoreToken);
                if ((answer.devices & PointerDevice) == 0)
                    return Failed("the desktop did not grant the pointer");
                if (!answer.stream)
                    return Failed("the desktop shared no monitor with a size");
                session_.node = answer.node;
                session_.size = answer.size;
                session_.position = answer.position;
                ConnectToEis();
            });
    }

    // The session's connection to the compositor's input server, where the
    // portal offers one and libei is built in; else the pointer goes through
    // the portal's Notify calls.
    void ConnectToEis()
    {
        if (!EisPointerBuilt || version_ < EisVersion)
            return ReadScale();
        BusMessage call = bus_.NewCall(PortalService, PortalPath, RemoteDesktopInterface, "ConnectToEIS");
        if (call != nullptr)
            sd_bus_message_append(call.get(), "oa{sv}", session_.handle.c_str(), 0);
        method_ = "ConnectToEIS";
        stepTime_.start();
        call_ = bus_.Call(std::move(call), BusReplyMilliseconds, [this](sd_bus_message* reply, const BusError& error) {
            int fd = -1;
            // The descriptor is the reply's: the input server gets a copy.
            if (!error && sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0)
                session_.eisFd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (session_.eisFd >= 0)
                return Finish();
            ReadScale();
        });
    }

    // The Notify calls take a point in the stream's own pixels, and the
    // portal tells the stream's size, not its scale: where GNOME's display
    // settings are in sight (a program outside a sandbox), the scale of the
    // logical monitor at the stream's place, else 1. Where GNOME's layout
    // counts in logical pixels (Mutter 50 by default) the size told is the
    // logical one, yet Mutter still takes the stream's own pixels and the
    // portal refuses any point past the size told: at scale 2 these calls
    // reach the monitor's top left quarter alone, which the size over the
    // scale is then.
    void ReadScale()
    {
        method_ = "GetCurrentState";
        stepTime_.start();
        call_ = AskGnomeMonitor(bus_, session_.position, [this](std::optional<GnomeMonitor> monitor) {
            if (monitor)
                session_.scale = monitor->scale;
            Finish();
        });
    }

    void Finish()
    {
        stepTime_.stop();
        end_.Tell(true, session_, {});
    }

    // Calls `method` with the arguments of `before` and then the options
    // of `options` and the handle token; `next` gets a successful answer.
    // `declined`, when given, is tried instead of failing on a refusal (an
    // error reply or an answer other than success).
    void Request(const char* interface, const char* method, const Append& before, const Append& options,
                 std::function<void(const PortalAnswer&)> next, std::function<void()> declined = nullptr)
    {
        const std::string token = NewToken();
        method_ = method;
        stepTime_.stop();
        if (!dialog_)
            stepTime_.start();
        response_ = bus_.Listen(nullptr, (requestPrefix_ + token).c_str(), RequestInterface, "Response",
                                [this, method, next = std::move(next), declined](sd_bus_message* m) {
                                    PortalAnswer answer;
                                    ReadResponse(m, answer);
                                    if (answer.code == ResponseSuccess)
                                        return next(answer);
                                    if (declined)
                                        return declined();
                                    if (answer.code == ResponseCancelled)
                                        return Failed("the desktop refused remote control of the pointer (the request was declined)");
                                    Failed(std::string("the desktop portal ended the request at ") + method);
                                });
        BusMessage call = bus_.NewCall(PortalService, PortalPath, interface, method);
        if (call != nullptr) {
            if (before)
                before(call.get());
            sd_bus_message_open_container(call.get(), 'a', "{sv}");
            if (options)
                options(call.get());
            sd_bus_message_append(call.get(), "{sv}", "handle_token", "s", token.c_str());
            sd_bus_message_close_container(call.get());
        }
        call_ = bus_.Call(std::move(call), BusReplyMilliseconds, [this, method, declined](sd_bus_message*, const BusError& error) {
            if (!error)
                return;
            response_.reset();
            if (declined)
                return declined();
            Failed(std::string("the desktop portal failed at ") + method + ": " + error.text);
        });
    }

    void Failed(const std::string& reason)
    {
        if (end_.Told())
            return;
        stepTime_.stop();
        response_.reset();
        ClosePortalSession(bus_, std::exchange(session_.handle, std::string()));
        end_.Tell(false, {}, reason);
    }

    SessionBus& bus_;
    std::uint32_t version_;
    std::string parent_;
    StartEnd<PortalSession> end_;
    std::string requestPrefix_;
    PortalSession session_;
    BusSlot call_;
    BusSlot response_;
    const char* method_ = "";
    bool dialog_ = false;
    // The step now waited for gives up after StepMilliseconds; none while
    // the dialog waits for the user.
    QTimer stepTime_;
};

// The pointer through the portal's Notify calls. The portal handles each
// call on a thread of its own, so calls sent back to back can overtake one
// another (seen here: a move arriving after the click meant for its point;
// with only two in flight, a few in a thousand on portal 1.16): one call is
// in flight at a time, the next sent when it is answered, from the event
// loop. The portal has then passed it on, in order, to the desktop.
class PortalNotify final : public PortalPointer {
public:
    using Refused = std::function<void(const PointerEvent& event, const BusError& error)>;

    PortalNotify(SessionBus& bus, const PortalSession& session, Refused refused)
        : bus_(bus), session_(session.handle), node_(session.node), scale_(session.scale), refused_(std::move(refused))
    {
        // The compositor creates the session's pointer device with its
        // first event, and a seat that had no pointer before (a headless or
        // remote session) tells its windows only then: the first real event
        // would reach nobody. A motion by nothing creates the device at once.
        Send({}, "NotifyPointerMotion", [](sd_bus_message* m) { return sd_bus_message_append(m, "dd", 0.0, 0.0); }, false);
    }

    ~PortalNotify() override { closing_ = true; }

    // What waits goes out, a release above all: on the way out.
    void Flush()
    {
        closing_ = true;
        if (!handedOver_)
            bus_.RunUntil([this] { return inFlight_ == nullptr && queue_.empty(); }, BusReplyMilliseconds);
    }

    std::optional<DeskLayout> Desk() const override { return std::nullopt; }

    bool MoveTo(const PointerTarget& target) override
    {
        const std::uint32_t node = node_;
        // The stream's physical pixels: the pixel's own corner.
        const double x = target.x * scale_;
        const double y = target.y * scale_;
        Send({PointerEvent::Kind::Move, target}, "NotifyPointerMotionAbsolute",
             [node, x, y](sd_bus_message* m) { return sd_bus_message_append(m, "udd", node, x, y); });
        return true;
    }

    bool Button(std::uint32_t code, bool press) override
    {
        Send({PointerEvent::Kind::Button, {}, code, press}, "NotifyPointerButton", [code, press](sd_bus_message* m) {
            return sd_bus_message_append(m, "iu", static_cast<std::int32_t>(code), static_cast<std::uint32_t>(press ? 1 : 0));
        });
        return true;
    }

    // The session is being replaced: once the call in flight is answered,
    // it (if refused) and every event not yet sent go to `keep`, in order.
    void HandOver(std::function<void(const PointerEvent&)> keep)
    {
        handedOver_ = true;
        keep_ = std::move(keep);
        if (inFlight_ == nullptr)
            GiveBack();
    }

private:
    struct Queued {
        PointerEvent event;
        BusMessage call;
        bool counts;
    };

    void Send(const PointerEvent& event, const char* method, const std::function<int(sd_bus_message*)>& append, bool counts = true)
    {
        BusMessage call = bus_.NewCall(PortalService, PortalPath, RemoteDesktopInterface, method);
        if (call != nullptr && (sd_bus_message_append(call.get(), "oa{sv}", session_.c_str(), 0) < 0 || append(call.get()) < 0))
            call.reset();
        queue_.push_back({event, std::move(call), counts});
        if (inFlight_ == nullptr && !handedOver_)
            SendNext();
    }

    void SendNext()
    {
        if (queue_.empty())
            return;
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        const PointerEvent event = next.event;
        const bool counts = next.counts;
        inFlight_ = bus_.Call(std::move(next.call), BusReplyMilliseconds, [this, event, counts](sd_bus_message*, const BusError& error) {
            inFlight_.reset();
            if (error && counts && !closing_) {
                if (handedOver_)
                    keep_(event);
                else
                    refused_(event, error);
            }
            if (handedOver_)
                GiveBack();
            else
                SendNext();
        });
    }

    void GiveBack()
    {
        while (!queue_.empty()) {
            const Queued next = std::move(queue_.front());
            queue_.pop_front();
            if (next.counts)
                keep_(next.event);
        }
    }

    SessionBus& bus_;
    std::string session_;
    std::uint32_t node_;
    double scale_;
    Refused refused_;
    std::deque<Queued> queue_;
    BusSlot inFlight_;
    bool handedOver_ = false;
    bool closing_ = false;
    std::function<void(const PointerEvent&)> keep_;
};

PortalPointerWay::PortalPointerWay(std::unique_ptr<SessionBus> bus, PortalSession session, std::uint32_t version)
    : bus_(std::move(bus)),
      version_(version),
      renewal_(
          [this] {
              renewalUnderway_ = false;
              EndReplaced();
              // A pointer paused meanwhile serves the events once it resumes.
              if (pointer_->Serves())
                  Resume();
          },
          [this] {
              Fail("the desktop's monitors changed and no new remote-control session started within " +
                   std::to_string(SessionRenewalMilliseconds / 1000) + " s; the clicks meanwhile were not sent");
          })
{
    const char* const goneLine = "the desktop portal went away, and the remote-control session with it; press Stat to ask again";
    // The portal may go away (a restart), ending the session.
    portalGone_ = bus_->Listen("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                               [this, goneLine](sd_bus_message* m) {
                                   const char* name = nullptr;
                                   const char* from = nullptr;
                                   const char* to = nullptr;
                                   if (sd_bus_message_read(m, "sss", &name, &from, &to) >= 0 && std::strcmp(name, PortalService) == 0 &&
                                       *to == '\0')
                                       Fail(goneLine);
                               });
    bus_->OnDisconnected([this, goneLine] { Fail(goneLine); });
    // Mutter keeps the input server's pointer when a monitor is only
    // scaled, with regions that no longer hold, and the Notify calls'
    // stream stops taking events when the monitors change; where GNOME's
    // display settings are in sight (a program outside a sandbox), their
    // change renews the session.
    monitorsChanged_ = ListenForMonitorsChanged(*bus_, [this] { RenewSession(); });
    Take(std::move(session));
}

void PortalPointerWay::Take(PortalSession session)
{
    session_ = std::move(session);
    // The user may stop the sharing from the desktop's indicator, and the
    // desktop may end it.
    closed_ = bus_->Listen(nullptr, session_.handle.c_str(), SessionInterface, "Closed", [this](sd_bus_message*) {
        Fail("the desktop closed the remote-control session; press Stat to ask it again");
    });
    pointer_.reset();
    // What a pointer that a renewal replaced still tells is not heard.
    const unsigned generation = ++pointerGeneration_;
    if (session_.eisFd >= 0) {
        std::string why;
        pointer_ = OpenEisPointer(std::exchange(session_.eisFd, -1),
                                  {[this, generation](const std::string& reason) {
                                       if (generation == pointerGeneration_)
                                           Fail(reason);
                                   },
                                   // Renewed at once rather than with the next record. Not from
                                   // inside the connection's own handler, which the renewal
                                   // replaces.
                                   [this, generation] {
                                       QTimer::singleShot(0, &context_, [this, generation] {
                                           if (generation == pointerGeneration_)
                                               RenewSession();
                                       });
                                   },
                                   // A new session's pointer serves once the renewal's
                                   // times allow; one that was paused, at once.
                                   [this, generation] {
                                       if (generation != pointerGeneration_)
                                           return;
                                       if (renewalUnderway_)
                                           renewal_.NewSessionUp();
                                       else if (Renewing())
                                           Resume();
                                   },
                                   [this, generation] {
                                       if (generation == pointerGeneration_)
                                           Renew();
                                   }},
                                  why);
        // The events wait while the server gives the devices.
        if (pointer_ != nullptr && !pointer_->Serves())
            Renew();
    }
    if (pointer_ == nullptr)
        pointer_ = std::make_unique<PortalNotify>(*bus_, session_, [this](const PointerEvent& event, const BusError& error) {
            KeepAgain(event);
            if (Renewing())
                return;
            // A session the desktop has closed refuses the calls that
            // follow; its Closed signal, already on the way, names the cause
            // better, so this reason is given only if none has come by the
            // next turn of the loop. Nothing more is sent to it meanwhile.
            Renew();
            if (auto* notify = dynamic_cast<PortalNotify*>(pointer_.get()))
                notify->HandOver([this](const PointerEvent& kept) { KeepAgain(kept); });
            QTimer::singleShot(0, &context_, [this, reason = "the desktop portal refused a pointer event: " + error.text] {
                if (starting_ == nullptr)
                    Fail(reason);
            });
        });
}

void PortalPointerWay::RenewSession()
{
    pointer_->Replacing();
    renewalUnderway_ = true;
    Renew();
    renewal_.Begin();
    if (starting_ != nullptr) {
        startAgain_ = true;
        return;
    }
    QTimer::singleShot(0, &context_, [this] {
        if (starting_ == nullptr && Renewing())
            StartNext();
    });
}

void PortalPointerWay::StartNext()
{
    // The old session's end is no longer heard; what its Notify calls did
    // not carry goes to the new one.
    closed_.reset();
    if (auto* notify = dynamic_cast<PortalNotify*>(pointer_.get()))
        notify->HandOver([this](const PointerEvent& event) { KeepAgain(event); });
    startAgain_ = false;
    // The window stands on the screen by now: the dialog's parent is told at once.
    std::string parent;
    AskDialogParent([&parent](const std::string& named) { parent = named; });
    starting_ = std::make_unique<PortalSessionStart>(*bus_, version_, parent, [this](bool started, const PortalSession& next, const std::string& reason) {
        QTimer::singleShot(0, &context_, [this, started, next, reason] {
            starting_.reset();
            if (!started)
                return Fail("the desktop's monitors changed and a new remote-control session could not start" +
                            (reason.empty() ? std::string() : ": " + reason));
            // The old session ends once the new one serves (Resume): while
            // both are there the seat keeps a pointer, and the desktop's
            // windows the pointer's focus; a seat left without one makes
            // them take up the new pointer anew, and its first events reach
            // none of them.
            if (ended_.handle.empty()) {
                ended_.handle = session_.handle;
                endedPointer_ = std::move(pointer_);
            } else {
                ClosePortalSession(*bus_, session_.handle);
            }
            Take(next);
            if (startAgain_) {
                pointer_->Replacing();
                StartNext();
                return;
            }
            // Else its pointer tells when it serves.
            if (pointer_->Serves())
                renewal_.NewSessionUp();
        });
    });
}

void PortalPointerWay::EndReplaced()
{
    endedPointer_.reset();
    ClosePortalSession(*bus_, std::exchange(ended_.handle, std::string()));
}

bool PortalPointerWay::Hold(const PointerEvent& event)
{
    if (Told())
        return false;
    Renew();
    KeepAgain(event);
    return true;
}

void PortalPointerWay::Fail(std::string reason)
{
    renewalUnderway_ = false;
    renewal_.Stop();
    starting_.reset();
    closed_.reset();
    EndReplaced();
    Lost(reason);
}

PortalPointerWay::~PortalPointerWay()
{
    // Nothing is told from here on: the way is being replaced or the
    // program ends.
    OnLost(nullptr);
    portalGone_.reset();
    monitorsChanged_.reset();
    bus_->OnDisconnected(nullptr);
    starting_.reset();
    if (auto* notify = dynamic_cast<PortalNotify*>(pointer_.get()); notify != nullptr && !Told())
        notify->Flush();
    pointer_.reset();
    closed_.reset();
    EndReplaced();
    ClosePortalSession(*bus_, session_.handle);
}

DeskLayout PortalPointerWay::ReadDesk()
{
    if (pointer_ != nullptr)
        if (std::optional<DeskLayout> desk = pointer_->Desk())
            return *desk;
    // The monitor in logical pixels, as a Wayland client counts them.
    return DeskOfOneMonitor({static_cast<int>(std::lround(session_.size.width / session_.scale)),
                             static_cast<int>(std::lround(session_.size.height / session_.scale))});
}

bool PortalPointerWay::MoveTo(const PointerTarget& target)
{
    // Each move twice, as the Mutter way's (mutter_input.cpp): on GNOME the
    // portal's moves, and those through its input server, meet GNOME Shell's
    // hot-corner barriers alike.
    if (!pointer_->Serves())
        return Hold({PointerEvent::Kind::Move, target});
    return pointer_->MoveTo(target) && pointer_->MoveTo(target);
}

bool PortalPointerWay::Button(std::uint32_t code, bool press)
{
    if (!pointer_->Serves())
        return Hold({PointerEvent::Kind::Button, {}, code, press});
    return pointer_->Button(code, press);
}

namespace {

class PortalOpening final : public BusWayOpening {
public:
    explicit PortalOpening(WayOpened opened) : BusWayOpening(PortalService, std::move(opened)) {}

private:
    void Begin() override
    {
        devices_ = ReadPortalProperty(*bus_, "AvailableDeviceTypes", [this](std::uint32_t devices) {
            if (devices == 0)
                return Tell(nullptr, "the desktop portal on the session bus offers no remote control (org.freedesktop.portal.RemoteDesktop): "
                                     "this desktop's portal backend lacks it");
            if ((devices & PointerDevice) == 0)
                return Tell(nullptr, "the desktop portal's remote control (org.freedesktop.portal.RemoteDesktop) offers no pointer");
            // From version 2 on, the portal can remember the user's grant:
            // its token from the last start then opens the session without
            // the dialog. Version 1 asks every time.
            version_ = ReadPortalProperty(*bus_, "version", [this](std::uint32_t version) {
                AskDialogParent([this, here = std::weak_ptr<int>(here_), version](const std::string& parent) {
                    if (here.expired())
                        return;
                    start_ = std::make_unique<PortalSessionStart>(
                        *bus_, version, parent, [this, version](bool ok, const PortalSession& session, const std::string& why) {
                            if (!ok)
                                return Tell(nullptr, why);
                            Tell(std::make_unique<PortalPointerWay>(std::move(bus_), session, version), {});
                        });
                });
            });
        });
    }

    void Started() override { start_.reset(); }

    BusSlot devices_;
    BusSlot version_;
    std::unique_ptr<PortalSessionStart> start_;
    // Expires with the opening: a window shown for the dialog after the
    // opening was given up starts nothing.
    std::shared_ptr<int> here_ = std::make_shared<int>(0);
};

} // namespace

std::unique_ptr<WayOpening> StartPortalPointerWay(WayOpened opened)
{
    return std::make_unique<PortalOpening>(std::move(opened));
}
