#pragma once
// Mouse injection through the desktop portal's RemoteDesktop interface
// (org.freedesktop.portal.RemoteDesktop), which every Wayland desktop with
// xdg-desktop-portal offers. The desktop asks the user in its own dialog,
// at every start unless the user chose to be remembered (portals of
// RemoteDesktop version 2 and later: restore_token.h); absolute moves need a
// screen-cast stream of one monitor, chosen there too, whose pixels X and Y
// then count in. The portal ends the session when this program leaves the
// bus. The pointer goes through the portal's Notify calls, or through the
// compositor's input server where the portal hands one out (ConnectToEIS,
// eis_pointer.h); either is a PortalPointer.

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/linux_pointer.h"
#include "platform/linux/remote_desktop/session_bus.h"

// What carries a portal session's pointer.
class PortalPointer {
public:
    virtual ~PortalPointer() = default;
    // The monitors, else nothing (the way then knows the shared stream's).
    virtual std::optional<DeskLayout> Desk() const = 0;
    // Whether the pointer takes events now; while it does not, the way
    // keeps them until it tells that it does.
    virtual bool Serves() { return true; }
    // The session is being replaced: the pointer no longer waits for its
    // devices nor tells of them, only of its end.
    virtual void Replacing() {}
    // Hands the event on; false when it is refused at once.
    virtual bool MoveTo(const PointerTarget& target) = 0;
    virtual bool Button(std::uint32_t code, bool press) = 0;
};

// The compositor's input server through the portal (eis_pointer.cpp, built
// where libei is; no_eis_pointer.cpp elsewhere, where the portal's Notify
// calls carry the pointer).
struct EisEvents {
    // The server ended the connection, gave no pointer in time, or left the
    // pointer paused.
    std::function<void(const std::string& reason)> lost;
    // The server withdrew the pointer (Mutter does when the monitors change).
    std::function<void()> withdrawn;
    // The pointer serves: at first, and after each pause.
    std::function<void()> ready;
    // The pointer that served is paused (or its device removed).
    std::function<void()> paused;
};
extern const bool EisPointerBuilt;
// Takes over `fd` and connects without waiting: the pointer serves once
// `ready` is told (Serves). Nullptr with a one-line reason when the
// connection cannot be set up.
std::unique_ptr<PortalPointer> OpenEisPointer(int fd, EisEvents events, std::string& reason);

// What a session start gives the way.
struct PortalSession {
    std::string handle;
    std::uint32_t node = 0;
    // The stream's size in its own (physical) pixels, and where its monitor
    // lies on the desk (in logical pixels), as the portal tells them.
    ScreenSize size;
    std::optional<ScreenPoint> position;
    // The monitor's scale, where GNOME's display settings are in sight
    // (the portal tells none): the Notify calls take physical pixels.
    double scale = 1;
    int eisFd = -1;
};

class PortalSessionStart;

class PortalPointerWay final : public PointerWay {
public:
    // Takes over a started session on the bus connection that started it
    // (the portal serves a session to that connection only).
    PortalPointerWay(std::unique_ptr<SessionBus> bus, PortalSession session, std::uint32_t version);
    ~PortalPointerWay() override;
    PortalPointerWay(const PortalPointerWay&) = delete;
    PortalPointerWay& operator=(const PortalPointerWay&) = delete;

    // The input server's regions, else the shared monitor as the portal
    // gave it at the session's start.
    DeskLayout ReadDesk() override;
    bool MoveTo(const PointerTarget& target) override;
    bool Button(std::uint32_t code, bool press) override;

private:
    void Take(PortalSession session);
    // GNOME's monitors changed, or the input server withdrew the pointer:
    // a new session, through the kept grant (no dialog), gives a new pointer
    // on the monitors as they are now. The events wait for it.
    void RenewSession();
    void StartNext();
    // The session a renewal replaced ends, with its pointer.
    void EndReplaced();
    // Until the pointer serves, the event waits with those kept (as during
    // a renewal); false when the loss was told.
    bool Hold(const PointerEvent& event);
    void Fail(std::string reason);

    std::unique_ptr<SessionBus> bus_;
    PortalSession session_;
    std::uint32_t version_;
    std::unique_ptr<PortalPointer> pointer_;
    // The session a renewal replaces, until the new one serves.
    PortalSession ended_;
    std::unique_ptr<PortalPointer> endedPointer_;
    unsigned pointerGeneration_ = 0;
    BusSlot closed_;
    BusSlot portalGone_;
    BusSlot monitorsChanged_;
    std::unique_ptr<PortalSessionStart> starting_;
    bool startAgain_ = false;
    // From a renewal's start until the new session serves.
    bool renewalUnderway_ = false;
    RenewalTimes renewal_;
    // What deferred reports and starts are tied to: they go with the way.
    QObject context_;
};

// Asks the desktop for a pointer and a monitor stream, from the event loop,
// and tells `opened` once the user has answered: the way, or nullptr with a
// one-line reason, fit to print (the user's refusal, a portal without
// remote control, a step that failed), or with the reason empty when the
// session bus has no portal: this way does not apply. Needs the program's Qt
// application object.
std::unique_ptr<WayOpening> StartPortalPointerWay(WayOpened opened);

// The program's window as the portal names the parent of its consent
// dialog ("x11:XID"; empty for none). The desktop then keeps its dialog
// above that window, which itself stays above all others and would
// otherwise cover part of the dialog. A desktop stands a dialog only over a
// window it manages, so the window may have to be shown first: `ready` is
// told the name from the event loop once the window stands on the screen,
// or at once where it does already. Asked for each session's start, once
// the portal has answered that it offers remote control.
using PortalDialogReady = std::function<void(const std::string& parent)>;
void SetPortalDialogParent(std::function<void(PortalDialogReady ready)> parent);
