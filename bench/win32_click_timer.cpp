// A plain Win32 window that logs every left-button press and release it
// receives with the time it read it, in the same form as the X click target:
//
//   press|release 1 SCREEN_X SCREEN_Y MICROSECONDS
//
// The time is QueryPerformanceCounter in microseconds. Under Wine that
// counter is the host's CLOCK_MONOTONIC_RAW, so the times compare with those
// of an X observer that reads the same clock. The first line is
// "ready LEFT TOP RIGHT BOTTOM" once the window is shown. The window never
// takes the focus, so typing into another window goes on while it is clicked.
//
//   win32_click_timer LEFT TOP WIDTH HEIGHT LOGFILE

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::FILE* Log = nullptr;
LARGE_INTEGER Frequency{};

long long NowMicroseconds()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const long long seconds = counter.QuadPart / Frequency.QuadPart;
    const long long rest = counter.QuadPart % Frequency.QuadPart;
    return seconds * 1000000 + rest * 1000000 / Frequency.QuadPart;
}

void Record(HWND window, const char* kind, LPARAM lParam)
{
    const long long now = NowMicroseconds();
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(window, &point);
    std::fprintf(Log, "%s 1 %ld %ld %lld\n", kind, static_cast<long>(point.x), static_cast<long>(point.y), now);
    std::fflush(Log);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN: Record(window, "press", lParam); return 0;
    case WM_LBUTTONUP: Record(window, "release", lParam); return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: win32_click_timer LEFT TOP WIDTH HEIGHT LOGFILE\n");
        return 2;
    }
    Log = std::fopen(argv[5], "w");
    if (Log == nullptr) {
        std::fprintf(stderr, "win32_click_timer: cannot write %s\n", argv[5]);
        return 2;
    }
    QueryPerformanceFrequency(&Frequency);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc; // no CS_DBLCLKS: every press comes as a press
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"ClickTimer";
    RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"ClickTimer", L"ClickTimer", WS_POPUP,
                                        std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                                        std::atoi(argv[4]), nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    RECT rect;
    GetWindowRect(window, &rect);
    std::fprintf(Log, "ready %ld %ld %ld %ld\n", static_cast<long>(rect.left), static_cast<long>(rect.top),
                 static_cast<long>(rect.right), static_cast<long>(rect.bottom));
    std::fflush(Log);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
