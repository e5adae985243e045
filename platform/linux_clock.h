#pragma once
// The clock and the pause every Linux input service gives the mouse module:
// milliseconds of the monotonic clock, wrapping at 32 bits as Windows'
// GetTickCount does, and a plain sleep of the calling thread.

#include <cstdint>

std::uint32_t LinuxTickCount();
void LinuxSleep(std::uint32_t milliseconds);
