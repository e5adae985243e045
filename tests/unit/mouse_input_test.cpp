// The mouse module over fake input services: which records it injects, in
// which order, with which fields, and where the system would put the cursor.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/SIMouseKeyboard.h"
#include "test_platform.h"

using unit_fixture::FakeWorld;
using unit_fixture::Flags;
using unit_fixture::LandingPoint;
using unit_fixture::LandingPoints;
using unit_fixture::SystemPixel;
using unit_fixture::AbsoluteMove;

namespace {

using unit_fixture::Int32Max;
using unit_fixture::Int32Min;

class MouseInput : public ::testing::Test {
protected:
    FakeWorld world;
    FakeInputServices& input = world.input;
};

// ---- Stepping ---------------------------------------------------------------

struct StepCase {
    const char* what;
    ScreenSize screen;
    ScreenPoint cursor;
    ScreenPoint target;
    std::int32_t maxStep;
    std::uint32_t delay;
    std::vector<ScreenPoint> landings; // one per injected record, in order
};

TEST(MouseSteps, StepTowardsTheTargetAxisByAxis)
{
    const ScreenSize fullHd{1920, 1080};
    const ScreenSize wide{7680, 4320};
    const StepCase cases[] = {
        {"already on target: nothing, no pause", fullHd, {500, 550}, {500, 550}, 2000, 10, {}},
        {"both distances within MaxStep: one event", fullHd, {100, 100}, {1900, 1000}, 2000, 0, {{1900, 1000}}},
        {"a distance of exactly MaxStep is covered whole", wide, {0, 0}, {2000, 2000}, 2000, 0, {{2000, 2000}}},
        {"three events along x", wide, {0, 0}, {4500, 100}, 2000, 0, {{2000, 100}, {4000, 100}, {4500, 100}}},
        {"45 degrees, then straight on", wide, {0, 0}, {4500, 2500}, 2000, 0,
         {{2000, 2000}, {4000, 2500}, {4500, 2500}}},
        {"backwards on both axes", wide, {7000, 4000}, {500, 550}, 2000, 0,
         {{5000, 2000}, {3000, 550}, {1000, 550}, {500, 550}}},
        {"MaxStep 1 walks pixel by pixel", fullHd, {0, 0}, {3, 1}, 1, 0, {{1, 1}, {2, 1}, {3, 1}}},
        {"each of n steps pauses after its event", wide, {0, 0}, {4500, 100}, 2000, 7,
         {{2000, 100}, {4000, 100}, {4500, 100}}},
        {"a single step pauses once", fullHd, {0, 0}, {5, 5}, 2000, 250, {{5, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWorld w;
        w.input.screen = c.screen;
        w.input.cursor = c.cursor;
        w.input.injectionLimit = 100; // a move that never arrives fails here

        MoveCursorTo(c.target.x, c.target.y, c.maxStep, c.delay);

        EXPECT_EQ(LandingPoints(w.input.records, c.screen), c.landings);
        EXPECT_EQ(Flags(w.input.records), std::vector<std::uint32_t>(c.landings.size(), AbsoluteMove));
        const std::size_t pauses = c.delay == 0 ? 0 : c.landings.size();
        EXPECT_EQ(w.input.sleeps, std::vector<std::uint32_t>(pauses, c.delay));
        // The k-th pause comes after the k-th event, so the last follows the last.
        std::vector<std::size_t> injectedBeforePause;
        for (std::size_t k = 1; k <= pauses; ++k)
            injectedBeforePause.push_back(k);
        EXPECT_EQ(w.input.recordsBeforeSleep, injectedBeforePause);
    }
}

TEST(MouseSteps, LandExactlyOnTargetsAcrossTheScreen)
{
    struct Screen {
        ScreenSize size;
        std::vector<ScreenPoint> targets;
    };
    const Screen screens[] = {
        {{1920, 1080}, {{500, 550}, {0, 0}, {1919, 0}, {0, 1079}, {1919, 1079}, {960, 540}, {1, 1}}},
        {{2560, 1440}, {{2500, 1400}, {0, 0}, {2559, 1439}, {2559, 0}, {0, 1439}, {1280, 720}}},
        {{1366, 768}, {{1365, 767}, {683, 384}, {1, 767}}},
        {{800, 600}, {{799, 599}, {400, 300}, {799, 1}}},
    };
    for (const auto& screen : screens)
        for (const auto& target : screen.targets) {
            SCOPED_TRACE(::testing::Message() << screen.size.width << "x" << screen.size.height << " to " << target);
            FakeWorld w;
            w.input.screen = screen.size;
            // Start from a corner away from the target so that a move is made.
            w.input.cursor = {target.x == 0 ? screen.size.width - 1 : 0, target.y == 0 ? screen.size.height - 1 : 0};

            MoveCursorTo(target.x, target.y, 2000, 0);

            ASSERT_FALSE(w.input.records.empty());
            EXPECT_EQ(LandingPoint(w.input.records.back(), screen.size), target);
        }
}

TEST_F(MouseInput, ReadsTheScreenSizeForEachMove)
{
    input.screen = {1920, 1080};
    input.cursor = {0, 0};
    MoveCursorTo(500, 550, 0, 0);
    ASSERT_EQ(input.records.size(), 1u);
    EXPECT_EQ(LandingPoint(input.records[0], {1920, 1080}), (ScreenPoint{500, 550}));

    // The resolution changes; a target beyond the old screen is now reachable.
    input.screen = {2560, 1440};
    input.cursor = {500, 550};
    MoveCursorTo(2500, 1400, 0, 0);
    ASSERT_EQ(input.records.size(), 2u);
    EXPECT_EQ(LandingPoint(input.records[1], {2560, 1440}), (ScreenPoint{2500, 1400}));
}

// ---- Faults ----------------------------------------------------------------
// Tiny and negative screens, targets and cursors at the 32-bit ends, step
// limits of 0 and below, a cursor that cannot be read and refused injections
// are rows of the fault table (faults_test.cpp), which also checks that the
// next press works.

// ---- Buttons and record fields ---------------------------------------------

TEST(MouseButtons, CodesGiveTheirPressAndReleaseFlags)
{
    struct Case {
        std::uint16_t code;
        std::vector<std::uint32_t> flags; // of a press followed by a release
    };
    const Case cases[] = {
        {1, {MOUSE_LEFTDOWN, MOUSE_LEFTUP}},
        {2, {MOUSE_RIGHTDOWN, MOUSE_RIGHTUP}},
        {4, {MOUSE_MIDDLEDOWN, MOUSE_MIDDLEUP}},
        {0, {}}, {3, {}}, {8, {}}, {5, {}}, {0xFFFF, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "button code " << c.code);
        FakeWorld w;
        MouseButtonDown(c.code);
        MouseButtonUp(c.code);
        EXPECT_EQ(Flags(w.input.records), c.flags);
    }
}

// A module bound to services that are gone would inject into freed memory:
// unbound, it injects nothing at all.
TEST_F(MouseInput, InjectsNothingOnceUnbound)
{
    FinalizeSIMouseKeyboard();

    MouseButtonDown(VK_LBUTTON_CODE);
    MouseButtonUp(VK_LBUTTON_CODE);
    MoveCursorTo(100, 100, 0, 0);

    EXPECT_EQ(input.injectionAttempts, 0u);
    EXPECT_TRUE(input.sleeps.empty());
}

TEST_F(MouseInput, ButtonRecordsCarryNoPositionButClockAndExtraInfo)
{
    world.clock.now = 123456;
    input.extraInfo = 0xC0FFEE;
    input.cursor = {700, 800}; // a button acts where the cursor is: no position

    MouseButtonDown(2);
    world.clock.now = 123460;
    MouseButtonUp(2);

    const std::vector<MouseRecord> expected{
        {0, 0, 0, MOUSE_RIGHTDOWN, 123456, 0xC0FFEE},
        {0, 0, 0, MOUSE_RIGHTUP, 123460, 0xC0FFEE},
    };
    EXPECT_EQ(input.records, expected);
}

TEST_F(MouseInput, MoveRecordsAreAbsoluteAndStampedWhenFilled)
{
    input.screen = {7680, 4320};
    input.extraInfo = 42;
    world.clock.now = 1000;

    MoveCursorTo(4500, 100, 2000, 7); // each pause moves the virtual clock on

    ASSERT_EQ(input.records.size(), 3u);
    const std::uint32_t expectedTimes[] = {1000, 1007, 1014};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::Message() << "record " << i);
        const MouseRecord& r = input.records[i];
        EXPECT_EQ(r.dwFlags, AbsoluteMove);
        EXPECT_EQ(r.mouseData, 0u);
        EXPECT_EQ(r.time, expectedTimes[i]);
        EXPECT_EQ(r.dwExtraInfo, 42u);
    }
}

// ---- Pixel <-> absolute mapping --------------------------------------------

// Every pixel of the axis: the absolute value sent for it lands on it, is the
// smallest that does (except pixel 0, which gets 1 instead of 0), and lies in
// the absolute range. Returns the first violation, or "" if none.
std::string CheckEveryPixel(std::int32_t extent)
{
    for (std::int32_t p = 0; p < extent; ++p) {
        const std::int32_t a = AbsoluteFromPixel(p, extent);
        std::ostringstream fault;
        fault << "pixel " << p << " sent as " << a << ": ";
        if (a < 1 || a > 65535)
            return fault.str() + "outside 1..65535";
        if (SystemPixel(a, extent) != p)
            return fault.str() + "the system puts it on " + std::to_string(SystemPixel(a, extent));
        if (PixelFromAbsolute(a, extent) != p)
            return fault.str() + "PixelFromAbsolute gives " + std::to_string(PixelFromAbsolute(a, extent));
        if (p > 0 && SystemPixel(a - 1, extent) != p - 1)
            return fault.str() + "one less does not land on the pixel before";
    }
    return "";
}

TEST(PixelMapping, EveryPixelOfCommonScreenSizesMapsBackExactly)
{
    const std::int32_t extents[] = {800, 1366, 1920, 2560, 3840, 7680, // widths
                                    600, 768, 1080, 1440, 2160, 4320,  // heights
                                    1, 2, 3, 1023, 32768};
    for (const std::int32_t extent : extents)
        EXPECT_EQ(CheckEveryPixel(extent), "") << "on an axis of " << extent << " pixels";
}

TEST(PixelMapping, PixelsOffTheAxisAreSentAsItsNearestEnd)
{
    struct Case {
        std::int32_t pixel, extent, sameAsPixel;
    };
    const Case cases[] = {
        {-1, 1920, 0}, {Int32Min, 1920, 0}, {1920, 1920, 1919}, {Int32Max, 1920, 1919},
        {5, 1, 0},     {5, 0, 0},           {-5, -5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsoluteFromPixel(c.pixel, c.extent), AbsoluteFromPixel(c.sameAsPixel, c.extent < 1 ? 1 : c.extent))
            << "pixel " << c.pixel << " on " << c.extent;
}

TEST(PixelMapping, AbsoluteValuesBeyondTheRangeStayOnTheScreen)
{
    struct Case {
        std::int32_t absolute, extent, pixel;
    };
    const Case cases[] = {
        {0, 1920, 0},        {65535, 1920, 1919}, {65536, 1920, 1919}, {Int32Max, 1920, 1919},
        {-1, 1920, 0},       {Int32Min, 1920, 0}, {40000, 1, 0},       {40000, 0, 0},
        {40000, -7, 0},      {17000, 1920, 498},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PixelFromAbsolute(c.absolute, c.extent), c.pixel) << c.absolute << " on " << c.extent;
}

} // namespace
