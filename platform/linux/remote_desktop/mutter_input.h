#pragma once
// Mouse injection on GNOME through Mutter's own remote-desktop service on the
// session bus (org.gnome.Mutter.RemoteDesktop), which asks the user nothing.
// A remote-desktop session is paired with a screen-cast session recording the
// primary monitor: absolute moves are given in that stream's pixels, and the
// stream tells the monitor's size. Mutter ends both sessions when this
// program leaves the bus, and when the monitors change: the way then opens
// new ones on the primary monitor as it is now.

#include <QTimer>

#include <memory>
#include <string>

#include "platform/linux/linux_pointer.h"
#include "platform/linux/remote_desktop/private_bus.h"

// A started remote-desktop session and the stream of the monitor it moves on.
struct MutterSession {
    std::string session;
    std::string stream;
    ScreenSize size;
};

class MutterPointerWay final : public PointerWay {
public:
    // Takes over a session started on `bus`: Mutter serves a session only
    // to the connection that made it.
    MutterPointerWay(std::unique_ptr<PrivateBus> bus, MutterSession session);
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
    void Notify(const char* method, const std::vector<DBusArg>& args);
    void Arrived(DBusMessage* message);
    // The session ended, or refused an event: lost, unless the monitors
    // changed.
    void Ended(const std::string& reason);
    // The stream's monitor may be gone or elsewhere: the session is replaced.
    void MonitorsChanged();

    // The program's own connection, used on the window's thread only: the
    // events go out without a hand-off to another thread (private_bus.h).
    std::unique_ptr<PrivateBus> bus_;
    MutterSession session_;
    bool reopen_ = false;
    bool reopening_ = false;
    // Answers to calls in flight go nowhere once their session is replaced
    // or the way is gone.
    std::unique_ptr<DBusSender> sender_;
    // Mutter closes the session when its screen cast ends, as it does when
    // PipeWire stops or restarts, and when the monitors change; the
    // session's Closed is heard while it is the way's.
    std::string closedRule_;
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
