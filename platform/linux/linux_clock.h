#pragma once
// The tick count and the sleep every Linux input service answers with.

#include <cstdint>

// Milliseconds of CLOCK_MONOTONIC, wrapping at 32 bits.
std::uint32_t MonotonicTickCount();
void SleepMilliseconds(std::uint32_t milliseconds);
