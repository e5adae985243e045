#include "platform/win32/win32_application.h"

#include <vector>

#include "platform/win32/win32_form_window.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_owner.h"

namespace {

const wchar_t ApplicationWindowClass[] = L"ClickerApplication";
// The icon resource in the program's resource script.
const wchar_t MainIconName[] = L"MAINICON";
// Posted to itself: activation is handed on after the system has finished
// activating the application window.
constexpr UINT ActivateMainWindow = WM_APP + 1;

HICON LoadMainIcon(int size)
{
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MainIconName, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

} // namespace

std::string ProgramPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size())
            return Utf8FromWide(std::wstring(path.data(), length));
        path.resize(path.size() * 2); // cut short: try a longer buffer
    }
}

Win32Application::Win32Application(const std::string& title)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    icon_ = LoadMainIcon(GetSystemMetrics(SM_CXICON));
    smallIcon_ = LoadMainIcon(GetSystemMetrics(SM_CXSMICON));

    WNDCLASSEXW windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32Application::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon_;
    windowClass.hIconSm = smallIcon_;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ApplicationWindowClass;
    RegisterClassExW(&windowClass);

    // Visible but of no size: it shows nothing except its taskbar entry,
    // which the owned main window does not get.
    window_ = CreateWindowExW(0, ApplicationWindowClass, WideFromUtf8(title).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                              nullptr, instance, this);
    if (window_ != nullptr)
        ShowWindow(window_, SW_SHOWNOACTIVATE);
}

Win32Application::~Win32Application()
{
    if (window_ != nullptr)
        DestroyWindow(window_);
    // Icons from LoadImage without LR_SHARED are the program's to free.
    if (icon_ != nullptr)
        DestroyIcon(icon_);
    if (smallIcon_ != nullptr)
        DestroyIcon(smallIcon_);
}

int Win32Application::Run(Win32FormWindow& mainWindow)
{
    mainWindow_ = mainWindow.Handle();
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 1;
        if (mainWindow.TranslateNavigation(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    mainWindow_ = nullptr;
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK Win32Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Destroyed from outside, the window is forgotten: the destructor must
    // not destroy its handle again.
    auto* self = WindowOwner(window, message, lParam, &Win32Application::window_);
    if (self == nullptr || message == WM_NCDESTROY)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT Win32Application::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: // "Close window" on the taskbar entry closes the program
        if (mainWindow_ != nullptr)
            PostMessageW(mainWindow_, WM_CLOSE, 0, 0);
        return 0;
    case WM_ACTIVATE: // the taskbar entry was clicked: the main window takes over
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0 && mainWindow_ != nullptr)
            PostMessageW(window_, ActivateMainWindow, 0, 0);
        return 0;
    case ActivateMainWindow:
        if (mainWindow_ != nullptr && IsWindowVisible(mainWindow_))
            SetActiveWindow(GetLastActivePopup(mainWindow_));
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}
