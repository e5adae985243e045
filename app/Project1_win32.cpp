// Project1 on Windows: binds the mouse module to the system, builds the
// main window and runs the message loop until the window is closed.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>

#include "input/SIMouseKeyboard.h"
#include "platform/win32/win32_application.h"
#include "platform/win32/win32_error_display.h"
#include "platform/win32/win32_form_window.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_timer_host.h"
#include "ui/Errors.h"
#include "ui/Unit1.h"

namespace {

constexpr UINT_PTR ClickTimerId = 1; // Timer1
constexpr UINT_PTR StopTimerId = 2;  // Timer2

void LoadThemedControls()
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The module is bound before any window exists.
    Win32InputServices input;
    InitializeSIMouseKeyboard(input);
    LoadThemedControls();

    const std::string title = ApplicationTitle(ProgramPath());
    Win32ErrorDisplay errors;
    Win32TimerHost timers(errors, title);
    TForm1 form(timers);
    timers.Name(form.Timer1, ClickTimerId);
    timers.Name(form.Timer2, StopTimerId);

    Win32Application application(title);
    Win32FormWindow window(form, errors, title);
    // Closing the window ends a run at once: no tick may follow it.
    window.OnDestroyed([&timers] { timers.StopAll(); });
    if (!window.Create(application.Handle(), application.Icon(), application.SmallIcon()))
        return 1;
    errors.SetOwner(window.Handle());
    return application.Run(window);
}
