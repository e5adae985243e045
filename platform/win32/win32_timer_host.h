#pragma once
// TTimer's system timers on Windows: SetTimer/KillTimer on a message-only
// window of their own. Ticks arrive as WM_TIMER through whatever message
// loop runs on the thread (the program's, or a message box's), and each one
// runs its timer's handler through the central error display.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ui/Errors.h"
#include "ui/Timer.h"

class Win32TimerHost : public TimerHost {
public:
    Win32TimerHost(ErrorDisplay& display, std::string title);
    ~Win32TimerHost() override;
    Win32TimerHost(const Win32TimerHost&) = delete;
    Win32TimerHost& operator=(const Win32TimerHost&) = delete;

    // Gives `timer` the timer ID `id` (not 0). A timer that was never named
    // gets a free ID when it first starts.
    void Name(TTimer& timer, UINT_PTR id);

    bool StartSystemTimer(TTimer& timer, std::uint32_t periodMs) override;
    void StopSystemTimer(TTimer& timer) override;
    // Stops every system timer at once: no tick follows, for any timer.
    void StopAll();

    // Timers that hold an ID: named, or started at least once.
    std::size_t TimersWithId() const { return slots_.size(); }

private:
    struct Slot {
        TTimer* timer;
        UINT_PTR id;
        bool running;
    };
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    Slot& SlotOf(TTimer& timer);
    Slot* FindSlot(const TTimer& timer);
    void OnTimer(UINT_PTR id);

    ErrorDisplay& display_;
    std::string title_;
    HWND window_ = nullptr;
    std::vector<Slot> slots_;
};
