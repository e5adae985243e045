#pragma once
// The unit tests' view of the fake platform (tests/fake/form_rig.h) and what
// they read from the records it keeps.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "input/SIMouseKeyboard.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/form_rig.h"
#include "ui/Errors.h"

namespace unit_fixture {

using ::AppTitle;

constexpr std::uint32_t AbsoluteMove = MOUSE_MOVE | MOUSE_ABSOLUTE;

// The ends of the range of a coordinate, a step and a field's number.
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

using ::FakeWorld;
using ::FormRig;

// What the system makes of an absolute coordinate on an axis `extent`
// pixels long: it rounds down and keeps the cursor on the screen; a screen
// without pixels has only its origin. Written out here on its own so that
// the module's own inverse is checked against it.
inline std::int32_t SystemPixel(std::int32_t absolute, std::int32_t extent)
{
    if (extent < 1)
        return 0;
    const std::int64_t pixel = (static_cast<std::int64_t>(absolute) * extent) >> 16;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(pixel, 0, extent - 1));
}

// A start or stop of `timer` as the fake timer host logs it.
inline FakeTimerHost::Call Started(const TTimer& timer)
{
    return {'+', reinterpret_cast<std::uintptr_t>(&timer)};
}

inline FakeTimerHost::Call Stopped(const TTimer& timer)
{
    return {'-', reinterpret_cast<std::uintptr_t>(&timer)};
}

// The pixel a move record puts the cursor on, on a screen of this size.
inline ScreenPoint LandingPoint(const MouseRecord& record, ScreenSize screen)
{
    return {SystemPixel(record.dx, screen.width), SystemPixel(record.dy, screen.height)};
}

inline std::vector<ScreenPoint> LandingPoints(const std::vector<MouseRecord>& records, ScreenSize screen)
{
    std::vector<ScreenPoint> points;
    for (const auto& record : records)
        points.push_back(LandingPoint(record, screen));
    return points;
}

// The pixel a move record puts the cursor on, on the fake's desk: over the
// primary screen, or with the virtual-desk flag over the virtual screen,
// which the system keeps the cursor on.
inline ScreenPoint DeskLandingPoint(const MouseRecord& record, FakeInputServices& input)
{
    if ((record.dwFlags & MOUSE_VIRTUALDESK) == 0)
        return LandingPoint(record, input.screen);
    const ScreenRect v = input.GetVirtualScreen();
    return {v.x + SystemPixel(record.dx, v.width), v.y + SystemPixel(record.dy, v.height)};
}

inline std::vector<std::uint32_t> Flags(const std::vector<MouseRecord>& records)
{
    std::vector<std::uint32_t> flags;
    for (const auto& record : records)
        flags.push_back(record.dwFlags);
    return flags;
}

} // namespace unit_fixture

// Lets gtest print points and records in failure messages.
inline std::ostream& operator<<(std::ostream& out, const ScreenPoint& p)
{
    return out << '(' << p.x << ", " << p.y << ')';
}

inline std::ostream& operator<<(std::ostream& out, const FakeTimerHost::Call& c)
{
    return out << c.what << "0x" << std::hex << c.timer << std::dec;
}

inline std::ostream& operator<<(std::ostream& out, const MouseRecord& r)
{
    return out << "{dx " << r.dx << ", dy " << r.dy << ", mouseData " << r.mouseData << ", flags 0x" << std::hex
               << r.dwFlags << std::dec << ", time " << r.time << ", extra " << r.dwExtraInfo << '}';
}
