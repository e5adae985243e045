#pragma once
// Mouse injection on GNOME through Mutter's own remote-desktop service on the
// session bus (org.gnome.Mutter.RemoteDesktop), which asks the user nothing.
// A remote-desktop session is paired with a screen-cast session recording the
// primary monitor: absolute moves are given in that stream's pixels, and the
// stream tells the monitor's size. Mutter ends both sessions when this
// program leaves the bus.

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <string>

#include "platform/linux/remote_desktop/remote_desktop_pointer.h"

class MutterInputServices : public RemotePointerInputServices {
public:
    // Takes over a started remote-desktop session and its monitor stream.
    MutterInputServices(QDBusConnection bus, QString session, QString stream, ScreenSize size);
    ~MutterInputServices() override;
    MutterInputServices(const MutterInputServices&) = delete;
    MutterInputServices& operator=(const MutterInputServices&) = delete;

protected:
    ScreenSize StreamSize() override;
    void NotifyMotionAbsolute(double x, double y) override;
    void NotifyMotionRelative(double dx, double dy) override;
    void NotifyButton(std::int32_t linuxButton, bool pressed) override;

private:
    QDBusConnection bus_;
    QString session_;
    QString stream_;
    ScreenSize size_;
};

// Starts a session when Mutter's service is on the session bus. On failure
// returns nullptr with a one-line reason, fit to print, in `reason`, or with
// `reason` empty when the service is not there. Needs the program's Qt
// application object.
std::unique_ptr<MutterInputServices> OpenMutterInputServices(std::string& reason);
