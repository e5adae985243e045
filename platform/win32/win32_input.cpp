#include "platform/win32/win32_input.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#if !defined(_WIN64)
// SendInput is told the record's size; the 32-bit layout must be the one the
// system expects, or every injection is refused.
static_assert(sizeof(INPUT) == 28, "one INPUT record is 28 bytes in 32-bit Windows");
#endif

void Win32InputServices::SendMouseInput(const MouseRecord& record)
{
    INPUT input;
    ZeroMemory(&input, sizeof input);
    input.type = INPUT_MOUSE;
    input.mi.dx = record.dx;
    input.mi.dy = record.dy;
    input.mi.mouseData = record.mouseData;
    input.mi.dwFlags = record.dwFlags;
    input.mi.time = record.time;
    input.mi.dwExtraInfo = static_cast<ULONG_PTR>(record.dwExtraInfo);
    // A refused injection is lost: the count sent is not looked at.
    ::SendInput(1, &input, sizeof(INPUT));
}

bool Win32InputServices::GetCursorPos(ScreenPoint& point)
{
    POINT cursor;
    if (!::GetCursorPos(&cursor))
        return false;
    point = {static_cast<std::int32_t>(cursor.x), static_cast<std::int32_t>(cursor.y)};
    return true;
}

ScreenSize Win32InputServices::GetPrimaryScreenSize()
{
    return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data)
{
    auto& monitors = *reinterpret_cast<std::vector<ScreenRect>*>(data);
    monitors.push_back({static_cast<std::int32_t>(rect->left), static_cast<std::int32_t>(rect->top),
                        static_cast<std::int32_t>(rect->right - rect->left),
                        static_cast<std::int32_t>(rect->bottom - rect->top)});
    return TRUE;
}

} // namespace

std::vector<ScreenRect> Win32Monitors()
{
    std::vector<ScreenRect> monitors;
    if (!::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors)))
        monitors.clear();
    return monitors;
}

std::vector<ScreenRect> Win32InputServices::GetMonitors()
{
    return Win32Monitors();
}

ScreenRect Win32InputServices::GetVirtualScreen()
{
    return {::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
            ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::uint32_t Win32InputServices::GetTickCount()
{
    return ::GetTickCount();
}

std::uintptr_t Win32InputServices::GetMessageExtraInfo()
{
    return static_cast<std::uintptr_t>(::GetMessageExtraInfo());
}

void Win32InputServices::Sleep(std::uint32_t milliseconds)
{
    ::Sleep(milliseconds);
}
