#include "platform/win32/win32_timer_host.h"

#include <algorithm>
#include <utility>

namespace {

const wchar_t TimerWindowClass[] = L"ClickerTimerWindow";
// IDs handed to timers that were not named; named ones stay below.
constexpr UINT_PTR FirstFreeTimerId = 0x1000;

void RegisterTimerWindowClass(HINSTANCE instance, WNDPROC windowProc)
{
    WNDCLASSEXW windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = TimerWindowClass;
    RegisterClassExW(&windowClass); // fails harmlessly when already there
}

} // namespace

Win32TimerHost::Win32TimerHost(ErrorDisplay& display, std::string title)
    : display_(display), title_(std::move(title))
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterTimerWindowClass(instance, &Win32TimerHost::WindowProc);
    // Message-only: never shown, but its WM_TIMER goes through every loop.
    window_ = CreateWindowExW(0, TimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window_ != nullptr)
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32TimerHost::~Win32TimerHost()
{
    StopAll();
    if (window_ != nullptr)
        DestroyWindow(window_);
}

void Win32TimerHost::Name(TTimer& timer, UINT_PTR id)
{
    SlotOf(timer).id = id;
}

Win32TimerHost::Slot* Win32TimerHost::FindSlot(const TTimer& timer)
{
    for (auto& slot : slots_)
        if (slot.timer == &timer)
            return &slot;
    return nullptr;
}

Win32TimerHost::Slot& Win32TimerHost::SlotOf(TTimer& timer)
{
    if (Slot* slot = FindSlot(timer))
        return *slot;
    UINT_PTR id = FirstFreeTimerId;
    for (const auto& slot : slots_)
        id = std::max(id, slot.id + 1);
    slots_.push_back({&timer, id, false});
    return slots_.back();
}

bool Win32TimerHost::StartSystemTimer(TTimer& timer, std::uint32_t periodMs)
{
    Slot& slot = SlotOf(timer);
    if (window_ == nullptr || SetTimer(window_, slot.id, periodMs, nullptr) == 0)
        return false;
    slot.running = true;
    return true;
}

void Win32TimerHost::StopSystemTimer(TTimer& timer)
{
    Slot* slot = FindSlot(timer);
    if (slot == nullptr)
        return; // never started: nothing to stop, and no ID to hand out
    if (slot->running)
        KillTimer(window_, slot->id);
    slot->running = false;
}

void Win32TimerHost::StopAll()
{
    for (auto& slot : slots_) {
        if (slot.running)
            KillTimer(window_, slot.id);
        slot.running = false;
    }
}

void Win32TimerHost::OnTimer(UINT_PTR id)
{
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [id](const Slot& s) { return s.id == id; });
    if (slot == slots_.end() || !slot->running)
        return;
    TTimer& timer = *slot->timer;
    DispatchEvent(display_, title_, [&timer] { timer.Tick(); });
}

LRESULT CALLBACK Win32TimerHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        auto* host = reinterpret_cast<Win32TimerHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (host != nullptr)
            host->OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
