#pragma once
// The one meaning of the mouse module's records on Linux, whatever the way
// in (XTest, a Wayland compositor's protocol, a remote-desktop session over
// D-Bus). The records are the Windows input stream's, and each is carried
// out as Windows does: the move first, then the buttons in Windows' order
// where the pointer now stands. An absolute value lands on the pixel Windows
// picks (PixelFromAbsolute) on the primary monitor, or with the virtual-desk
// flag on the bounding rectangle of all monitors, and every position is
// given from the primary monitor's corner. A way in only moves the pointer
// to a pixel, presses and releases a button, and reads the monitors.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/InputServices.h"
#include "platform/linux/linux_desk_layout.h"

// Where a move goes, in the desktop's own coordinates.
struct PointerTarget {
    int x = 0;
    int y = 0;
    // The rectangle the record's absolute values span, in which (x, y) lies:
    // the primary monitor, or with `wholeDesk` the bounding rectangle of all
    // monitors.
    MonitorRect area;
    bool wholeDesk = false;
    friend bool operator==(const PointerTarget&, const PointerTarget&) = default;
};

// What a way in does for the core. Buttons are Linux input codes
// (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE of <linux/input-event-codes.h>).
class PointerWay {
public:
    // Told once, with one line fit to print, when the way stops serving
    // while the desktop lives on (a session closed, a protocol withdrawn).
    using LostHandler = std::function<void(const std::string& reason)>;

    virtual ~PointerWay() = default;

    // The monitors as the desktop reports them now.
    virtual DeskLayout ReadDesk() = 0;
    // False when the desktop refused: the rest of the record is then lost.
    virtual bool MoveTo(const PointerTarget& target) = 0;
    virtual bool Button(std::uint32_t code, bool press) = 0;
    // Where the pointer is; false when the way cannot tell (no Wayland
    // client nor remote-desktop session may read it).
    virtual bool PointerAt(int& x, int& y)
    {
        (void)x;
        (void)y;
        return false;
    }
    // A way that queues its requests reads what the desktop told it at the
    // start of each record, and sends what is queued when told to: at the
    // end of each record, or once for several (see HoldSends).
    virtual void BeginRecord() {}
    virtual void SendQueued() {}

    void OnLost(LostHandler handler) { lost_ = std::move(handler); }

protected:
    void Lost(const std::string& reason)
    {
        if (lost_)
            lost_(reason);
    }

    // A way that starts a new session waits for it in an event loop, where a
    // running click's timer fires: the buttons it presses and releases then
    // are kept, in order, and sent once the new session is up, so that a
    // change of monitors costs a click run no click (they come late).
    void HoldButton(std::uint32_t code, bool press) { heldButtons_.push_back({code, press}); }
    void SendHeldButtons()
    {
        const std::vector<HeldButton> held = std::exchange(heldButtons_, {});
        for (const HeldButton& b : held)
            Button(b.code, b.press);
    }
    void DropHeldButtons() { heldButtons_.clear(); }

private:
    struct HeldButton {
        std::uint32_t code;
        bool press;
    };

    LostHandler lost_;
    std::vector<HeldButton> heldButtons_;
};

class LinuxPointerInput final : public InputServices {
public:
    explicit LinuxPointerInput(std::unique_ptr<PointerWay> way);
    ~LinuxPointerInput() override;
    LinuxPointerInput(const LinuxPointerInput&) = delete;
    LinuxPointerInput& operator=(const LinuxPointerInput&) = delete;

    // While held, the buttons a record queues wait for SendHeld, or for the
    // next pause, move or pointer read, instead of going out at the end of
    // their record: a click is two records (press, release), and an event
    // loop sends once a turn what its handlers queued. A record with a move
    // goes out at its end all the same.
    void HoldSends(bool hold);
    void SendHeld();

    // A move that is not absolute moves nothing (the module sends absolute
    // moves only, and Windows counts relative ones in its own scaled units,
    // which no way here can reproduce); the record's buttons still act, so
    // that a release is never lost.
    void SendMouseInput(const MouseRecord& record) override;
    bool GetCursorPos(ScreenPoint& point) override;
    // A move asks for the screen's size first: the monitors are read here
    // once per move (a change of layout is seen by the next move), and its
    // steps are answered from that reading.
    ScreenSize GetPrimaryScreenSize() override;
    std::vector<ScreenRect> GetMonitors() override;
    ScreenRect GetVirtualScreen() override;
    std::uint32_t GetTickCount() override;
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    void Sleep(std::uint32_t milliseconds) override;

    PointerWay& Way() { return *way_; }

private:
    const DeskLayout& DeskOfThisMove();

    std::unique_ptr<PointerWay> way_;
    std::optional<DeskLayout> desk_;
    bool hold_ = false;
    bool unsent_ = false;
};
