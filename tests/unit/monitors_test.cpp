// A desk of several monitors, primary not at the top-left: every pixel of
// every monitor is reached exactly, points on no monitor go to the nearest
// monitor pixel wherever the cursor was, and where the window opens.

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "input/SIMouseKeyboard.h"
#include "shared_data.h"
#include "test_platform.h"
#include "ui/Button1Move.h"
#include "ui/WindowPlacement.h"

using unit_fixture::DeskLandingPoint;
using unit_fixture::FakeWorld;
using unit_fixture::Flags;
using unit_fixture::SystemPixel;

namespace {

using unit_fixture::Int32Max;
using unit_fixture::Int32Min;
constexpr std::uint32_t PrimaryMove = unit_fixture::AbsoluteMove;
// An absolute move over the whole virtual screen rather than the primary alone.
constexpr std::uint32_t VirtualDeskMove = PrimaryMove | MOUSE_VIRTUALDESK;

// Four monitors as Windows reports them from the primary's corner, the
// primary not at the top-left (the system tests' desk too).
const shared_data::Desk Desk = shared_data::FourMonitorDesk();
// The first monitor is the primary; the first test asserts that it sits at the origin.
const ScreenSize Primary{Desk.monitors.front().rect.width, Desk.monitors.front().rect.height};
const ScreenRect VirtualScreen = Desk.virtualScreen;

// Every monitor but the first, in the form FakeInputServices takes beside its primary size.
std::vector<ScreenRect> OtherMonitors()
{
    std::vector<ScreenRect> others;
    for (std::size_t i = 1; i < Desk.monitors.size(); ++i)
        others.push_back(Desk.monitors[i].rect);
    return others;
}

// Integer halves: a 1920 x 1080 monitor at (0, 0) gives (960, 540).
ScreenPoint CentreOf(const ScreenRect& m)
{
    return {m.x + m.width / 2, m.y + m.height / 2};
}

// MoveCursorTo reads the desk from these three fields, so each case sets all of them before
// moving.
void SetUpFourMonitors(FakeInputServices& input)
{
    input.screen = Primary;
    input.otherMonitors = OtherMonitors();
    input.virtualScreen = VirtualScreen;
}

TEST(Monitors, TheDeskHasItsPrimaryAtTheOriginAndEveryMonitorOnTheVirtualScreen)
{
    ASSERT_EQ(Desk.monitors.size(), 4u);
    EXPECT_EQ(Desk.monitors.front().rect.x, 0);
    EXPECT_EQ(Desk.monitors.front().rect.y, 0);
    for (const auto& m : Desk.monitors) {
        EXPECT_GE(m.rect.x, VirtualScreen.x) << m.name;
        EXPECT_GE(m.rect.y, VirtualScreen.y) << m.name;
        EXPECT_LE(m.rect.x + m.rect.width, VirtualScreen.x + VirtualScreen.width) << m.name;
        EXPECT_LE(m.rect.y + m.rect.height, VirtualScreen.y + VirtualScreen.height) << m.name;
    }
}

// Corners, centre and a few odd inner points of a monitor.
std::vector<ScreenPoint> PointsOf(const ScreenRect& m)
{
    // The last column and row inside the monitor, inclusive.
    const std::int32_t right = m.x + m.width - 1;
    const std::int32_t bottom = m.y + m.height - 1;
    return {{m.x, m.y},         {right, m.y},           {m.x, bottom},          {right, bottom},
            {m.x + m.width / 2, m.y + m.height / 2},    {m.x + 1, m.y + 1},     {right - 1, bottom - 1},
            {m.x + m.width / 3, m.y + m.height / 7},    {m.x + 997, m.y + 13}};
}

// Every pixel of the monitor's middle row and middle column.
std::vector<ScreenPoint> CrossOf(const ScreenRect& m)
{
    // On a 1920 x 1080 monitor this gives 1920 + 1080 = 3000 points: every column once on the
    // middle row, every row once on the middle column.
    std::vector<ScreenPoint> points;
    for (std::int32_t x = m.x; x < m.x + m.width; ++x)
        points.push_back({x, m.y + m.height / 2});
    for (std::int32_t y = m.y; y < m.y + m.height; ++y)
        points.push_back({m.x + m.width / 2, y});
    return points;
}

// What went wrong with a move to `target` on `monitor`, or nothing: the last
// record lands on the target, points on the primary keep their single-screen
// record, others go over the virtual screen with the smallest absolute value
// that lands there.
std::optional<std::string> CheckArrival(FakeInputServices& input, ScreenPoint target, bool onPrimary)
{
    if (input.records.empty())
        return "no record";
    const MouseRecord& last = input.records.back();
    if (DeskLandingPoint(last, input) != target)
        return "lands elsewhere";
    if (onPrimary) {
        // time and dwExtraInfo are copied from the record itself, so only position, mouseData and
        // flags are compared.
        const MouseRecord single{AbsoluteFromPixel(target.x, Primary.width), AbsoluteFromPixel(target.y, Primary.height),
                                 0, PrimaryMove, last.time, last.dwExtraInfo};
        return last == single ? std::nullopt : std::optional<std::string>("not the single-screen record");
    }
    if (last.dwFlags != VirtualDeskMove)
        return "not a virtual-desk move";
    // Offsets from the virtual screen's top-left corner. With the virtual screen at x = -1280, a
    // target at x = -1280 has vx = 0.
    const std::int32_t vx = target.x - VirtualScreen.x;
    const std::int32_t vy = target.y - VirtualScreen.y;
    // Axis offset 0 is exempt, because pixel 0 is sent as 1 and 0 lands there too. For any other
    // offset, one less landing on the same pixel means a smaller value would do, and either axis
    // fails the check.
    if ((vx > 0 && SystemPixel(last.dx - 1, VirtualScreen.width) == vx) ||
        (vy > 0 && SystemPixel(last.dy - 1, VirtualScreen.height) == vy))
        return "a smaller absolute value lands there too";
    return std::nullopt;
}

TEST(Monitors, EveryTargetOnEveryMonitorLandsExactly)
{
    for (std::size_t i = 0; i < Desk.monitors.size(); ++i) {
        const auto& monitor = Desk.monitors[i];
        // The cursor starts on another monitor: the next one's centre.
        const ScreenPoint startFrom = CentreOf(Desk.monitors[(i + 1) % Desk.monitors.size()].rect);
        std::vector<ScreenPoint> targets = PointsOf(monitor.rect);
        const std::vector<ScreenPoint> cross = CrossOf(monitor.rect);
        targets.insert(targets.end(), cross.begin(), cross.end());
        // Every miss is counted, but at most five per monitor are reported, to keep a broken
        // mapping from flooding the output.
        int misses = 0;
        for (const ScreenPoint target : targets) {
            FakeWorld w;
            SetUpFourMonitors(w.input);
            w.input.cursor = startFrom;

            MoveCursorTo(target.x, target.y, Button1MoveMaxStep, Button1MoveStepDelay);

            // Only the primary has its corner at the origin, as the first test asserts.
            const auto fault = CheckArrival(w.input, target, monitor.rect.x == 0 && monitor.rect.y == 0);
            if (fault && ++misses <= 5)
                ADD_FAILURE() << monitor.name << " target " << target << ": " << *fault;
        }
        EXPECT_EQ(misses, 0) << "targets missed on the " << monitor.name << " monitor";
    }
}

TEST(Monitors, TargetsOnNoMonitorGoToTheNearestMonitorPixelWhereverTheCursorWas)
{
    const std::vector<shared_data::Gap> cases = shared_data::FourMonitorGaps();
    // The cursor on each monitor, in a gap, or where it cannot be read.
    std::vector<std::optional<ScreenPoint>> cursors;
    for (const auto& m : Desk.monitors)
        cursors.push_back(CentreOf(m.rect));
    // The first gap's target, used as a cursor position on no monitor.
    cursors.push_back(cases.front().target);
    cursors.push_back(std::nullopt);
    for (const auto& c : cases)
        for (const auto& cursor : cursors) {
            SCOPED_TRACE(::testing::Message() << c.what << ", cursor " << (cursor ? *cursor : ScreenPoint{}));
            FakeWorld w;
            SetUpFourMonitors(w.input);
            // With the cursor unreadable, the {0, 0} put into cursor is not meant to be read.
            w.input.cursorReadable = cursor.has_value();
            w.input.cursor = cursor.value_or(ScreenPoint{});
            // The cap stops a move that never arrives instead of letting it loop.
            w.input.injectionLimit = 100;

            MoveCursorTo(c.target.x, c.target.y, Button1MoveMaxStep, Button1MoveStepDelay);

            ASSERT_FALSE(w.input.records.empty());
            EXPECT_EQ(DeskLandingPoint(w.input.records.back(), w.input), c.arrival);
        }
}

TEST(Monitors, StepsRunFromTheCursorAcrossMonitorsAndGaps)
{
    struct Case {
        const char* what;
        ScreenPoint cursor, target;
        std::int32_t maxStep;
        std::vector<ScreenPoint> landings;
        std::vector<std::uint32_t> flags;
    };
    // The first case traced: x runs -1900 to 100, 2100, 3100 in steps of 2000, while y covers its
    // 850 in the first step. The first landing, (100, 1000), lies on the primary and is sent as
    // PrimaryMove; the rest go over the virtual desk. In the last case the target (-300, 2000)
    // lies on no monitor, and the path ends on (-300, 1179).
    const Case cases[] = {
        {"left to right over the primary", {-1900, 150}, {3100, 1000}, 2000,
         {{100, 1000}, {2100, 1000}, {3100, 1000}}, {PrimaryMove, VirtualDeskMove, VirtualDeskMove}},
        {"top to right through the gap between them", {1700, -800}, {3100, 500}, 500,
         {{2200, -300}, {2700, 200}, {3100, 500}}, {VirtualDeskMove, VirtualDeskMove, VirtualDeskMove}},
        {"right onto the primary", {3100, 1000}, {1000, 900}, 2000,
         {{1100, 900}, {1000, 900}}, {PrimaryMove, PrimaryMove}},
        {"from a cursor in a gap: the path starts on the nearest monitor", {-100, 50}, {-300, 2000}, 500,
         {{-300, 600}, {-300, 1100}, {-300, 1179}}, {VirtualDeskMove, VirtualDeskMove, VirtualDeskMove}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWorld w;
        SetUpFourMonitors(w.input);
        w.input.cursor = c.cursor;

        MoveCursorTo(c.target.x, c.target.y, c.maxStep, 0);

        std::vector<ScreenPoint> landings;
        for (const MouseRecord& r : w.input.records)
            landings.push_back(DeskLandingPoint(r, w.input));
        EXPECT_EQ(landings, c.landings);
        EXPECT_EQ(Flags(w.input.records), c.flags);
    }
}

TEST(Monitors, AMonitorWhoseDistanceNeedsMoreThan64BitsIsStillFar)
{
    // From (lowest x, 0) the far monitor lies 2^32 - 1 across and 100000
    // down: its squared distance passes 2^64, the primary's is 2^62.
    FakeWorld w;
    w.input.screen = {1920, 1080};
    // A 1 x 1 monitor at the largest x, so both distances from (Int32Min, 0) overflow 32 bits.
    w.input.otherMonitors = {{Int32Max, 100000, 1, 1}};
    w.input.virtualScreen = ScreenRect{0, 0, Int32Max, Int32Max};
    w.input.cursor = {500, 550};

    // A step limit of 0 sends a single record straight to the landing, as the size check below
    // shows.
    MoveCursorTo(Int32Min, 0, 0, 0);

    ASSERT_EQ(w.input.records.size(), 1u);
    EXPECT_EQ(w.input.records[0].dwFlags, PrimaryMove);
    EXPECT_EQ(DeskLandingPoint(w.input.records[0], w.input), (ScreenPoint{0, 0}));
}

// ---- Where the window opens -------------------------------------------------

TEST(WindowPlacement, KeepsTheDesignPositionWhileTheTitleBarCanBeGrabbed)
{
    // The 200 x 124 window stays where it is while its 30-row title bar lies wholly on monitors.
    // Otherwise it is pushed just inside the primary. A 1186 x 589 primary leaves the bar's last
    // row off the screen, so y becomes 589 - 124 = 465. A 1024 x 768 primary gives x = 1024 - 200
    // = 824, with y kept because 560 + 124 fits. A bar crossing the gap from 1000 to 1100 falls
    // back to 1000 - 200 = 800.
    const ScreenRect window{986, 560, 200, 124};
    constexpr std::int32_t TitleBar = 30;
    struct Case {
        const char* what;
        ScreenSize primary;
        std::vector<ScreenRect> monitors; // besides the primary
        ScreenPoint place;
    };
    const Case cases[] = {
        {"the four monitors", Primary, OtherMonitors(), {986, 560}},
        {"one monitor just large enough", {1186, 684}, {}, {986, 560}},
        {"title bar on the primary, the rest below it", {1186, 590}, {}, {986, 560}},
        {"title bar a pixel short of the primary", {1186, 589}, {}, {986, 465}},
        {"one 1024 x 768 monitor: pushed left", {1024, 768}, {}, {824, 560}},
        {"one 800 x 600 monitor: pushed left and up", {800, 600}, {}, {600, 476}},
        {"a monitor smaller than the window: its corner", {150, 100}, {}, {0, 0}},
        {"no pixels at all", {0, 0}, {}, {0, 0}},
        {"title bar across the primary and a monitor right of it", {1000, 700}, {{1000, 0, 800, 700}}, {986, 560}},
        {"title bar over a gap between two monitors", {1000, 700}, {{1100, 0, 800, 700}}, {800, 560}},
        {"title bar only partly over a lower monitor", {1000, 700}, {{1000, 570, 800, 700}}, {800, 560}},
        {"the whole window on another monitor", {800, 600}, {{800, 0, 1920, 1080}}, {986, 560}},
        {"primary listed again among the monitors", {800, 600}, {{0, 0, 800, 600}}, {600, 476}},
    };
    // The work area is left empty here, which, as the next test shows, means the whole primary.
    for (const auto& c : cases)
        EXPECT_EQ(PlaceWindow(window, TitleBar, c.primary, {}, c.monitors), c.place) << c.what;
}

// When the monitors change under a running window, the rule is applied again
// to where the window stands now; the fallback keeps clear of the taskbar and
// panels, which the primary's work area leaves out.
TEST(WindowPlacement, AppliedAgainToTheCurrentPlaceWithinTheWorkArea)
{
    constexpr std::int32_t TitleBar = 30;
    struct Case {
        const char* what;
        ScreenRect window; // where it stands when the monitors change
        ScreenSize primary;
        ScreenRect workArea;
        std::vector<ScreenRect> monitors; // besides the primary
        ScreenPoint place;
    };
    // Whether the window stays is judged against the monitors, not the work area: a bar at rows
    // 700 to 729 stays although the work area ends at 690. The fallback pushes the window inside
    // the work area, cut to the primary: a bottom taskbar leaving 560 rows gives y = 560 - 124 =
    // 436, and a left one at 60 gives x = 60. With no work area the whole primary is used, so y =
    // 768 - 124 = 644.
    const Case cases[] = {
        {"primary shrunk from 1680 x 1050 to 1024 x 768", {986, 560, 200, 124}, {1024, 768}, {0, 0, 1024, 768}, {}, {824, 560}},
        {"still on the monitors: stays, even under a panel", {986, 700, 200, 124}, {1680, 1050}, {0, 0, 1680, 690}, {}, {986, 700}},
        {"moved by the user onto a monitor still there", {2000, 100, 200, 124}, {1024, 768}, {0, 0, 1024, 728}, {{1024, 0, 1280, 1024}}, {2000, 100}},
        {"its monitor removed: onto the primary", {2000, 100, 200, 124}, {1024, 768}, {0, 0, 1024, 728}, {}, {824, 100}},
        {"taskbar at the bottom", {600, 700, 200, 124}, {800, 600}, {0, 0, 800, 560}, {}, {600, 436}},
        {"taskbar on the left", {-500, 50, 200, 124}, {800, 600}, {60, 0, 740, 600}, {}, {60, 50}},
        {"panel at the top", {300, -200, 200, 124}, {800, 600}, {0, 28, 800, 572}, {}, {300, 28}},
        {"panels at the top and the bottom, window below both", {300, 900, 200, 124}, {800, 600}, {0, 28, 800, 532}, {}, {300, 436}},
        {"work area smaller than the window: its corner", {900, 900, 200, 124}, {800, 600}, {500, 500, 150, 100}, {}, {500, 500}},
        {"work area spanning every monitor (X11): cut to the primary", {986, 560, 200, 124}, {1024, 768}, {-1920, 0, 5000, 2000}, {}, {824, 560}},
        {"work area beside the primary: the whole primary", {986, 560, 200, 124}, {1024, 768}, {1024, 0, 1280, 1024}, {}, {824, 560}},
        {"no work area known: the whole primary", {986, 700, 200, 124}, {1024, 768}, {}, {}, {824, 644}},
        {"far off, near the 32-bit edge", {Int32Max - 10, Int32Min, 200, 124}, {1024, 768}, {0, 40, 1024, 728}, {}, {824, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceWindow(c.window, TitleBar, c.primary, c.workArea, c.monitors), c.place) << c.what;
}

} // namespace
