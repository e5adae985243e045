#pragma once
// The pointer of a portal session through the compositor's emulated-input
// server (libei), which the portal hands out with ConnectToEIS after the
// user's consent: each move and button goes straight to the compositor over
// one socket, instead of one D-Bus call to the portal per event, each
// awaited. Built only where libei is found (no_eis_pointer.cpp elsewhere).

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/remote_desktop/portal_input.h"

struct ei;
struct ei_device;
struct ei_seat;

class EisPointer final : public PortalPointer {
public:
    using LostHandler = std::function<void(const std::string& reason)>;

    // Takes over `fd`, the portal's socket to the server, and connects
    // without waiting: the server's answers are read from the event loop,
    // and the pointer serves once the server has given a device that moves
    // it absolutely and one that presses buttons, and lets them send (told
    // to the ready handler), or is lost when none is given within
    // SessionRenewalMilliseconds. Returns nullptr with a one-line reason,
    // fit to print, when the connection cannot even be set up.
    static std::unique_ptr<EisPointer> Connect(int fd, std::string& reason);
    ~EisPointer();
    EisPointer(const EisPointer&) = delete;
    EisPointer& operator=(const EisPointer&) = delete;

    // The monitors are the absolute device's regions, in the compositor's
    // logical pixels, as are the points moved to; X and Y count from the one
    // a Wayland client counts from (PrimaryOutputIndex).
    std::optional<DeskLayout> Desk() const override
    {
        return desk_.monitors.empty() ? std::nullopt : std::optional<DeskLayout>(desk_);
    }
    // Reads what is there to read, without waiting, and whether both
    // devices can send now.
    bool Serves() override;
    void Replacing() override;
    bool MoveTo(const PointerTarget& target) override;
    bool Button(std::uint32_t code, bool press) override;
    // Reads what the server has said (the devices, a paused device, a
    // device replaced with new regions, the end).
    void Dispatch();
    // The server removed the pointer device that had served, while the
    // connection and the seat stay, and gave no successor yet.
    bool Withdrawn() const { return served_ && !ended_ && absolute_ == nullptr; }
    // Told once when the server ends the connection or the seat, gives no
    // pointer in time, or leaves the pointer paused or without a device
    // past a short wait.
    void OnLost(LostHandler handler) { lost_ = std::move(handler); }
    // Told when the pointer starts to serve, and again after each pause.
    void OnReady(std::function<void()> handler) { ready_ = std::move(handler); }
    // Told when a pointer that served stops (a device paused or removed).
    void OnPaused(std::function<void()> handler) { paused_ = std::move(handler); }
    // Told when the server has withdrawn the pointer (see Withdrawn), as
    // soon as that is read.
    void OnWithdrawn(std::function<void()> handler) { withdrawn_ = std::move(handler); }

private:
    explicit EisPointer(ei* context);
    // Handles the queued events; false once the connection has ended.
    bool HandleEvents();
    bool Ready() const;
    // Tells the handlers whether the pointer now serves, where that changed,
    // and bounds a wait for it.
    void Follow();
    // The monitors from the absolute device's regions.
    void ReadRegions(ei_device* device);
    // Drops a device the server removed (or all, at the end).
    void Release(ei_device* device);
    void Lose(const std::string& reason);
    // Sends the events since the last frame as one.
    void Frame(ei_device* device);

    ei* ei_;
    // The first seat, whose capabilities are bound; its end is the end.
    ei_seat* seat_ = nullptr;
    ei_device* absolute_ = nullptr;
    ei_device* buttons_ = nullptr;
    bool absoluteResumed_ = false;
    bool buttonsResumed_ = false;
    std::uint32_t sequence_ = 0;
    bool ended_ = false;
    // Whether the pointer served, ever and as last told.
    bool served_ = false;
    bool serving_ = false;
    // The session is being replaced (Replacing).
    bool replacing_ = false;
    // The wait for the devices to serve, at the start or after a pause.
    QTimer wait_;
    DeskLayout desk_;
    // Each monitor of desk_ with the scale the server reads points in it at.
    struct Region {
        MonitorRect logical;
        double scale = 1;
    };
    std::vector<Region> regions_;
    LostHandler lost_;
    std::function<void()> withdrawn_;
    std::function<void()> ready_;
    std::function<void()> paused_;
    std::unique_ptr<QSocketNotifier> readable_;
};
