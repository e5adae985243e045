#pragma once
// The main window as native Win32 controls, built from the design table
// (ui/FormDesign.h). User edits go one way, into TForm1's components; the
// button's click runs TForm1's handler through the central error display.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/Errors.h"
#include "ui/FormDesign.h"
#include "ui/Unit1.h"

class Win32FormWindow {
public:
    Win32FormWindow(TForm1& form, ErrorDisplay& display, std::string title);
    ~Win32FormWindow();
    Win32FormWindow(const Win32FormWindow&) = delete;
    Win32FormWindow& operator=(const Win32FormWindow&) = delete;

    // Creates the window, owned by `owner` (which carries the taskbar entry),
    // and shows it. False when the system refuses the window.
    bool Create(HWND owner, HICON icon, HICON smallIcon);
    HWND Handle() const { return window_; }

    // Called once while the window is destroyed, before the quit message is
    // posted: the place to stop everything that could still act.
    void OnDestroyed(std::function<void()> callback) { onDestroyed_ = std::move(callback); }

    // Keyboard navigation between the controls (Tab, Shift+Tab; Space or
    // Enter on the button, Space on the check box). True when `message` was
    // used up.
    bool TranslateNavigation(MSG& message);

private:
    struct Control {
        const ControlDesign* design;
        int id;
        HWND window;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void ApplyDpi(UINT dpi);
    void ResizeToDpi(UINT dpi);
    void KeepTitleBarOnTheDesk();
    void OnCommand(int id, int code);
    void PushEditText(const Control& control);
    void PushCheckState(const Control& control);
    void ClickButton(const Control& control);
    void PressFocusedButton();
    void OnActivate(bool active);
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    bool OnSysCommand(WPARAM command);
    void BeginDrag();
    void EndDrag();
    HWND FirstTabStop() const;

    TForm1& form_;
    ErrorDisplay& display_;
    std::string title_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<Control> controls_;
    HWND lastFocus_ = nullptr;
    bool dragging_ = false;
    std::function<void()> onDestroyed_;
};
