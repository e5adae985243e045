#pragma once
// The steps of the cursor move that a press of the main window's button
// makes (TForm1::Button1Click): at most this many pixels per axis, with no
// pause between them. Apart from Unit1.h so that a tool that moves the
// cursor as the program does can use it without the window's components.

#include <cstdint>

constexpr std::int32_t Button1MoveMaxStep = 2000;
constexpr std::uint32_t Button1MoveStepDelay = 0;
