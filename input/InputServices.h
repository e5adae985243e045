#pragma once
// The system services that mouse injection stands on. Shaped after the
// Windows calls the module was first written against (SendInput,
// GetCursorPos, GetSystemMetrics, EnumDisplayMonitors, GetTickCount,
// GetMessageExtraInfo, Sleep),
// so each platform maps them one to one and tests can record every call.

#include <cstdint>
#include <vector>

// Button codes are the virtual-key codes of the mouse buttons.
constexpr std::uint16_t VK_LBUTTON_CODE = 1;
constexpr std::uint16_t VK_RBUTTON_CODE = 2;
constexpr std::uint16_t VK_MBUTTON_CODE = 4;

// Mouse event flags, with the values the Windows input stream uses.
constexpr std::uint32_t MOUSE_MOVE = 0x0001;
constexpr std::uint32_t MOUSE_LEFTDOWN = 0x0002;
constexpr std::uint32_t MOUSE_LEFTUP = 0x0004;
constexpr std::uint32_t MOUSE_RIGHTDOWN = 0x0008;
constexpr std::uint32_t MOUSE_RIGHTUP = 0x0010;
constexpr std::uint32_t MOUSE_MIDDLEDOWN = 0x0020;
constexpr std::uint32_t MOUSE_MIDDLEUP = 0x0040;
// With MOUSE_ABSOLUTE: the coordinates span the virtual screen (every
// monitor) instead of the primary screen.
constexpr std::uint32_t MOUSE_VIRTUALDESK = 0x4000;
constexpr std::uint32_t MOUSE_ABSOLUTE = 0x8000;

// Absolute coordinates run from 0 to 65535 across the primary screen, or
// with MOUSE_VIRTUALDESK across the virtual screen.
constexpr std::int64_t ABSOLUTE_SPAN = 65536;

// A point in pixels, origin at the primary monitor's top-left corner; points
// on monitors left of or above it are negative.
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A rectangle in the same pixels as ScreenPoint: its top-left corner and size.
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// One mouse event as it goes into the input stream: the fields of the
// Windows MOUSEINPUT record.
struct MouseRecord {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint32_t mouseData = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t time = 0;
    std::uintptr_t dwExtraInfo = 0;
    friend bool operator==(const MouseRecord&, const MouseRecord&) = default;
};

class InputServices {
public:
    virtual ~InputServices() = default;
    // Puts one mouse event into the input stream. An absolute move lands on
    // origin + floor(absolute * extent / 65536) on each axis, over the primary
    // screen, or with MOUSE_VIRTUALDESK over the virtual screen. A refusal is
    // not reported: nothing the caller could do would bring the event back.
    virtual void SendMouseInput(const MouseRecord& record) = 0;
    // The cursor, origin at the primary monitor's corner; false when it
    // cannot be read.
    virtual bool GetCursorPos(ScreenPoint& point) = 0;
    // The primary screen's size in pixels, as it is now. A move asks for it
    // first, so services may read the whole monitor layout here once per move
    // and answer the two calls below from that reading.
    virtual ScreenSize GetPrimaryScreenSize() = 0;
    // Every monitor of the desktop, the primary one at (0, 0) among them.
    // Empty when unknown: the primary screen is then the only monitor.
    virtual std::vector<ScreenRect> GetMonitors() = 0;
    // The virtual screen, the rectangle that MOUSE_VIRTUALDESK coordinates
    // span: the bounding rectangle of all monitors.
    virtual ScreenRect GetVirtualScreen() = 0;
    // Milliseconds since an arbitrary start, wrapping at 32 bits.
    virtual std::uint32_t GetTickCount() = 0;
    // The extra-information value of the calling thread's last message.
    virtual std::uintptr_t GetMessageExtraInfo() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};
