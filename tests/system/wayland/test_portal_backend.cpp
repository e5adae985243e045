// A desktop portal backend for the tests: the remote-desktop and screen-cast
// halves that xdg-desktop-portal hands its requests to. It grants every
// request, except as the words in the file given with --answer say: with
// "refuse" it answers the consent step (Start) as a user who said no; with
// "hold" it answers Start only once the file no longer says so, as a desktop
// slow to set up a session (the line "Start held", and "Start" once
// answered);
// with "close" it ends the session it granted last, as a user who stops
// the sharing from the desktop's indicator (the line "Closed by the
// desktop"); "change" tells once of a change of monitors, as GNOME's
// display settings do (MonitorsChanged, the line "Monitors changed"), which
// ends no session here.
// It shares one monitor of the given size, and logs each call it gets, one
// line each, flushed at once:
//
//   CreateSession
//   SelectDevices types=2 [persist_mode=2] [restore_data]
//   SelectSources types=1 multiple=0
//   Start parent_window=x11:1a00004
//   NotifyPointerMotionAbsolute stream=42 x=500 y=550
//   NotifyPointerMotion dx=0 dy=0
//   NotifyPointerButton button=272 state=1
//   Close
//
//   test_portal_backend --name BUS_NAME --log FILE [--size WxH] [--answer FILE] [--clicks FILE]
//
// With --clicks it also writes each button event as a click target does,
// "press|release BUTTON X Y MONOTONIC_MICROSECONDS" at the last absolute
// position (button 1 for the left one), for the benchmark.
//
// It answers every object path below the portal's, since the portal calls
// requests and sessions by handle.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <vector>
#include <ctime>

namespace {

const QString RemoteDesktop = QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");
const QString ScreenCast = QStringLiteral("org.freedesktop.impl.portal.ScreenCast");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Introspectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString Session = QStringLiteral("org.freedesktop.impl.portal.Session");
constexpr uint StreamNode = 42;

} // namespace

struct IntPair {
    int first = 0;
    int second = 0;
};
Q_DECLARE_METATYPE(IntPair)

QDBusArgument& operator<<(QDBusArgument& out, const IntPair& pair)
{
    out.beginStructure();
    out << pair.first << pair.second;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, IntPair& pair)
{
    in.beginStructure();
    in >> pair.first >> pair.second;
    in.endStructure();
    return in;
}

struct Stream {
    uint node = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(Stream)

QDBusArgument& operator<<(QDBusArgument& out, const Stream& stream)
{
    out.beginStructure();
    out << stream.node << stream.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Stream& stream)
{
    in.beginStructure();
    in >> stream.node >> stream.properties;
    in.endStructure();
    return in;
}

namespace {

struct Options {
    QString name;
    QString log;
    int width = 1920;
    int height = 1080;
    QString answer;
    QString clicks;
};

class Backend : public QDBusVirtualObject {
public:
    Backend(const Options& options, QFile& log) : options_(options), log_(log)
    {
        if (!options_.clicks.isEmpty()) {
            clicks_.setFileName(options_.clicks);
            clicks_.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
        closer_.setInterval(100);
        QObject::connect(&closer_, &QTimer::timeout, [this] {
            CloseWhenAsked();
            ChangeWhenAsked();
            AnswerHeldStarts();
        });
        closer_.start();
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        QList<QVariant> reply;
        if (message.interface() == Properties)
            reply = PropertiesReply(member, args);
        else if (message.interface() == Introspectable)
            reply = {QStringLiteral("<node/>")};
        else if (member == QLatin1String("Start") && Answer("hold")) {
            message.setDelayedReply(true);
            held_.push_back({message, connection});
            Log(QStringLiteral("Start held"));
            return true;
        } else
            reply = PortalReply(member, args);
        connection.send(message.createReply(reply));
        return true;
    }

private:
    QVariantMap PropertiesOf(const QString& interface) const
    {
        if (interface == RemoteDesktop)
            return {{QStringLiteral("AvailableDeviceTypes"), 7u}, {QStringLiteral("version"), 1u}};
        if (interface == ScreenCast)
            return {{QStringLiteral("AvailableSourceTypes"), 1u},
                    {QStringLiteral("AvailableCursorModes"), 1u},
                    {QStringLiteral("version"), 1u}};
        return {};
    }

    QList<QVariant> PropertiesReply(const QString& member, const QList<QVariant>& args) const
    {
        const QVariantMap properties = PropertiesOf(args.value(0).toString());
        if (member == QLatin1String("GetAll"))
            return {properties};
        return {QVariant::fromValue(QDBusVariant(properties.value(args.value(1).toString())))};
    }

    // Whether the --answer file says `word` now.
    bool Answer(const char* word) const
    {
        QFile answer(options_.answer);
        return !options_.answer.isEmpty() && answer.open(QIODevice::ReadOnly) &&
               answer.readAll().simplified().split(' ').contains(QByteArray(word));
    }

    void AnswerHeldStarts()
    {
        if (Answer("hold"))
            return;
        for (const auto& [message, connection] : held_)
            QDBusConnection(connection).send(message.createReply(PortalReply(QStringLiteral("Start"), message.arguments())));
        held_.clear();
    }

    // Once for each time the file comes to say "change".
    void ChangeWhenAsked()
    {
        const bool asked = Answer("change");
        if (asked && !changed_) {
            QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
                QStringLiteral("/org/gnome/Mutter/DisplayConfig"), QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("MonitorsChanged")));
            Log(QStringLiteral("Monitors changed"));
        }
        changed_ = asked;
    }

    bool Refusing() const { return Answer("refuse"); }

    // The desktop ends a session by the Closed signal of its session object;
    // the portal passes that on to the program.
    void CloseWhenAsked()
    {
        if (granted_.isEmpty() || !Answer("close"))
            return;
        QDBusConnection::sessionBus().send(QDBusMessage::createSignal(granted_, Session, QStringLiteral("Closed")));
        granted_.clear();
        Log(QStringLiteral("Closed by the desktop"));
    }

    void Log(const QString& line)
    {
        log_.write((line + QLatin1Char('\n')).toUtf8());
        log_.flush();
    }

    static QString Option(const QList<QVariant>& args, int index, const char* key)
    {
        return qdbus_cast<QVariantMap>(args.value(index)).value(QString::fromLatin1(key)).toString();
    }

    QList<QVariant> Granted(const QVariantMap& results = {}) { return {0u, results}; }

    // BTN_LEFT (0x110) is button 1, as X and the click targets number it.
    void Stamp(int code, bool pressed)
    {
        if (!clicks_.isOpen())
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
        clicks_.write(QStringLiteral("%1 %2 %3 %4 %5\n")
                          .arg(QLatin1String(pressed ? "press" : "release"))
                          .arg(code - 0x110 + 1)
                          .arg(lastX_)
                          .arg(lastY_)
                          .arg(micros)
                          .toUtf8());
        clicks_.flush();
    }

    QList<QVariant> PortalReply(const QString& member, const QList<QVariant>& args)
    {
        // Requests: (handle, session_handle, app_id, [parent_window,] options).
        if (member == QLatin1String("CreateSession")) {
            Log(member);
            return Granted();
        }
        if (member == QLatin1String("SelectDevices")) {
            // A portal that can remember grants passes on the persist mode
            // asked for, and the grant it kept for a token (restore_data).
            // This back end keeps none: it answers as one whose user did not
            // choose to be remembered.
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            QString line = member + QStringLiteral(" types=") + Option(args, 3, "types");
            if (options.contains(QStringLiteral("persist_mode")))
                line += QStringLiteral(" persist_mode=") + Option(args, 3, "persist_mode");
            if (options.contains(QStringLiteral("restore_data")))
                line += QStringLiteral(" restore_data");
            Log(line);
            return Granted();
        }
        if (member == QLatin1String("SelectSources")) {
            Log(member + QStringLiteral(" types=") + Option(args, 3, "types") + QStringLiteral(" multiple=") +
                (qdbus_cast<QVariantMap>(args.value(3)).value(QStringLiteral("multiple")).toBool() ? "1" : "0"));
            return Granted();
        }
        if (member == QLatin1String("Start")) {
            // The window the dialog would stand over, as the program named it.
            Log(member + QStringLiteral(" parent_window=") + args.value(3).toString());
            if (Refusing())
                return {1u, QVariantMap()};
            const QVariantMap properties{{QStringLiteral("position"), QVariant::fromValue(IntPair{0, 0})},
                                         {QStringLiteral("size"), QVariant::fromValue(IntPair{options_.width, options_.height})},
                                         {QStringLiteral("source_type"), 1u}};
            const QList<Stream> streams{{StreamNode, properties}};
            granted_ = args.value(1).value<QDBusObjectPath>().path();
            return Granted({{QStringLiteral("devices"), 2u}, {QStringLiteral("streams"), QVariant::fromValue(streams)}});
        }
        // Events: (session_handle, options, ...).
        if (member == QLatin1String("NotifyPointerMotionAbsolute")) {
            lastX_ = args.value(3).toDouble();
            lastY_ = args.value(4).toDouble();
            Log(QStringLiteral("%1 stream=%2 x=%3 y=%4").arg(member).arg(args.value(2).toUInt()).arg(args.value(3).toDouble()).arg(args.value(4).toDouble()));
            return {};
        }
        if (member == QLatin1String("NotifyPointerMotion")) {
            Log(QStringLiteral("%1 dx=%2 dy=%3").arg(member).arg(args.value(2).toDouble()).arg(args.value(3).toDouble()));
            return {};
        }
        if (member == QLatin1String("NotifyPointerButton")) {
            Stamp(args.value(2).toInt(), args.value(3).toUInt() != 0);
            Log(QStringLiteral("%1 button=%2 state=%3").arg(member).arg(args.value(2).toInt()).arg(args.value(3).toUInt()));
            return {};
        }
        Log(member);
        return {};
    }

    Options options_;
    QFile& log_;
    QTimer closer_;
    bool changed_ = false;
    std::vector<std::pair<QDBusMessage, QDBusConnection>> held_;
    QString granted_; // the session handle of the last grant, until closed
    QFile clicks_;
    double lastX_ = 0;
    double lastY_ = 0;
};

bool ParseOptions(const QStringList& args, Options& options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--answer") && hasValue) {
            options.answer = args[++i];
        } else if (arg == QLatin1String("--clicks") && hasValue) {
            options.clicks = args[++i];
        } else if (arg == QLatin1String("--name") && hasValue) {
            options.name = args[++i];
        } else if (arg == QLatin1String("--log") && hasValue) {
            options.log = args[++i];
        } else if (arg == QLatin1String("--size") && hasValue) {
            const QStringList parts = args[++i].split(QLatin1Char('x'));
            options.width = parts.value(0).toInt();
            options.height = parts.value(1).toInt();
            if (parts.size() != 2 || options.width <= 0 || options.height <= 0)
                return false;
        } else {
            return false;
        }
    }
    return !options.name.isEmpty() && !options.log.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!ParseOptions(QCoreApplication::arguments(), options)) {
        std::fprintf(stderr, "usage: test_portal_backend --name BUS_NAME --log FILE [--size WxH] [--answer FILE] [--clicks FILE]\n");
        return 2;
    }
    qDBusRegisterMetaType<IntPair>();
    qDBusRegisterMetaType<Stream>();
    qDBusRegisterMetaType<QList<Stream>>();
    // Appending: a test empties the log between its steps, and each line
    // then starts the file again rather than after a gap of zeros.
    QFile log(options.log);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Append)) {
        std::fprintf(stderr, "test_portal_backend: cannot write %s\n", qPrintable(options.log));
        return 2;
    }
    Backend backend(options, log);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &backend, QDBusConnection::SubPath) ||
        !bus.registerService(options.name)) {
        std::fprintf(stderr, "test_portal_backend: cannot serve %s on the session bus\n", qPrintable(options.name));
        return 2;
    }
    return QCoreApplication::exec();
}
