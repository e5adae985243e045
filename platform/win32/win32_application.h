#pragma once
// The application: a window of its own that carries the taskbar entry under
// the application's title and owns the main window, the program's icon, and
// the message loop.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

class Win32FormWindow;

// The program file's path, as the system reports it, in UTF-8.
std::string ProgramPath();

class Win32Application {
public:
    explicit Win32Application(const std::string& title);
    ~Win32Application();
    Win32Application(const Win32Application&) = delete;
    Win32Application& operator=(const Win32Application&) = delete;

    HWND Handle() const { return window_; }
    HICON Icon() const { return icon_; }
    HICON SmallIcon() const { return smallIcon_; }

    // Runs the message loop until the main window is closed; returns the
    // quit code.
    int Run(Win32FormWindow& mainWindow);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HWND window_ = nullptr;
    HWND mainWindow_ = nullptr;
};
