#include "platform/linux/remote_desktop/portal_input.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <unistd.h>

#include "platform/linux/linux_startup_lines.h"
#include "platform/linux/remote_desktop/restore_token.h"
#ifdef CLICKER_HAVE_LIBEI
#include "platform/linux/remote_desktop/eis_pointer.h"
#else
// Never made in a build without libei; its methods are never reached.
class EisPointer {
public:
    DeskLayout Desk() const { return {}; }
    bool MoveTo(int, int) { return false; }
    bool Button(std::uint32_t, bool) { return false; }
    void Dispatch() {}
    bool Withdrawn() const { return false; }
};
#endif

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
constexpr int NoTimeout = -1;

// A token of this process, new on every call, for request and session
// handles.
std::string NewToken()
{
    static int counter = 0;
    return "clicker_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// The bus tells when the portal leaves it.
std::string PortalGoneRule()
{
    return std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
           PortalService + "'";
}

// Whether `message` says that the portal left the bus, or that the bus
// connection itself is gone.
bool PortalLeft(DBusMessage* message)
{
    if (IsDBusSignal(message, DBUS_INTERFACE_LOCAL, "Disconnected"))
        return true;
    if (!IsDBusSignal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged"))
        return false;
    const char* name = nullptr;
    const char* from = nullptr;
    const char* to = nullptr;
    return dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &from, DBUS_TYPE_STRING, &to,
                                 DBUS_TYPE_INVALID) &&
           std::strcmp(name, PortalService) == 0 && *to == '\0';
}

// What the portal's answers carry that this program reads.
struct PortalAnswer {
    std::uint32_t code = 2;
    std::string sessionHandle;
    std::string restoreToken;
    std::uint32_t devices = 0;
    // The first stream with a size: its PipeWire node and that size.
    bool stream = false;
    std::uint32_t node = 0;
    ScreenSize size;
};

// The streams of a Start answer, a(ua{sv}): the first one with a size.
void ReadStreams(DBusMessageIter* value, PortalAnswer& answer)
{
    if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_ARRAY || dbus_message_iter_get_element_type(value) != DBUS_TYPE_STRUCT)
        return;
    DBusMessageIter streams;
    dbus_message_iter_recurse(value, &streams);
    for (; !answer.stream && dbus_message_iter_get_arg_type(&streams) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&streams)) {
        DBusMessageIter stream;
        dbus_message_iter_recurse(&streams, &stream);
        if (dbus_message_iter_get_arg_type(&stream) != DBUS_TYPE_UINT32)
            continue;
        dbus_uint32_t node = 0;
        dbus_message_iter_get_basic(&stream, &node);
        dbus_message_iter_next(&stream);
        ScreenSize size;
        bool sized = false;
        ForEachDictEntry(&stream, [&](const char* key, DBusMessageIter* property) {
            if (std::strcmp(key, "size") == 0)
                sized = ReadDBusSize(property, size);
        });
        if (sized) {
            answer.stream = true;
            answer.node = node;
            answer.size = size;
        }
    }
}

std::string ReadString(DBusMessageIter* value)
{
    const int type = dbus_message_iter_get_arg_type(value);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH)
        return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(value, &text);
    return text;
}

// A Response signal's (u, a{sv}).
void ReadResponse(DBusMessage* message, PortalAnswer& answer)
{
    DBusMessageIter args;
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
        return;
    dbus_uint32_t code = 0;
    dbus_message_iter_get_basic(&args, &code);
    answer.code = code;
    dbus_message_iter_next(&args);
    ForEachDictEntry(&args, [&answer](const char* key, DBusMessageIter* value) {
        if (std::strcmp(key, "session_handle") == 0)
            answer.sessionHandle = ReadString(value);
        else if (std::strcmp(key, "restore_token") == 0)
            answer.restoreToken = ReadString(value);
        else if (std::strcmp(key, "devices") == 0 && dbus_message_iter_get_arg_type(value) == DBUS_TYPE_UINT32)
            dbus_message_iter_get_basic(value, &answer.devices);
        else if (std::strcmp(key, "streams") == 0)
            ReadStreams(value, answer);
    });
}

// Reads one uint32 property of the portal's RemoteDesktop; 0 when it has none.
std::uint32_t ReadPortalProperty(PrivateBus& bus, const char* name)
{
    std::string error;
    const DBusMessagePtr reply = bus.Call(PortalService, PortalPath, DBUS_INTERFACE_PROPERTIES, "Get",
                                          {std::string(RemoteDesktopInterface), std::string(name)}, DBusReplyMilliseconds, error);
    DBusMessageIter args;
    if (reply == nullptr || !dbus_message_iter_init(reply.get(), &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
        return 0;
    DBusMessageIter value;
    dbus_message_iter_recurse(&args, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_UINT32)
        return 0;
    dbus_uint32_t number = 0;
    dbus_message_iter_get_basic(&value, &number);
    return number;
}

// Closes a portal session on the way out: waits a little for the reply, so
// that the call has left before the program does, and ignores it.
void EndPortalSession(PrivateBus& bus, const std::string& session)
{
    constexpr int EndMilliseconds = 1000;
    std::string error;
    bus.Call(PortalService, session, SessionInterface, "Close", {}, EndMilliseconds, error);
}

// Calls a portal method that answers later through a Request object, and
// waits for that answer, the window's events going on meanwhile. The
// Request's path is known in advance from the handle token, so the answer
// is listened for before the call is made and cannot be missed. `args`
// ends with the options, to which the token is added.
bool CallAndAwait(PrivateBus& bus, const char* interface, const char* method, std::vector<DBusArg> args, int timeoutMs,
                  PortalAnswer& answer, std::string& error)
{
    const std::string token = NewToken();
    std::get<DBusDictArg>(args.back()).emplace_back("handle_token", token);
    std::string sender = bus.UniqueName().substr(1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string request = std::string(PortalPath) + "/request/" + sender + "/" + token;
    const std::string rule = DBusSignalRule(RequestInterface, "Response", request);
    if (!bus.AddMatch(rule, error)) {
        error = "cannot listen for the portal's answer: " + error;
        return false;
    }
    bool received = false;
    QEventLoop loop;
    // A portal that goes away never answers.
    bus.OnMessage([&](DBusMessage* message) {
        if (IsDBusSignal(message, RequestInterface, "Response", request.c_str())) {
            received = true;
            ReadResponse(message, answer);
            loop.quit();
        } else if (PortalLeft(message)) {
            loop.quit();
        }
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);

    const bool called = bus.Call(PortalService, PortalPath, interface, method, args, DBusReplyMilliseconds, error) != nullptr;
    if (called) {
        if (timeoutMs != NoTimeout)
            timeout.start(timeoutMs);
        bus.Drain();
        if (!received)
            loop.exec();
    }
    bus.OnMessage(nullptr);
    bus.RemoveMatch(rule);
    if (!called)
        return false;
    if (!received) {
        error = std::string(method) + " got no answer from the portal";
        return false;
    }
    return true;
}

class PortalOpening {
public:
    explicit PortalOpening(std::string& reason) : reason_(reason) {}

    std::unique_ptr<PortalPointerWay> Open()
    {
        std::string error;
        bus_ = PrivateBus::Connect(error);
        if (bus_ == nullptr) {
            reason_ = SessionBusUnreachable(qgetenv("DBUS_SESSION_BUS_ADDRESS").toStdString(), error);
            return nullptr;
        }
        if (!bus_->HasOwner(PortalService))
            return Fail("");
        if (!bus_->AddMatch(PortalGoneRule(), error))
            return Fail("cannot watch the desktop portal on the session bus: " + error);
        const std::uint32_t devices = ReadPortalProperty(*bus_, "AvailableDeviceTypes");
        if (devices == 0)
            return Fail("the desktop portal on the session bus offers no remote control (org.freedesktop.portal.RemoteDesktop): "
                        "this desktop's portal backend lacks it");
        if ((devices & PointerDevice) == 0)
            return Fail("the desktop portal's remote control (org.freedesktop.portal.RemoteDesktop) offers no pointer");
        PortalAnswer answer;
        if (!Step(RemoteDesktopInterface, "CreateSession", {DBusDictArg{{"session_handle_token", NewToken()}}}, StepMilliseconds, answer))
            return nullptr;
        session_ = answer.sessionHandle;
        if (session_.empty())
            return Fail("the desktop portal gave no session");
        const DBusObjectPathArg session{session_};
        // From version 2 on, the portal can remember the user's grant: its
        // token from the last start then opens the session without the
        // dialog. Version 1 asks every time.
        const bool remembers = ReadPortalProperty(*bus_, "version") >= RememberingVersion;
        const std::string tokenPath = remembers ? RestoreTokenPath() : std::string();
        DBusDictArg wanted{{"types", PointerDevice}};
        if (remembers)
            wanted.emplace_back("persist_mode", PersistUntilRevoked);
        if (!SelectDevices(session, wanted, ReadRestoreToken(tokenPath), answer))
            return nullptr;
        // Absolute moves are given in the pixels of a monitor stream.
        if (!Step(ScreenCastInterface, "SelectSources", {session, DBusDictArg{{"types", MonitorSource}, {"multiple", false}}},
                  StepMilliseconds, answer))
            return nullptr;
        // Here the desktop shows its dialog and waits for the user.
        if (!Step(RemoteDesktopInterface, "Start", {session, std::string(), DBusDictArg{}}, NoTimeout, answer))
            return nullptr;
        if (remembers)
            KeepToken(tokenPath, answer.restoreToken);
        if ((answer.devices & PointerDevice) == 0)
            return Fail("the desktop did not grant the pointer");
        if (!answer.stream)
            return Fail("the desktop shared no monitor with a size");
        auto eis = ConnectToEis();
        auto way = std::make_unique<PortalPointerWay>(std::move(bus_), session_, answer.node, answer.size, std::move(eis));
        session_.clear(); // the way closes it now
        return way;
    }

    ~PortalOpening()
    {
        if (bus_ != nullptr && !session_.empty())
            EndPortalSession(*bus_, session_);
    }

private:
    // The session's connection to the compositor's input server, where the
    // portal offers one and libei is built in; else nullptr, and the
    // pointer goes through the portal's Notify calls.
    std::unique_ptr<EisPointer> ConnectToEis()
    {
#ifdef CLICKER_HAVE_LIBEI
        if (ReadPortalProperty(*bus_, "version") < EisVersion)
            return nullptr;
        std::string error;
        const DBusMessagePtr reply = bus_->Call(PortalService, PortalPath, RemoteDesktopInterface, "ConnectToEIS",
                                                {DBusObjectPathArg{session_}, DBusDictArg{}}, DBusReplyMilliseconds, error);
        // libdbus gives a descriptor of the caller's own, which libei takes over.
        int fd = -1;
        if (reply == nullptr || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID) || fd < 0)
            return nullptr;
        std::string why;
        return EisPointer::Connect(fd, why);
#else
        return nullptr;
#endif
    }

    std::nullptr_t Fail(const std::string& reason)
    {
        reason_ = reason;
        return nullptr;
    }

    // A kept token the portal refuses (it checks its form) is dropped, and
    // the session asked for without it: the dialog comes back. One it
    // takes but no longer knows brings the dialog by itself.
    bool SelectDevices(const DBusObjectPathArg& session, const DBusDictArg& devices, const std::optional<std::string>& token,
                       PortalAnswer& answer)
    {
        if (token) {
            DBusDictArg offered = devices;
            offered.emplace_back("restore_token", *token);
            std::string error;
            if (CallAndAwait(*bus_, RemoteDesktopInterface, "SelectDevices", {session, offered}, StepMilliseconds, answer, error) &&
                answer.code == ResponseSuccess)
                return true;
        }
        return Step(RemoteDesktopInterface, "SelectDevices", {session, devices}, StepMilliseconds, answer);
    }

    // The token of this grant replaces the one used up; without one (the
    // user did not ask to be remembered) the old one is of no more use.
    // Failing to keep it costs only the dialog at the next start.
    static void KeepToken(const std::string& path, const std::string& token)
    {
        std::string error;
        if (token.empty())
            ForgetRestoreToken(path);
        else if (!WriteRestoreToken(path, token, error))
            std::fprintf(stderr, "%s: the desktop's permission could not be kept, so it will ask again next time: %s\n",
                         program_invocation_short_name, error.c_str());
    }

    bool Step(const char* interface, const char* method, std::vector<DBusArg> args, int timeoutMs, PortalAnswer& answer)
    {
        std::string error;
        answer = {};
        if (!CallAndAwait(*bus_, interface, method, std::move(args), timeoutMs, answer, error)) {
            Fail(std::string("the desktop portal failed at ") + method + ": " + error);
            return false;
        }
        if (answer.code == ResponseSuccess)
            return true;
        if (answer.code == ResponseCancelled)
            Fail("the desktop refused remote control of the pointer (the request was declined)");
        else
            Fail(std::string("the desktop portal ended the request at ") + method);
        return false;
    }

    std::unique_ptr<PrivateBus> bus_;
    std::string session_;
    std::string& reason_;
};

} // namespace

PortalPointerWay::PortalPointerWay(std::unique_ptr<PrivateBus> bus, std::string session, std::uint32_t stream, ScreenSize size,
                                   std::unique_ptr<EisPointer> eis)
    : bus_(std::move(bus)), session_(std::move(session)), stream_(stream), size_(size), eis_(std::move(eis))
{
    Watch();
    // The compositor creates the session's pointer device with its first
    // event, and a seat that had no pointer before (a headless or remote
    // session) tells its windows only then: the first real event would
    // reach nobody. A motion by nothing creates the device at once.
    if (eis_ == nullptr)
        Notify("NotifyPointerMotion", {0.0, 0.0});
}

void PortalPointerWay::Watch()
{
    // The user may stop the sharing from the desktop's indicator, the
    // desktop may end it, and the portal may go away (a restart): each ends
    // the session.
    std::string error;
    bus_->AddMatch(DBusSignalRule(SessionInterface, "Closed", session_), error);
    // Mutter keeps the input server's pointer when a monitor is only
    // scaled, with regions that no longer hold, and the Notify calls'
    // stream stops taking events when the monitors change; where GNOME's
    // display settings are in sight (a program outside a sandbox), their
    // change renews the session.
    bus_->AddMatch(MonitorsChangedRule(), error);
    bus_->OnMessage([this](DBusMessage* message) {
        if (IsDBusSignal(message, SessionInterface, "Closed", session_.c_str()))
            Lost("the desktop closed the remote-control session; press Stat to ask it again");
        else if (PortalLeft(message))
            Lost("the desktop portal went away, and the remote-control session with it; press Stat to ask again");
        else if (IsMonitorsChanged(message)) {
            renewWanted_ = true;
            RenewSoon();
        }
    });
#ifdef CLICKER_HAVE_LIBEI
    if (eis_ == nullptr)
        return;
    eis_->OnLost([this](const std::string& reason) { Lost(reason); });
    // Renewed at once rather than with the next record: the new session's
    // pointer is new to the desktop's windows, and events sent at once after
    // it appears reach no window. Not from inside the connection's own
    // handler, which the renewal replaces.
    eis_->OnWithdrawn([this] { RenewSoon(); });
#endif
}

void PortalPointerWay::Renew()
{
    std::string reason;
    renewWanted_ = false;
    renewing_ = true;
    std::unique_ptr<PortalPointerWay> next = PortalOpening(reason).Open();
    renewing_ = false;
    if (next == nullptr) {
        Lost("the desktop's monitors changed and a new remote-control session could not start" +
             (reason.empty() ? std::string() : ": " + reason));
        return;
    }
    // The old session's end is no longer heard; the new one is served on
    // the connection that started it.
    bus_->OnMessage(nullptr);
    eis_.reset();
    EndPortalSession(*bus_, session_);
    next->bus_->OnMessage(nullptr);
    bus_ = std::move(next->bus_);
    session_ = std::exchange(next->session_, std::string());
    stream_ = next->stream_;
    size_ = next->size_;
    eis_ = std::move(next->eis_);
    Watch();
    // A change told while this session started may have come after it.
    if (renewWanted_)
        RenewSoon();
}

PortalPointerWay::~PortalPointerWay()
{
    eis_.reset();
    // A way whose session another took over has nothing to end.
    if (bus_ == nullptr)
        return;
    bus_->OnMessage(nullptr);
    EndPortalSession(*bus_, session_);
}

// The portal handles each call on a thread of its own, so calls sent
// back to back can overtake one another (seen here: a move arriving after the
// click meant for its point; with only two in flight, a few in a thousand
// on portal 1.16). Each waits for its answer: the portal has then passed
// it on, in order, to the desktop.
bool PortalPointerWay::Notify(const char* method, std::vector<DBusArg> args)
{
    args.insert(args.begin(), DBusDictArg{});
    args.insert(args.begin(), DBusObjectPathArg{session_});
    std::string error;
    if (bus_->Call(PortalService, PortalPath, RemoteDesktopInterface, method, args, DBusReplyMilliseconds, error) != nullptr)
        return true;
    // A session the desktop has closed refuses the calls that follow; its
    // Closed signal, already on the way, names the cause better, so this
    // reason is given only if none has come by the next turn of the loop.
    QTimer::singleShot(0, &lossContext_, [this, reason = "the desktop portal refused a pointer event: " + error] { Lost(reason); });
    return false;
}

DeskLayout PortalPointerWay::ReadDesk()
{
    return eis_ != nullptr ? eis_->Desk() : DeskOfOneMonitor(size_);
}

void PortalPointerWay::BeginRecord()
{
    if (renewing_)
        return;
    if (eis_ != nullptr)
        eis_->Dispatch();
    RenewIfWanted();
}

void PortalPointerWay::RenewSoon()
{
    QTimer::singleShot(0, &lossContext_, [this] { RenewIfWanted(); });
}

void PortalPointerWay::RenewIfWanted()
{
    if (!renewing_ && (renewWanted_ || (eis_ != nullptr && eis_->Withdrawn())))
        Renew();
}

bool PortalPointerWay::MoveTo(const PointerTarget& target)
{
    if (renewing_)
        return true;
    // Each move twice, as the Mutter way's (mutter_input.cpp): on GNOME the
    // portal's moves, and those through its input server, meet GNOME Shell's
    // hot-corner barriers alike.
    for (int sent = 0; sent < 2; ++sent) {
        const bool taken = eis_ != nullptr ? eis_->MoveTo(target.x, target.y)
                                           : Notify("NotifyPointerMotionAbsolute",
                                                    {stream_, static_cast<double>(target.x), static_cast<double>(target.y)});
        if (!taken)
            return false;
    }
    return true;
}

bool PortalPointerWay::Button(std::uint32_t code, bool press)
{
    if (renewing_)
        return true;
    if (eis_ != nullptr)
        return eis_->Button(code, press);
    return Notify("NotifyPointerButton", {static_cast<std::int32_t>(code), static_cast<std::uint32_t>(press ? 1 : 0)});
}

std::unique_ptr<PointerWay> OpenPortalPointerWay(std::string& reason)
{
    reason.clear();
    return PortalOpening(reason).Open();
}

