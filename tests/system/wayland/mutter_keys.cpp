// Types on a headless Mutter's keyboard through its remote-desktop service,
// as a person at the desktop would: one session for the whole command line.
// It answers dialogs that no X tool can reach (a native Wayland window).
//
//   mutter_keys STEP...
//     key KEYSYM[+KEYSYM...]  presses the keys in order, releases them in
//                             reverse (X keysyms in hex: ffe9+69 is Alt+i)
//     wait MS                 a pause, so that the desktop catches up
//
// Exits 1 when Mutter's service does not give a session, 2 on a bad step.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

bool Call(QDBusInterface& session, const char* method, const QVariantList& arguments)
{
    const QDBusMessage reply = session.callWithArgumentList(QDBus::Block, QString::fromLatin1(method), arguments);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "mutter_keys: %s: %s\n", method, qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

bool Keys(QDBusInterface& session, const QString& chord)
{
    QList<uint> keysyms;
    for (const QString& part : chord.split(QLatin1Char('+'))) {
        bool ok = false;
        const uint keysym = part.toUInt(&ok, 16);
        if (!ok || keysym == 0) {
            std::fprintf(stderr, "mutter_keys: bad keysym '%s'\n", qPrintable(part));
            return false;
        }
        keysyms.append(keysym);
    }
    for (uint keysym : keysyms)
        if (!Call(session, "NotifyKeyboardKeysym", {keysym, true}))
            return false;
    for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
        if (!Call(session, "NotifyKeyboardKeysym", {*it, false}))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QDBusInterface desktop(Service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), Service);
    const QDBusReply<QDBusObjectPath> created = desktop.call(QStringLiteral("CreateSession"));
    if (!created.isValid()) {
        std::fprintf(stderr, "mutter_keys: no remote-desktop session: %s\n", qPrintable(created.error().message()));
        return 1;
    }
    QDBusInterface session(Service, created.value().path(), Service + QStringLiteral(".Session"));
    if (!Call(session, "Start", {}))
        return 1;
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i) {
        const QString step = QString::fromLocal8Bit(argv[i]);
        bool ok = i + 1 < argc;
        if (step == QLatin1String("key") && ok) {
            status = Keys(session, QString::fromLocal8Bit(argv[++i])) ? 0 : 2;
        } else if (step == QLatin1String("wait") && ok) {
            const unsigned long ms = QString::fromLocal8Bit(argv[++i]).toULong(&ok);
            if (ok)
                QThread::msleep(ms);
            else
                status = 2;
        } else {
            std::fprintf(stderr, "mutter_keys: bad step '%s'\n", argv[i]);
            status = 2;
        }
    }
    Call(session, "Stop", {});
    return status;
}
