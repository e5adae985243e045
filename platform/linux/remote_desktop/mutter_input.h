#pragma once
// Mouse injection on GNOME through Mutter's own remote-desktop service on the
// session bus (org.gnome.Mutter.RemoteDesktop), which asks the user nothing.
// A remote-desktop session is paired with a screen-cast session recording the
// primary monitor: absolute moves are given in that stream's pixels, and the
// stream tells the monitor's size. Mutter ends both sessions when this
// program leaves the bus.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "platform/linux/linux_pointer.h"
#include "platform/linux/remote_desktop/dbus_calls.h"

class MutterPointerWay final : public PointerWay {
public:
    // Takes over a started remote-desktop session and its monitor stream.
    MutterPointerWay(QDBusConnection bus, QString session, QString stream, ScreenSize size);
    ~MutterPointerWay() override;
    MutterPointerWay(const MutterPointerWay&) = delete;
    MutterPointerWay& operator=(const MutterPointerWay&) = delete;

    // The recorded monitor, the only one this way knows, as the stream
    // reports it now.
    DeskLayout ReadDesk() override;
    // Sent without waiting: calls from one connection arrive in order. An
    // error that comes back later means the session no longer serves.
    bool MoveTo(const PointerTarget& target) override;
    bool Button(std::uint32_t code, bool press) override;

private:
    void Notify(const QString& method, const QList<QVariant>& args);

    QDBusConnection bus_;
    QString session_;
    QString stream_;
    ScreenSize size_;
    // Answers to calls in flight go nowhere once the way is gone.
    QObject replies_;
    // Mutter closes the session when its screen cast ends, as it does when
    // PipeWire stops or restarts.
    DBusSignalWatch closed_;
};

// Starts a session when Mutter's service is on the session bus. On failure
// returns nullptr with a one-line reason, fit to print, in `reason`, or with
// `reason` empty when the service is not there. Needs the program's Qt
// application object.
std::unique_ptr<PointerWay> OpenMutterPointerWay(std::string& reason);
