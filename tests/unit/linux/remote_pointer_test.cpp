// The translation of the module's Windows-shaped records into a
// remote-desktop session's pointer calls, over a session that records them:
// where each absolute coordinate lands, which buttons in which order, and
// which monitor size a move uses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/remote_desktop/remote_desktop_pointer.h"

namespace {

class RecordingSession : public RemotePointerInputServices {
public:
    ScreenSize size{1920, 1080};
    int sizeReads = 0;
    std::vector<std::string> calls;

protected:
    ScreenSize StreamSize() override
    {
        ++sizeReads;
        return size;
    }
    void NotifyMotionAbsolute(double x, double y) override
    {
        calls.push_back("move " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
                        (x == static_cast<int>(x) && y == static_cast<int>(y) ? "" : " (fractional)"));
    }
    void NotifyMotionRelative(double dx, double dy) override
    {
        calls.push_back("relative " + std::to_string(static_cast<int>(dx)) + " " + std::to_string(static_cast<int>(dy)));
    }
    void NotifyButton(std::int32_t linuxButton, bool pressed) override
    {
        calls.push_back("button " + std::to_string(linuxButton) + (pressed ? " down" : " up"));
    }
};

MouseRecord Record(std::uint32_t flags, std::int32_t dx = 0, std::int32_t dy = 0)
{
    MouseRecord record;
    record.dwFlags = flags;
    record.dx = dx;
    record.dy = dy;
    return record;
}

struct RecordCase {
    const char* what;
    MouseRecord record;
    std::vector<std::string> calls;
};

TEST(RemotePointer, EachRecordBecomesTheSessionCallsWindowsWouldMake)
{
    const std::uint32_t absoluteMove = MOUSE_MOVE | MOUSE_ABSOLUTE;
    const RecordCase cases[] = {
        {"left press", Record(MOUSE_LEFTDOWN), {"button 272 down"}},
        {"left release", Record(MOUSE_LEFTUP), {"button 272 up"}},
        {"right click in one record", Record(MOUSE_RIGHTDOWN | MOUSE_RIGHTUP), {"button 273 down", "button 273 up"}},
        {"middle click in one record", Record(MOUSE_MIDDLEDOWN | MOUSE_MIDDLEUP), {"button 274 down", "button 274 up"}},
        {"move, then the click at the new point",
         Record(absoluteMove | MOUSE_LEFTDOWN | MOUSE_LEFTUP, AbsoluteFromPixel(500, 1920), AbsoluteFromPixel(550, 1080)),
         {"move 500 550", "button 272 down", "button 272 up"}},
        {"every button, in Windows' order", Record(0x7e), {"button 272 down", "button 272 up", "button 273 down", "button 273 up",
                                                           "button 274 down", "button 274 up"}},
        {"absolute 0 and 65535 are the corners", Record(absoluteMove, 0, 65535), {"move 0 1079"}},
        {"beyond 65535 stays on the monitor", Record(absoluteMove, 70000, -5), {"move 1919 0"}},
        {"relative move", Record(MOUSE_MOVE, -3, 7), {"relative -3 7"}},
        {"no flags, no call", Record(0), {}},
        {"absolute without move, no call", Record(MOUSE_ABSOLUTE, 100, 100), {}},
    };
    for (const RecordCase& c : cases) {
        RecordingSession session;
        session.SendMouseInput(c.record);
        EXPECT_EQ(session.calls, c.calls) << c.what;
    }
}

TEST(RemotePointer, EveryPixelOfOddMonitorsIsReachedExactly)
{
    for (const ScreenSize size : {ScreenSize{1366, 768}, ScreenSize{1920, 1080}, ScreenSize{2560, 1440}, ScreenSize{3, 1}}) {
        RecordingSession session;
        session.size = size;
        session.GetPrimaryScreenSize();
        for (int x = 0; x < size.width; ++x) {
            const int y = x % size.height;
            session.calls.clear();
            session.SendMouseInput(Record(MOUSE_MOVE | MOUSE_ABSOLUTE, AbsoluteFromPixel(x, size.width), AbsoluteFromPixel(y, size.height)));
            const std::vector<std::string> want{"move " + std::to_string(x) + " " + std::to_string(y)};
            ASSERT_EQ(session.calls, want) << size.width << "x" << size.height;
        }
    }
}

TEST(RemotePointer, AMoveUsesTheSizeReadAtItsStart)
{
    RecordingSession session;
    // A record before any move asked for the size reads it itself.
    session.SendMouseInput(Record(MOUSE_MOVE | MOUSE_ABSOLUTE, 65535, 65535));
    EXPECT_EQ(session.sizeReads, 1);
    EXPECT_EQ(session.calls.back(), "move 1919 1079");

    // The monitor changes: steps of a move begun before keep their size,
    // the next move sees the new one.
    session.size = {1280, 720};
    session.SendMouseInput(Record(MOUSE_MOVE | MOUSE_ABSOLUTE, 65535, 65535));
    EXPECT_EQ(session.calls.back(), "move 1919 1079");
    EXPECT_EQ(session.sizeReads, 1);
    EXPECT_EQ(session.GetPrimaryScreenSize().width, 1280);
    session.SendMouseInput(Record(MOUSE_MOVE | MOUSE_ABSOLUTE, 65535, 65535));
    EXPECT_EQ(session.calls.back(), "move 1279 719");
}

TEST(RemotePointer, TheModuleMovesInOneStepAndClicksWhereItWent)
{
    RecordingSession session;
    ScreenPoint unused;
    EXPECT_FALSE(session.GetCursorPos(unused));
    InitializeSIMouseKeyboard(session);
    MoveCursorTo(4500, 550, 2000, 0); // off the monitor: its right edge
    MouseButtonDown(VK_LBUTTON_CODE);
    MouseButtonUp(VK_LBUTTON_CODE);
    MouseButtonDown(3); // no button
    const std::vector<std::string> want{"move 1919 550", "button 272 down", "button 272 up"};
    EXPECT_EQ(session.calls, want);
}

} // namespace
