#pragma once
// The C++ object behind a window of the program: handed over as the
// creation parameter, kept in the window's user data, and let go on
// WM_NCDESTROY together with its copy of the handle, so that nothing uses a
// destroyed window's handle, which the system may give to another window.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The owner of `window` for this message; nullptr before WM_NCCREATE. On
// WM_NCDESTROY the owner is still returned, for the last time.
template <typename Owner>
Owner* WindowOwner(HWND window, UINT message, LPARAM lParam, HWND Owner::*handle)
{
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        owner->*handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner != nullptr && message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        owner->*handle = nullptr;
    }
    return owner;
}
