#pragma once
// Errors shown the Windows way: a message box with the error icon and one OK
// button, owned by the main window so that the window waits for it.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "ui/Errors.h"

class Win32ErrorDisplay : public ErrorDisplay {
public:
    // The window that owns the boxes from now on (nullptr: none yet).
    void SetOwner(HWND owner) { owner_ = owner; }
    void ShowError(const std::string& title, const std::string& text) override;

private:
    HWND owner_ = nullptr;
};
