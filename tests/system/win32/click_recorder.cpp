// A plain Win32 window that writes every mouse button press and release it
// receives to a log file, one line each, in screen pixels:
//   left down 500 450
// With --times, lines take the form of the X click target's log instead, with
// the time of each event in microseconds (QueryPerformanceCounter, which
// Wine reads from the host's CLOCK_MONOTONIC_RAW), for the benchmark:
//   press 1 500 450 123456789
// It never takes the focus, so typing into another window goes on while
// clicks land here. The first line, "ready L T R B", gives its screen
// rectangle once it is shown.
//   click_recorder.exe [--times] LEFT TOP WIDTH HEIGHT LOGFILE

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::FILE* Log = nullptr;
bool WithTimes = false;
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

// The X click target's button numbers: 1 left, 2 middle, 3 right.
int XButton(const char* button)
{
    return button[0] == 'l' ? 1 : button[0] == 'm' ? 2 : 3;
}

void Record(HWND window, const char* button, const char* action, LPARAM lParam)
{
    const long long now = WithTimes ? NowMicroseconds() : 0;
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(window, &point);
    const long x = static_cast<long>(point.x);
    const long y = static_cast<long>(point.y);
    if (WithTimes)
        std::fprintf(Log, "%s %d %ld %ld %lld\n", action[0] == 'u' ? "release" : "press", XButton(button), x, y, now);
    else
        std::fprintf(Log, "%s %s %ld %ld\n", button, action, x, y);
    std::fflush(Log);
}

void Paint(HWND window)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    const HBRUSH brush = CreateSolidBrush(RGB(255, 240, 200));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, L"click recorder", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN: Record(window, "left", "down", lParam); return 0;
    case WM_LBUTTONUP: Record(window, "left", "up", lParam); return 0;
    case WM_LBUTTONDBLCLK: Record(window, "left", "double", lParam); return 0;
    case WM_RBUTTONDOWN: Record(window, "right", "down", lParam); return 0;
    case WM_RBUTTONUP: Record(window, "right", "up", lParam); return 0;
    case WM_MBUTTONDOWN: Record(window, "middle", "down", lParam); return 0;
    case WM_MBUTTONUP: Record(window, "middle", "up", lParam); return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE; // the keyboard stays where it is
    case WM_PAINT: Paint(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--times") == 0) {
        WithTimes = true;
        QueryPerformanceFrequency(&Frequency);
        --argc;
        ++argv;
    }
    if (argc != 6) {
        std::fprintf(stderr, "usage: click_recorder [--times] LEFT TOP WIDTH HEIGHT LOGFILE\n");
        return 2;
    }
    Log = std::fopen(argv[5], "wb"); // lines end in "\n" alone
    if (Log == nullptr) {
        std::fprintf(stderr, "click_recorder: cannot write %s\n", argv[5]);
        return 2;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc; // no CS_DBLCLKS: every press comes as a press
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"ClickRecorder";
    RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"ClickRecorder", L"ClickRecorder",
                                        WS_POPUP, std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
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
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
