#pragma once
// The system services that mouse injection stands on. Shaped after the
// Windows calls the module was first written against (SendInput,
// GetCursorPos, GetSystemMetrics, GetTickCount, GetMessageExtraInfo, Sleep),
// so each platform maps them one to one and tests can record every call.

#include <cstdint>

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
constexpr std::uint32_t MOUSE_ABSOLUTE = 0x8000;

// Absolute coordinates run from 0 to 65535 across the primary screen.
constexpr std::int64_t ABSOLUTE_SPAN = 65536;

// A point in pixels of the primary screen, origin at its top-left corner.
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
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
    // Puts one mouse event into the input stream. A refusal is not reported:
    // nothing the caller could do would bring the event back.
    virtual void SendMouseInput(const MouseRecord& record) = 0;
    // The cursor in pixels of the primary screen; false when it cannot be read.
    virtual bool GetCursorPos(ScreenPoint& point) = 0;
    // The primary screen's size in pixels, as it is now.
    virtual ScreenSize GetPrimaryScreenSize() = 0;
    // Milliseconds since an arbitrary start, wrapping at 32 bits.
    virtual std::uint32_t GetTickCount() = 0;
    // The extra-information value of the calling thread's last message.
    virtual std::uintptr_t GetMessageExtraInfo() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};
