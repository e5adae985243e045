#include "platform/linux/remote_desktop/portal_input.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include <unistd.h>

#include "platform/linux/remote_desktop/dbus_calls.h"
#include "platform/linux/remote_desktop/restore_token.h"
#ifdef CLICKER_HAVE_LIBEI
#include <QDBusUnixFileDescriptor>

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

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RemoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString ScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");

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

const DBusTarget RemoteDesktop{PortalService, PortalPath, RemoteDesktopInterface};
const DBusTarget ScreenCast{PortalService, PortalPath, ScreenCastInterface};

// A token of this process, new on every call, for request and session
// handles.
QString NewToken()
{
    static int counter = 0;
    return QStringLiteral("clicker_%1_%2").arg(getpid()).arg(++counter);
}

} // namespace

// Receives the Response signal of one portal request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    bool received = false;
    std::uint32_t code = 2;
    QVariantMap results;
    QEventLoop loop;

public Q_SLOTS:
    void Response(uint response, const QVariantMap& answer)
    {
        received = true;
        code = response;
        results = answer;
        loop.quit();
    }
};

namespace {

struct PortalAnswer {
    std::uint32_t code = 2;
    QVariantMap results;
};

// Calls a portal method that answers later through a Request object, and
// waits for that answer. The Request's path is known in advance from the
// handle token, so the answer is listened for before the call is made and
// cannot be missed. `args` ends with the options, to which the token is added.
bool CallAndAwait(QDBusConnection& bus, const DBusTarget& target, const QString& method, QList<QVariant> args,
                  int timeoutMs, PortalAnswer& answer, QString& error)
{
    const QString token = NewToken();
    QVariantMap options = args.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    args.append(options);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;

    PortalResponse response;
    if (!bus.connect(PortalService, request, RequestInterface, QStringLiteral("Response"), &response,
                     SLOT(Response(uint, QVariantMap)))) {
        error = QStringLiteral("cannot listen for the portal's answer");
        return false;
    }
    // A portal that goes away never answers.
    QDBusServiceWatcher watcher(PortalService, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &response.loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &response.loop, &QEventLoop::quit);

    QDBusMessage reply;
    const bool called = CallDBus(bus, target, method, args, reply, error);
    if (called) {
        if (timeoutMs != NoTimeout)
            timeout.start(timeoutMs);
        if (!response.received)
            response.loop.exec();
    }
    bus.disconnect(PortalService, request, RequestInterface, QStringLiteral("Response"), &response,
                   SLOT(Response(uint, QVariantMap)));
    if (!called)
        return false;
    if (!response.received) {
        error = method + QStringLiteral(" got no answer from the portal");
        return false;
    }
    answer = {response.code, response.results};
    return true;
}

// The first stream of a Start answer: its PipeWire node and its size.
bool FirstStream(const QVariantMap& results, std::uint32_t& node, ScreenSize& size)
{
    const QVariant streams = results.value(QStringLiteral("streams"));
    if (!streams.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument list = streams.value<QDBusArgument>();
    if (list.currentSignature() != QLatin1String("a(ua{sv})"))
        return false;
    bool found = false;
    list.beginArray();
    while (!list.atEnd()) {
        uint id = 0;
        QVariantMap properties;
        list.beginStructure();
        list >> id >> properties;
        list.endStructure();
        if (!found && SizeFromDBusDict(properties, QStringLiteral("size"), size)) {
            node = id;
            found = true;
        }
    }
    list.endArray();
    return found;
}

class PortalOpening {
public:
    explicit PortalOpening(std::string& reason) : reason_(reason) {}

    std::unique_ptr<PortalPointerWay> Open()
    {
        if (!SessionBusAnswers(bus_, reason_))
            return nullptr;
        if (!bus_.interface()->isServiceRegistered(PortalService))
            return Fail("");
        const QVariant devices = ReadDBusProperty(bus_, RemoteDesktop, QStringLiteral("AvailableDeviceTypes"));
        if (!devices.isValid())
            return Fail("the desktop portal on the session bus offers no remote control (org.freedesktop.portal.RemoteDesktop): "
                        "this desktop's portal backend lacks it");
        if ((devices.toUInt() & PointerDevice) == 0)
            return Fail("the desktop portal's remote control (org.freedesktop.portal.RemoteDesktop) offers no pointer");
        PortalAnswer answer;
        if (!Step(RemoteDesktop, "CreateSession", {QVariantMap{{QStringLiteral("session_handle_token"), NewToken()}}},
                  StepMilliseconds, answer))
            return nullptr;
        session_ = answer.results.value(QStringLiteral("session_handle")).toString();
        if (session_.isEmpty())
            return Fail("the desktop portal gave no session");
        const QDBusObjectPath session(session_);
        // From version 2 on, the portal can remember the user's grant: its
        // token from the last start then opens the session without the
        // dialog. Version 1 asks every time.
        const bool remembers = ReadDBusProperty(bus_, RemoteDesktop, QStringLiteral("version")).toUInt() >= RememberingVersion;
        const std::string tokenPath = remembers ? RestoreTokenPath() : std::string();
        QVariantMap wanted{{QStringLiteral("types"), PointerDevice}};
        if (remembers)
            wanted.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
        if (!SelectDevices(session, wanted, ReadRestoreToken(tokenPath), answer))
            return nullptr;
        // Absolute moves are given in the pixels of a monitor stream.
        const QVariantMap sources{{QStringLiteral("types"), MonitorSource}, {QStringLiteral("multiple"), false}};
        if (!Step(ScreenCast, "SelectSources", {QVariant::fromValue(session), sources}, StepMilliseconds, answer))
            return nullptr;
        // Here the desktop shows its dialog and waits for the user.
        if (!Step(RemoteDesktop, "Start", {QVariant::fromValue(session), QString(), QVariantMap()}, NoTimeout, answer))
            return nullptr;
        if (remembers)
            KeepToken(tokenPath, answer.results.value(QStringLiteral("restore_token")).toString().toStdString());
        if ((answer.results.value(QStringLiteral("devices")).toUInt() & PointerDevice) == 0)
            return Fail("the desktop did not grant the pointer");
        std::uint32_t node = 0;
        ScreenSize size;
        if (!FirstStream(answer.results, node, size))
            return Fail("the desktop shared no monitor with a size");
        auto way = std::make_unique<PortalPointerWay>(bus_, session_, node, size, ConnectToEis());
        session_.clear(); // the way closes it now
        return way;
    }

    ~PortalOpening()
    {
        if (!session_.isEmpty())
            EndDBusSession(bus_, {PortalService, session_, SessionInterface}, QStringLiteral("Close"));
    }

private:
    // The session's connection to the compositor's input server, where the
    // portal offers one and libei is built in; else nullptr, and the
    // pointer goes through the portal's Notify calls.
    std::unique_ptr<EisPointer> ConnectToEis()
    {
#ifdef CLICKER_HAVE_LIBEI
        if (ReadDBusProperty(bus_, RemoteDesktop, QStringLiteral("version")).toUInt() < EisVersion)
            return nullptr;
        QDBusMessage reply;
        QString error;
        if (!CallDBus(bus_, RemoteDesktop, QStringLiteral("ConnectToEIS"), {QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()},
                      reply, error) ||
            reply.arguments().isEmpty())
            return nullptr;
        const auto socket = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        // libei takes the descriptor over; the reply keeps its own.
        const int fd = socket.isValid() ? dup(socket.fileDescriptor()) : -1;
        if (fd < 0)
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
    bool SelectDevices(const QDBusObjectPath& session, QVariantMap devices, const std::optional<std::string>& token,
                       PortalAnswer& answer)
    {
        if (token) {
            QVariantMap offered = devices;
            offered.insert(QStringLiteral("restore_token"), QString::fromStdString(*token));
            QString error;
            if (CallAndAwait(bus_, RemoteDesktop, QStringLiteral("SelectDevices"), {QVariant::fromValue(session), offered},
                             StepMilliseconds, answer, error) &&
                answer.code == ResponseSuccess)
                return true;
        }
        return Step(RemoteDesktop, "SelectDevices", {QVariant::fromValue(session), devices}, StepMilliseconds, answer);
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

    bool Step(const DBusTarget& target, const char* method, const QList<QVariant>& args, int timeoutMs, PortalAnswer& answer)
    {
        QString error;
        if (!CallAndAwait(bus_, target, QString::fromLatin1(method), args, timeoutMs, answer, error)) {
            Fail(std::string("the desktop portal failed at ") + method + ": " + error.toStdString());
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

    QDBusConnection bus_ = QDBusConnection::sessionBus();
    QString session_;
    std::string& reason_;
};

} // namespace

PortalPointerWay::PortalPointerWay(QDBusConnection bus, QString session, std::uint32_t stream, ScreenSize size,
                                   std::unique_ptr<EisPointer> eis)
    : bus_(std::move(bus)), session_(std::move(session)), stream_(stream), size_(size),
      portalGone_(PortalService, bus_, QDBusServiceWatcher::WatchForUnregistration), eis_(std::move(eis))
{
    QObject::connect(&portalGone_, &QDBusServiceWatcher::serviceUnregistered, &portalGone_,
                     [this] { Lost("the desktop portal went away, and the remote-control session with it; press Stat to ask again"); });
    Watch();
    // The compositor creates the session's pointer device with its first
    // event, and a seat that had no pointer before (a headless or remote
    // session) tells its windows only then: the first real event would
    // reach nobody. A motion by nothing creates the device at once.
    if (eis_ == nullptr)
        Notify(QStringLiteral("NotifyPointerMotion"), {0.0, 0.0});
}

void PortalPointerWay::Watch()
{
    closed_ = std::make_unique<DBusSignalWatch>(bus_, DBusTarget{PortalService, session_, SessionInterface}, QStringLiteral("Closed"),
                                                [this] { Lost("the desktop closed the remote-control session; press Stat to ask it again"); });
#ifdef CLICKER_HAVE_LIBEI
    if (eis_ == nullptr)
        return;
    eis_->OnLost([this](const std::string& reason) { Lost(reason); });
    // Renewed at once rather than with the next record: the new session's
    // pointer is new to the desktop's windows, and events sent at once after
    // it appears reach no window. Not from inside the connection's own
    // handler, which the renewal replaces.
    eis_->OnWithdrawn([this] { RenewSoon(); });
    // Mutter keeps the pointer when a monitor is only scaled, with regions
    // that no longer hold; where GNOME's display settings are in sight (a
    // program outside a sandbox), their change renews the session too.
    if (monitorsChanged_ == nullptr)
        monitorsChanged_ = std::make_unique<DBusSignalWatch>(bus_, GnomeDisplayConfig, QStringLiteral("MonitorsChanged"), [this] {
            renewWanted_ = true;
            RenewSoon();
        });
#endif
}

void PortalPointerWay::Renew()
{
    std::string reason;
    renewWanted_ = false;
    renewing_ = true;
    std::unique_ptr<PortalPointerWay> next = PortalOpening(reason).Open();
    renewing_ = false;
    if (next == nullptr || next->eis_ == nullptr) {
        Lost("the desktop's monitors changed and a new remote-control session could not start" +
             (reason.empty() ? std::string() : ": " + reason));
        return;
    }
    // The old session's end is no longer heard.
    closed_.reset();
    eis_.reset();
    EndDBusSession(bus_, {PortalService, session_, SessionInterface}, QStringLiteral("Close"));
    session_ = std::exchange(next->session_, QString());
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
    if (!session_.isEmpty())
        EndDBusSession(bus_, {PortalService, session_, SessionInterface}, QStringLiteral("Close"));
}

// The portal handles each call on a thread of its own, so calls sent
// back to back can overtake one another (seen here: a move arriving after the
// click meant for its point). Each waits for its answer: the portal has then
// passed it on, in order, to the desktop.
bool PortalPointerWay::Notify(const QString& method, QList<QVariant> args)
{
    args.prepend(QVariantMap());
    args.prepend(QVariant::fromValue(QDBusObjectPath(session_)));
    QDBusMessage reply;
    QString error;
    if (CallDBus(bus_, RemoteDesktop, method, args, reply, error))
        return true;
    // A session the desktop has closed refuses the calls that follow; its
    // Closed signal, already on the way, names the cause better, so this
    // reason is given only if none has come by the next turn of the loop.
    QTimer::singleShot(0, &portalGone_, [this, reason = "the desktop portal refused a pointer event: " + error.toStdString()] { Lost(reason); });
    return false;
}

DeskLayout PortalPointerWay::ReadDesk()
{
    return eis_ != nullptr ? eis_->Desk() : DeskOfOneMonitor(size_);
}

void PortalPointerWay::BeginRecord()
{
    if (eis_ == nullptr || renewing_)
        return;
    eis_->Dispatch();
    RenewIfWanted();
}

void PortalPointerWay::RenewSoon()
{
    QTimer::singleShot(0, &portalGone_, [this] { RenewIfWanted(); });
}

void PortalPointerWay::RenewIfWanted()
{
    if (eis_ != nullptr && !renewing_ && (renewWanted_ || eis_->Withdrawn()))
        Renew();
}

bool PortalPointerWay::MoveTo(const PointerTarget& target)
{
    if (renewing_)
        return true;
    if (eis_ != nullptr)
        return eis_->MoveTo(target.x, target.y);
    return Notify(QStringLiteral("NotifyPointerMotionAbsolute"), {stream_, static_cast<double>(target.x), static_cast<double>(target.y)});
}

bool PortalPointerWay::Button(std::uint32_t code, bool press)
{
    if (renewing_)
        return true;
    if (eis_ != nullptr)
        return eis_->Button(code, press);
    return Notify(QStringLiteral("NotifyPointerButton"), {static_cast<std::int32_t>(code), static_cast<std::uint32_t>(press ? 1 : 0)});
}

std::unique_ptr<PointerWay> OpenPortalPointerWay(std::string& reason)
{
    reason.clear();
    return PortalOpening(reason).Open();
}

#include "portal_input.moc"
