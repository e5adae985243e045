#pragma once
// Mouse injection on GNOME through Mutter's own remote-desktop service on the
// session bus (org.gnome.Mutter.RemoteDesktop), which asks the user nothing.
// A remote-desktop session is paired with a screen-cast session recording the
// primary monitor: absolute moves are given in that stream's pixels, and the
// stream tells the monitor's size. Mutter ends both sessions when this
// program leaves the bus, and when the monitors change: the way then opens
// new ones on the primary monitor as it is now.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/linux/linux_pointer.h"
#include "platform/linux/remote_desktop/dbus_calls.h"

// A started remote-desktop session and the stream of the monitor it moves on.
struct MutterSession {
    QString session;
    QString stream;
    ScreenSize size;
};

class MutterPointerWay final : public PointerWay {
public:
    // Takes over a started session.
    MutterPointerWay(QDBusConnection bus, MutterSession session);
    ~MutterPointerWay() override;
    MutterPointerWay(const MutterPointerWay&) = delete;
    MutterPointerWay& operator=(const MutterPointerWay&) = delete;

    // The recorded monitor, the only one this way knows, as the stream
    // reports it now (after a change of monitors, the new primary's).
    DeskLayout ReadDesk() override;
    // Sent without waiting: calls from one connection arrive in order. An
    // error that comes back later means the session no longer serves.
    bool MoveTo(const PointerTarget& target) override;
    bool Button(std::uint32_t code, bool press) override;
    void BeginRecord() override;

private:
    void Take(MutterSession session);
    // A session that ended with a change of monitors is replaced by one on
    // the primary monitor as it is now, before the next reading or record.
    void ReopenIfEnded();
    void Notify(const QString& method, const QList<QVariant>& args);
    // The session ended, or refused an event: lost, unless the monitors
    // changed.
    void Ended(const std::string& reason);
    // The stream's monitor may be gone or elsewhere: the session is replaced.
    void MonitorsChanged();

    QDBusConnection bus_;
    MutterSession session_;
    bool reopen_ = false;
    bool reopening_ = false;
    // Answers to calls in flight go nowhere once their session is replaced
    // or the way is gone.
    std::unique_ptr<DBusSender> sender_;
    // Mutter closes the session when its screen cast ends, as it does when
    // PipeWire stops or restarts, and when the monitors change.
    std::unique_ptr<DBusSignalWatch> closed_;
    DBusSignalWatch monitorsChanged_;
    // A loss waits for a change of monitors that may still be on its way.
    std::string pendingLoss_;
    QTimer lossDelay_;
    QTimer reopenSoon_;
};

// Starts a session when Mutter's service is on the session bus. On failure
// returns nullptr with a one-line reason, fit to print, in `reason`, or with
// `reason` empty when the service is not there. Needs the program's Qt
// application object.
std::unique_ptr<PointerWay> OpenMutterPointerWay(std::string& reason);
