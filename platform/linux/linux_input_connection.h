#pragma once
// The mouse module's services on Linux over a way in that the desktop can
// take away while the program runs (a remote-desktop session ended, a
// protocol withdrawn). The loss is passed up at once; until a way is opened
// again nothing is sent into the lost one, which would swallow every event
// without a word.

#include <functional>
#include <memory>
#include <string>

#include "input/InputConnection.h"
#include "input/InputServices.h"
#include "platform/linux/linux_pointer.h"

class LinuxInputConnection final : public InputServices, public InputConnection {
public:
    // Opens a way for this session, or returns nullptr with one printable
    // line in `reason`.
    using Opener = std::function<std::unique_ptr<LinuxPointerInput>(std::string& reason)>;
    using LostHandler = std::function<void(const std::string& reason)>;

    // `input` is the way opened at start; `open` opens another.
    LinuxInputConnection(std::unique_ptr<LinuxPointerInput> input, Opener open);

    // Told once per lost way, with the way's reason, from inside the way's
    // own call or event: the handler should pass it on rather than act in it.
    void OnLost(LostHandler handler) { onLost_ = std::move(handler); }

    // Holds the records' sends on this way and on every way opened later
    // (LinuxPointerInput::HoldSends), until SendHeld.
    void HoldSends();
    void SendHeld();

    bool Lost() const override { return lost_; }
    // Ends what is left of the lost way first (a desktop grants one session
    // at a time), then opens the first way that serves, as at start.
    bool Reopen(std::string& reason) override;

    void SendMouseInput(const MouseRecord& record) override;
    bool GetCursorPos(ScreenPoint& point) override;
    ScreenSize GetPrimaryScreenSize() override;
    std::vector<ScreenRect> GetMonitors() override;
    ScreenRect GetVirtualScreen() override;
    std::uint32_t GetTickCount() override;
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    void Sleep(std::uint32_t milliseconds) override;

private:
    void Watch();
    bool Serving() const { return input_ != nullptr && !lost_; }

    std::unique_ptr<LinuxPointerInput> input_;
    Opener open_;
    LostHandler onLost_;
    bool lost_ = false;
    bool hold_ = false;
};
