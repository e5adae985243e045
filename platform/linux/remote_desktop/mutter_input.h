#pragma once
// Mouse injection on GNOME through Mutter's own remote-desktop service on the
// session bus (org.gnome.Mutter.RemoteDesktop), which asks the user nothing.
// A remote-desktop session is paired with a screen-cast session recording the
// primary monitor: absolute moves are given in that stream's pixels, the
// monitor's own (at scale 2 twice its logical ones), which GNOME's display
// settings tell. Mutter ends both sessions when this
// program leaves the bus, and when the monitors change: the way then opens
// new ones on the primary monitor as it is now, from the window's event
// loop, and the events of the meantime wait for them (PointerWay::Renew).

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/linux_pointer.h"
#include "platform/linux/remote_desktop/session_bus.h"

// A started remote-desktop session and the stream of the monitor it moves on,
// with the size of that stream in the pixels its moves take.
struct MutterSession {
    std::string session;
    std::string stream;
    ScreenSize size;
};

class MutterSessionStart;

class MutterPointerWay final : public PointerWay {
public:
    // Takes over a session started on `bus`: Mutter serves a session only
    // to the connection that made it.
    MutterPointerWay(std::unique_ptr<SessionBus> bus, MutterSession session);
    ~MutterPointerWay() override;
    MutterPointerWay(const MutterPointerWay&) = delete;
    MutterPointerWay& operator=(const MutterPointerWay&) = delete;

    // The recorded monitor, the only one this way knows, in its own pixels
    // as they were when its stream started (a change of monitors renews
    // it).
    DeskLayout ReadDesk() override;
    // Sent without waiting: calls from one connection arrive in order. An
    // error that comes back later means the session no longer serves.
    bool MoveTo(const PointerTarget& target) override;
    bool Button(std::uint32_t code, bool press) override;

private:
    void Take(MutterSession session);
    void Notify(const PointerEvent& event, const char* method, std::function<int(sd_bus_message*)> append);
    // The session ended, or refused an event: events wait, and it is a loss
    // unless the monitors changed meanwhile.
    void Ended(const std::string& reason);
    // The stream's monitor may be gone or elsewhere: the session is renewed.
    void MonitorsChanged();
    void StartNext();
    void Fail(std::string reason);

    std::unique_ptr<SessionBus> bus_;
    MutterSession session_;
    // The session a renewal replaces, until the new one serves.
    std::string ended_;
    // Answers to calls in flight go nowhere once the sender is gone; the
    // ended session's sender lives on while the new one starts, so that
    // the events it refused are sent again.
    std::unique_ptr<BusSender> sender_;
    std::unique_ptr<BusSender> endedSender_;
    // Mutter closes the session when its screen cast ends, as it does when
    // PipeWire stops or restarts, and when the monitors change; the
    // session's Closed is heard while it is the way's.
    BusSlot closed_;
    BusSlot monitorsChanged_;
    std::unique_ptr<MutterSessionStart> starting_;
    bool startAgain_ = false;
    bool changeSeen_ = false;
    // A loss waits for a change of monitors that may still be on its way.
    std::string pendingLoss_;
    QTimer lossDelay_;
    QTimer startSoon_;
    RenewalTimes renewal_;
};

// Starts a session when Mutter's service is on the session bus, from the
// event loop, and tells `opened` the way, or nullptr with a one-line
// reason, fit to print, or with the reason empty when the service is not
// there. Needs the program's Qt application object.
std::unique_ptr<WayOpening> StartMutterPointerWay(WayOpened opened);
