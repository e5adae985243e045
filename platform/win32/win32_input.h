#pragma once
// The input services of the real Windows system (user32, kernel32).

#include <vector>

#include "input/InputServices.h"

// Every monitor's rectangle, from the primary monitor's corner as Windows
// gives all screen positions; empty when they cannot be listed.
std::vector<ScreenRect> Win32Monitors();

class Win32InputServices : public InputServices {
public:
    void SendMouseInput(const MouseRecord& record) override;
    bool GetCursorPos(ScreenPoint& point) override;
    ScreenSize GetPrimaryScreenSize() override;
    std::vector<ScreenRect> GetMonitors() override;
    ScreenRect GetVirtualScreen() override;
    std::uint32_t GetTickCount() override;
    std::uintptr_t GetMessageExtraInfo() override;
    void Sleep(std::uint32_t milliseconds) override;
};
