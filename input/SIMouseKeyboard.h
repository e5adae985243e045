#pragma once
// Synthetic mouse input: button presses and releases where the cursor
// stands, and stepped absolute cursor moves, all put into the system's input
// stream so that they reach whatever window is under the cursor.

#include <cstdint>

#include "input/InputServices.h"

// Binds the module to the system's input services. Runs once at program
// start, before any window exists; the services must outlive every call.
void InitializeSIMouseKeyboard(InputServices& services);
// Unbinds the module: until it is bound again, its calls inject nothing.
void FinalizeSIMouseKeyboard();

// Presses / releases the button with this virtual-key code (1 left, 2 right,
// 4 middle) where the cursor stands. Any other code injects nothing.
void MouseButtonDown(std::uint16_t Button);
void MouseButtonUp(std::uint16_t Button);

// Carries the cursor to (X, Y), in pixels from the primary monitor's top-left
// corner, in steps of at most MaxStep pixels per axis (0 or less: one step),
// pausing StepDelay ms after each step. Blocks for the whole move. A target on
// any monitor is reached exactly; one on no monitor goes to the nearest pixel
// of the nearest monitor.
void MoveCursorTo(std::int32_t X, std::int32_t Y, std::int32_t MaxStep, std::uint32_t StepDelay);

// The smallest absolute coordinate that the system maps back onto `pixel`
// on an axis `extent` pixels long (pixel = floor(absolute * extent / 65536)).
// Never 0: some systems ignore an absolute 0, and 1 still maps to pixel 0.
std::int32_t AbsoluteFromPixel(std::int32_t pixel, std::int32_t extent);

// The pixel that the system puts the cursor on for an absolute coordinate,
// clamped into the axis. The inverse of AbsoluteFromPixel, for platforms that
// have to do the system's part themselves.
std::int32_t PixelFromAbsolute(std::int32_t absolute, std::int32_t extent);
