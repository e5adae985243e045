#include "platform/win32/win32_error_display.h"

#include "platform/win32/win32_text.h"

void Win32ErrorDisplay::ShowError(const std::string& title, const std::string& text)
{
    // The box runs a message loop of its own that keeps dispatching the
    // thread's timer messages, so a run goes on clicking while it is open.
    MessageBoxW(owner_, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_ICONERROR | MB_OK);
}
