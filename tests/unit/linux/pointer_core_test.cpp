// The Linux input core: what each of the module's records asks of a way in
// (every Linux way goes through this core; a way only moves, presses and
// reads the monitors), over the desks the ways report: several monitors in
// the desktop's own coordinates with the primary away from the origin (X11,
// the Wayland compositors), or the one monitor a remote-desktop stream shows.

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/linux_pointer.h"
#include "tests/unit/linux/recording_way.h"

namespace {

MouseRecord Record(std::uint32_t flags, std::int32_t dx = 0, std::int32_t dy = 0)
{
    MouseRecord record;
    record.dwFlags = flags;
    record.dx = dx;
    record.dy = dy;
    return record;
}

// A primary of 1920x1080 at (100, 50), a monitor of 1280x1024 left of it.
DeskLayout TwoMonitors()
{
    const MonitorRect primary{100, 50, 1920, 1080};
    return {primary, {{-1180, 0, 1280, 1024}, primary}};
}

struct Core {
    std::vector<std::string> calls;
    RecordingWay* way;
    LinuxPointerInput input;

    explicit Core(const DeskLayout& desk) : Core(std::make_unique<RecordingWay>(calls), desk) {}

private:
    Core(std::unique_ptr<RecordingWay> owned, const DeskLayout& desk) : way(owned.get()), input(std::move(owned)) { way->desk = desk; }
};

constexpr std::uint32_t AbsoluteMove = MOUSE_MOVE | MOUSE_ABSOLUTE;
const std::string Left = std::to_string(BTN_LEFT);
const std::string Right = std::to_string(BTN_RIGHT);
const std::string Middle = std::to_string(BTN_MIDDLE);

struct RecordCase {
    const char* what;
    MouseRecord record;
    std::vector<std::string> calls; // between "begin" and "send"
    bool refuseMoves = false;
    bool refuseButtons = false;
};

TEST(LinuxPointerCore, EachRecordIsCarriedOutAsWindowsDoes)
{
    const std::string primary = " in 100 50 1920x1080";
    const RecordCase cases[] = {
        {"left press", Record(MOUSE_LEFTDOWN), {"press " + Left}},
        {"left release", Record(MOUSE_LEFTUP), {"release " + Left}},
        {"right click in one record", Record(MOUSE_RIGHTDOWN | MOUSE_RIGHTUP), {"press " + Right, "release " + Right}},
        {"middle click in one record", Record(MOUSE_MIDDLEDOWN | MOUSE_MIDDLEUP), {"press " + Middle, "release " + Middle}},
        {"every button, in Windows' order", Record(0x7e),
         {"press " + Left, "release " + Left, "press " + Right, "release " + Right, "press " + Middle, "release " + Middle}},
        {"the move first, then the click at the new point",
         Record(AbsoluteMove | MOUSE_LEFTUP | MOUSE_LEFTDOWN, AbsoluteFromPixel(500, 1920), AbsoluteFromPixel(550, 1080)),
         {"move 600 600" + primary, "press " + Left, "release " + Left}},
        {"absolute 0 and 65535 are the primary's corners", Record(AbsoluteMove, 0, 65535), {"move 100 1129" + primary}},
        {"beyond the span stays on the primary", Record(AbsoluteMove, 70000, -5), {"move 2019 50" + primary}},
        {"the virtual-desk flag spans every monitor", Record(AbsoluteMove | MOUSE_VIRTUALDESK, 0, 65535),
         {"move -1180 1129 in -1180 0 3200x1130 whole desk"}},
        {"a relative move moves nothing, its buttons still act", Record(MOUSE_MOVE | MOUSE_LEFTUP, -3, 7), {"release " + Left}},
        {"no flags, no call", Record(0), {}},
        {"absolute without move, no call", Record(MOUSE_ABSOLUTE, 100, 100), {}},
        {"a refused move loses the whole record", Record(AbsoluteMove | MOUSE_LEFTDOWN, 0, 0), {"move 100 50" + primary}, true},
        {"a refused button loses the rest", Record(MOUSE_LEFTDOWN | MOUSE_LEFTUP | MOUSE_RIGHTDOWN), {"press " + Left}, false, true},
    };
    for (const RecordCase& c : cases) {
        Core core(TwoMonitors());
        core.way->refuseMoves = c.refuseMoves;
        core.way->refuseButtons = c.refuseButtons;
        core.input.SendMouseInput(c.record);
        std::vector<std::string> want{"begin"};
        want.insert(want.end(), c.calls.begin(), c.calls.end());
        want.push_back("send");
        EXPECT_EQ(core.calls, want) << c.what;
    }
}

// Held, a click's press and release go out in one send: at SendHeld, or
// before anything that must follow them out (a pause, a move, a pointer
// read), and at the end; a move is sent at once.
TEST(LinuxPointerCore, HeldSendsGoOutOnceForSeveralRecordsAndBeforeWhatMustFollowThem)
{
    Core core(DeskOfOneMonitor({1920, 1080}));
    core.input.HoldSends(true);
    core.input.SendMouseInput(Record(MOUSE_LEFTDOWN));
    core.input.SendMouseInput(Record(MOUSE_LEFTUP));
    EXPECT_EQ(core.calls, (std::vector<std::string>{"begin", "press " + Left, "begin", "release " + Left})) << "nothing sent yet";
    core.input.SendHeld();
    core.input.SendHeld();
    EXPECT_EQ(core.calls.back(), "send");
    EXPECT_EQ(std::count(core.calls.begin(), core.calls.end(), "send"), 1) << "one send for both, none when nothing waits";

    const struct {
        const char* what;
        std::function<void()> then;
        std::vector<std::string> calls;
    } cases[] = {
        {"a pause", [&] { core.input.Sleep(0); }, {"begin", "press " + Left, "send"}},
        {"a pointer read",
         [&] {
             ScreenPoint p;
             core.input.GetCursorPos(p);
         },
         {"begin", "press " + Left, "send"}},
        {"a move", [&] { core.input.SendMouseInput(Record(AbsoluteMove, 0, 0)); },
         {"begin", "press " + Left, "begin", "move 0 0 in 0 0 1920x1080", "send"}},
        {"letting go of the hold", [&] { core.input.HoldSends(false); }, {"begin", "press " + Left, "send"}},
    };
    for (const auto& c : cases) {
        core.input.HoldSends(true);
        core.calls.clear();
        core.input.SendMouseInput(Record(MOUSE_LEFTDOWN));
        c.then();
        EXPECT_EQ(core.calls, c.calls) << c.what;
    }
}

TEST(LinuxPointerCore, AHeldReleaseGoesOutWhenTheInputEnds)
{
    std::vector<std::string> calls;
    {
        LinuxPointerInput input(std::make_unique<RecordingWay>(calls));
        input.HoldSends(true);
        input.SendMouseInput(Record(MOUSE_LEFTUP));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "release " + Left, "send"}));
}

TEST(LinuxPointerCore, EveryPixelOfOddMonitorsIsReachedExactly)
{
    for (const ScreenSize size : {ScreenSize{1366, 768}, ScreenSize{1920, 1080}, ScreenSize{2560, 1440}, ScreenSize{1280, 720}, ScreenSize{3, 1}}) {
        Core core(DeskOfOneMonitor(size));
        core.input.GetPrimaryScreenSize();
        for (int x = 0; x < size.width; ++x) {
            const int y = x % size.height;
            core.calls.clear();
            core.input.SendMouseInput(Record(AbsoluteMove, AbsoluteFromPixel(x, size.width), AbsoluteFromPixel(y, size.height)));
            ASSERT_EQ(core.calls.at(1), "move " + std::to_string(x) + " " + std::to_string(y) + " in 0 0 " + std::to_string(size.width) + "x" +
                                            std::to_string(size.height))
                << size.width << "x" << size.height;
        }
    }
}

TEST(LinuxPointerCore, TheMonitorsAreReadOncePerMove)
{
    Core core(DeskOfOneMonitor({1920, 1080}));
    // A record before any move asked for the size reads the monitors itself.
    core.input.SendMouseInput(Record(AbsoluteMove, 65535, 65535));
    EXPECT_EQ(core.way->deskReads, 1);
    EXPECT_EQ(core.calls.at(1), "move 1919 1079 in 0 0 1920x1080");

    // The monitor changes: the steps of a move begun before keep their
    // reading, the next move sees the new one.
    core.way->desk = DeskOfOneMonitor({1280, 720});
    core.input.SendMouseInput(Record(AbsoluteMove, 65535, 65535));
    core.input.GetMonitors();
    core.input.GetVirtualScreen();
    EXPECT_EQ(core.calls.at(4), "move 1919 1079 in 0 0 1920x1080");
    EXPECT_EQ(core.way->deskReads, 1);
    EXPECT_EQ(core.input.GetPrimaryScreenSize().width, 1280);
    EXPECT_EQ(core.way->deskReads, 2);
    core.input.SendMouseInput(Record(AbsoluteMove, 65535, 65535));
    EXPECT_EQ(core.calls.at(7), "move 1279 719 in 0 0 1280x720");
}

TEST(LinuxPointerCore, PositionsCountFromThePrimaryMonitorsCorner)
{
    Core core(TwoMonitors());
    EXPECT_EQ(core.input.GetPrimaryScreenSize().width, 1920);
    EXPECT_EQ(core.input.GetMonitors(), (std::vector<ScreenRect>{{-1280, -50, 1280, 1024}, {0, 0, 1920, 1080}}));
    EXPECT_EQ(core.input.GetVirtualScreen(), (ScreenRect{-1280, -50, 3200, 1130}));

    ScreenPoint p;
    EXPECT_FALSE(core.input.GetCursorPos(p)) << "a way that cannot read the pointer";
    core.way->readsPointer = true;
    core.way->pointerX = 40;
    core.way->pointerY = 60;
    ASSERT_TRUE(core.input.GetCursorPos(p));
    EXPECT_EQ(p, (ScreenPoint{-60, 10}));
}

TEST(LinuxPointerCore, TheModuleMovesInOneStepWhereThePointerCannotBeReadAndClicksWhereItWent)
{
    Core core(DeskOfOneMonitor({1920, 1080}));
    InitializeSIMouseKeyboard(core.input);
    MoveCursorTo(4500, 550, 2000, 0); // off the monitor: its right edge
    MouseButtonDown(VK_LBUTTON_CODE);
    MouseButtonUp(VK_LBUTTON_CODE);
    MouseButtonDown(3); // no button
    const std::vector<std::string> want{"begin", "move 1919 550 in 0 0 1920x1080", "send", "begin", "press " + Left, "send",
                                        "begin", "release " + Left, "send"};
    EXPECT_EQ(core.calls, want);
}

// While a way renews its session (GNOME ends it at every change of
// monitors) the records wait and nothing reaches the way; once the new
// session serves, they go to it in their order, each move at the same place
// from the primary monitor's corner as the desk is now (kept on it when the
// new primary is smaller), and the events the ended session refused go
// first. A renewal that fails drops them: the loss is told instead.
TEST(LinuxPointerCore, RecordsDuringARenewalWaitAndGoToTheNewSessionInOrder)
{
    const struct {
        const char* what;
        DeskLayout after;
        bool refusedBefore; // the ended session refused a release sent before the renewal
        bool fails;
        std::vector<std::string> resumed; // what the way is asked once the new session serves
    } cases[] = {
        {"the same monitor", DeskOfOneMonitor({1920, 1080}), false, false,
         {"move 298 395 in 0 0 1920x1080", "press " + Left, "release " + Left, "press " + Left, "release " + Left, "send"}},
        {"another monitor left of the primary", {{1280, 0, 1920, 1080}, {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}}, false, false,
         {"move 1578 395 in 1280 0 1920x1080", "press " + Left, "release " + Left, "press " + Left, "release " + Left, "send"}},
        {"the primary scaled to half", DeskOfOneMonitor({960, 540}), false, false,
         {"move 298 395 in 0 0 960x540", "press " + Left, "release " + Left, "press " + Left, "release " + Left, "send"}},
        {"a smaller primary", DeskOfOneMonitor({200, 100}), false, false,
         {"move 199 99 in 0 0 200x100", "press " + Left, "release " + Left, "press " + Left, "release " + Left, "send"}},
        {"a refusal first", DeskOfOneMonitor({1920, 1080}), true, false,
         {"release " + Left, "move 298 395 in 0 0 1920x1080", "press " + Left, "release " + Left, "press " + Left, "release " + Left,
          "send"}},
        {"a renewal that fails", DeskOfOneMonitor({1920, 1080}), true, true, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Core core(DeskOfOneMonitor({1920, 1080}));
        std::vector<std::string> lost;
        core.way->OnLost([&lost](const std::string& reason) { lost.push_back(reason); });
        core.way->Renew();
        core.input.GetPrimaryScreenSize();
        // (298, 395) on 1920x1080, by Windows' truncated factors.
        core.input.SendMouseInput(Record(AbsoluteMove, 300 * 34, 400 * 60));
        for (int click = 0; click < 2; ++click) {
            core.input.SendMouseInput(Record(MOUSE_LEFTDOWN));
            core.input.SendMouseInput(Record(MOUSE_LEFTUP));
        }
        if (test.refusedBefore)
            core.way->KeepAgain({PointerEvent::Kind::Button, {}, BTN_LEFT, false});
        // Only the records' own begin and send: no event reached the way.
        EXPECT_TRUE(std::none_of(core.calls.begin(), core.calls.end(), [](const std::string& c) { return c != "begin" && c != "send"; }));
        EXPECT_EQ(core.way->Held(), test.refusedBefore ? 6U : 5U);
        core.calls.clear();
        core.way->desk = test.after;
        if (test.fails)
            core.way->Lost("the renewal failed");
        else
            core.way->Resume();
        EXPECT_EQ(core.calls, test.resumed);
        EXPECT_EQ(lost, test.fails ? std::vector<std::string>{"the renewal failed"} : std::vector<std::string>{});
        EXPECT_EQ(core.way->Held(), 0U);
        EXPECT_FALSE(core.way->Renewing());
    }
}

// A pointer that stops serving in the middle of a record (a device
// paused), or again while the events that waited go out, keeps the event it
// could not take and those after it, in order; once it serves, each event
// has reached it exactly once, in the order sent.
TEST(LinuxPointerCore, EventsWaitInOrderWhilePausedEvenWhenThePauseComesAgainMidResume)
{
    Core core(DeskOfOneMonitor({1920, 1080}));
    core.input.GetPrimaryScreenSize();
    core.way->servesFor = 1;
    core.input.SendMouseInput(Record(AbsoluteMove | MOUSE_LEFTDOWN, 300 * 34, 400 * 60));
    core.input.SendMouseInput(Record(MOUSE_LEFTUP));
    EXPECT_EQ(core.calls, (std::vector<std::string>{"begin", "move 298 395 in 0 0 1920x1080", "send", "begin", "send"}));
    EXPECT_TRUE(core.way->Renewing());
    EXPECT_EQ(core.way->Held(), 2U);

    // The pointer is put back where the last move left it, and pauses again.
    core.calls.clear();
    core.way->servesFor = 1;
    core.way->Resume();
    EXPECT_EQ(core.calls, (std::vector<std::string>{"move 298 395 in 0 0 1920x1080", "send"}));
    EXPECT_TRUE(core.way->Renewing());
    EXPECT_EQ(core.way->Held(), 2U);

    core.calls.clear();
    core.way->servesFor = -1;
    core.way->Resume();
    EXPECT_EQ(core.calls, (std::vector<std::string>{"move 298 395 in 0 0 1920x1080", "press " + Left, "release " + Left, "send"}));
    EXPECT_FALSE(core.way->Renewing());
    EXPECT_EQ(core.way->Held(), 0U);
}

// A run's clicks carry no move: for the clicks that waited, the new
// session's pointer is first put where the last move left the old one, at
// the same place from the primary's corner, so that they land there.
TEST(LinuxPointerCore, TheNewSessionsPointerStartsWhereTheLastMoveLeftTheOld)
{
    Core core(DeskOfOneMonitor({1920, 1080}));
    core.input.GetPrimaryScreenSize();
    core.input.SendMouseInput(Record(AbsoluteMove, 300 * 34, 400 * 60));
    core.way->Renew();
    core.input.SendMouseInput(Record(MOUSE_LEFTDOWN));
    core.input.SendMouseInput(Record(MOUSE_LEFTUP));
    core.calls.clear();
    core.way->desk = {{1280, 0, 1920, 1080}, {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}};
    core.way->Resume();
    EXPECT_EQ(core.calls, (std::vector<std::string>{"move 1578 395 in 1280 0 1920x1080", "press " + Left, "release " + Left, "send"}));

    // With nothing waiting, the pointer is left where it is.
    core.calls.clear();
    core.way->Renew();
    core.way->Resume();
    EXPECT_EQ(core.calls, std::vector<std::string>{"send"});
}

} // namespace
