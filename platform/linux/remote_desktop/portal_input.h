#pragma once
// Mouse injection through the desktop portal's RemoteDesktop interface
// (org.freedesktop.portal.RemoteDesktop), which every Wayland desktop with
// xdg-desktop-portal offers. The desktop asks the user in its own dialog,
// at every start unless the user chose to be remembered (portals of
// RemoteDesktop version 2 and later: restore_token.h); absolute moves need a screen-cast stream of one monitor, chosen
// there too, whose pixels X and Y then count in. The portal ends the session
// when this program leaves the bus.

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/linux_pointer.h"
#include "platform/linux/remote_desktop/private_bus.h"

class EisPointer;

class PortalPointerWay final : public PointerWay {
public:
    // Takes over a started session on the bus connection that started it
    // (the portal serves a session to that connection only) and the node of
    // its monitor stream, and the session's connection to the compositor's
    // input server where the portal gave one (ConnectToEIS), through which
    // the pointer then goes.
    PortalPointerWay(std::unique_ptr<PrivateBus> bus, std::string session, std::uint32_t stream, ScreenSize size,
                     std::unique_ptr<EisPointer> eis);
    ~PortalPointerWay() override;
    PortalPointerWay(const PortalPointerWay&) = delete;
    PortalPointerWay& operator=(const PortalPointerWay&) = delete;

    // The input server's regions, else the shared monitor as the portal
    // gave it at the start: the portal tells no change of it.
    DeskLayout ReadDesk() override;
    bool MoveTo(const PointerTarget& target) override;
    bool Button(std::uint32_t code, bool press) override;
    void BeginRecord() override;

private:
    // Calls `method` on the session with empty options before `args`.
    // False when the portal answered with an error or not at all: the
    // session no longer serves, and the way is lost.
    bool Notify(const char* method, std::vector<DBusArg> args);
    // Listens for the end of session_, and of its input connection, and
    // for GNOME's monitor changes.
    void Watch();
    // The input server withdrew the pointer when the monitors changed
    // (Mutter 48 gives no successor), or GNOME's monitors changed: a new
    // session, through the kept grant (no dialog), gives a new pointer on
    // the monitors as they are now.
    void Renew();
    void RenewSoon();
    void RenewIfWanted();

    std::unique_ptr<PrivateBus> bus_;
    std::string session_;
    std::uint32_t stream_;
    ScreenSize size_;
    std::unique_ptr<EisPointer> eis_;
    // What a deferred loss report is tied to: it goes with the way.
    QObject lossContext_;
    // While a new session starts, in an event loop where a running click's
    // timer may fire: its moves have nowhere to go and are dropped, its
    // buttons are held until the new session is up.
    bool renewing_ = false;
    bool renewWanted_ = false;
};

// Asks the desktop for a pointer and a monitor stream, and waits for the
// user's answer. On failure returns nullptr with a one-line reason, fit to
// print, in `reason` (the user's refusal, a portal without remote control,
// a step that failed), or with `reason` empty when the session bus has no
// portal: this way does not apply. Needs the program's Qt application
// object.
std::unique_ptr<PointerWay> OpenPortalPointerWay(std::string& reason);
