#pragma once
// Mouse injection through the desktop portal's RemoteDesktop interface
// (org.freedesktop.portal.RemoteDesktop), which every Wayland desktop with
// xdg-desktop-portal offers. The desktop asks the user once per start in its
// own dialog; absolute moves need a screen-cast stream of one monitor, chosen
// there too, whose pixels X and Y then count in. The portal ends the session
// when this program leaves the bus.

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>

#include "platform/linux/remote_desktop/remote_desktop_pointer.h"

class PortalInputServices : public RemotePointerInputServices {
public:
    // Takes over a started session and the node of its monitor stream.
    PortalInputServices(QDBusConnection bus, QString session, std::uint32_t stream, ScreenSize size);
    ~PortalInputServices() override;
    PortalInputServices(const PortalInputServices&) = delete;
    PortalInputServices& operator=(const PortalInputServices&) = delete;

protected:
    ScreenSize StreamSize() override { return size_; }
    void NotifyMotionAbsolute(double x, double y) override;
    void NotifyMotionRelative(double dx, double dy) override;
    void NotifyButton(std::int32_t linuxButton, bool pressed) override;

private:
    // Calls `method` on the session with empty options before `args`.
    void Notify(const QString& method, QList<QVariant> args);

    QDBusConnection bus_;
    QString session_;
    std::uint32_t stream_;
    ScreenSize size_;
};

enum class PortalRefusal {
    None,
    Unavailable, // no portal, or one without a pointer to offer
    Refused,     // the user (or the desktop) said no
    Failed,      // any other failure on the way
};

// Asks the desktop for a pointer and a monitor stream, and waits for the
// user's answer. On failure returns nullptr, says why in `refusal`, and puts
// a one-line reason, fit to print, into `reason`. Needs the program's Qt
// application object.
std::unique_ptr<PortalInputServices> OpenPortalInputServices(std::string& reason, PortalRefusal& refusal);
