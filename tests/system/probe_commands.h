#pragma once
// What the input probes share: reading the points and button codes they are
// given, and pressing and releasing the buttons through the mouse module.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "input/InputServices.h"
#include "input/SIMouseKeyboard.h"

inline bool ParseProbeNumber(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// Pairs of X Y; false, after saying why, when they are not.
inline bool ParseProbePoints(const char* tool, int count, char** args, std::vector<ScreenPoint>& points)
{
    if (count % 2 != 0) {
        std::fprintf(stderr, "%s: want pairs of X Y\n", tool);
        return false;
    }
    for (int i = 0; i < count; i += 2) {
        long long x = 0;
        long long y = 0;
        if (!ParseProbeNumber(args[i], INT32_MIN, INT32_MAX, x) || !ParseProbeNumber(args[i + 1], INT32_MIN, INT32_MAX, y)) {
            std::fprintf(stderr, "%s: bad point %s %s\n", tool, args[i], args[i + 1]);
            return false;
        }
        points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
    return true;
}

// MouseButtonDown and MouseButtonUp for each code; false, after saying why,
// on a code that is not a number, before anything is pressed.
inline bool ProbeClicks(const char* tool, int count, char** args)
{
    std::vector<std::uint16_t> codes;
    for (int i = 0; i < count; ++i) {
        long long code = 0;
        if (!ParseProbeNumber(args[i], 0, 65535, code)) {
            std::fprintf(stderr, "%s: bad button code %s\n", tool, args[i]);
            return false;
        }
        codes.push_back(static_cast<std::uint16_t>(code));
    }
    for (const std::uint16_t code : codes) {
        MouseButtonDown(code);
        MouseButtonUp(code);
    }
    return true;
}
