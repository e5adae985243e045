#pragma once
// Dots per inch of a window's monitor, and sizes designed at 96 dpi scaled
// to it. The program declares itself per-monitor aware, so the system does
// not stretch its windows: it lays them out itself, in real pixels.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

constexpr UINT DesignDpi = 96;

// The dpi the window is shown at; on systems without per-monitor dpi, the
// screen's.
UINT WindowDpi(HWND window);

inline int ScaleToDpi(int designPixels, UINT dpi)
{
    return MulDiv(designPixels, static_cast<int>(dpi), static_cast<int>(DesignDpi));
}
