#include "platform/linux/remote_desktop/remote_desktop_pointer.h"

#include "input/SIMouseKeyboard.h"
#include "platform/linux/linux_clock.h"

namespace {

struct ButtonFlag {
    std::uint32_t flag;
    std::int32_t button;
    bool press;
};

// In the order Windows acts on the flags of one record.
constexpr ButtonFlag ButtonFlags[] = {
    {MOUSE_LEFTDOWN, LinuxButtonLeft, true},     {MOUSE_LEFTUP, LinuxButtonLeft, false},
    {MOUSE_RIGHTDOWN, LinuxButtonRight, true},   {MOUSE_RIGHTUP, LinuxButtonRight, false},
    {MOUSE_MIDDLEDOWN, LinuxButtonMiddle, true}, {MOUSE_MIDDLEUP, LinuxButtonMiddle, false},
};

} // namespace

void RemotePointerInputServices::SendMouseInput(const MouseRecord& record)
{
    // Windows moves first and then acts on the buttons where the pointer
    // now stands.
    if ((record.dwFlags & MOUSE_MOVE) != 0) {
        if ((record.dwFlags & MOUSE_ABSOLUTE) != 0) {
            if (size_.width <= 0 || size_.height <= 0)
                size_ = StreamSize();
            NotifyMotionAbsolute(PixelFromAbsolute(record.dx, size_.width), PixelFromAbsolute(record.dy, size_.height));
        } else {
            NotifyMotionRelative(record.dx, record.dy);
        }
    }
    for (const ButtonFlag& b : ButtonFlags)
        if ((record.dwFlags & b.flag) != 0)
            NotifyButton(b.button, b.press);
}

ScreenSize RemotePointerInputServices::GetPrimaryScreenSize()
{
    size_ = StreamSize();
    return size_;
}

ScreenRect RemotePointerInputServices::GetVirtualScreen()
{
    if (size_.width <= 0 || size_.height <= 0)
        size_ = StreamSize();
    return {0, 0, size_.width, size_.height};
}

std::uint32_t RemotePointerInputServices::GetTickCount()
{
    return MonotonicTickCount();
}

void RemotePointerInputServices::Sleep(std::uint32_t milliseconds)
{
    SleepMilliseconds(milliseconds);
}
