// The way in as the window sees it on Linux: a way that the desktop takes
// away is reported once and gets nothing more; a new press opens a way again,
// after what is left of the lost one has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/linux_pointer.h"
#include "tests/unit/linux/recording_way.h"

namespace {

// A recording way that the test can take away, and that notes its end.
class LosableWay : public RecordingWay {
public:
    LosableWay(std::vector<std::string>& log, bool& ended) : RecordingWay(log), ended_(ended) { desk = DeskOfOneMonitor({1920, 1080}); }
    ~LosableWay() override { ended_ = true; }
    using PointerWay::Lost;

private:
    bool& ended_;
};

constexpr std::uint32_t LeftClick = MOUSE_LEFTDOWN | MOUSE_LEFTUP;

struct World {
    std::vector<std::string> calls;
    bool firstEnded = false;
    LosableWay* first = new LosableWay(calls, firstEnded);
    // What the opener is asked and answers.
    int opens = 0;
    bool secondEnded = false;
    LosableWay* second = nullptr;
    std::string refusal;
    std::vector<bool> firstEndedAtOpen;
    std::vector<std::string> lost;

    LinuxPointerInput connection{std::unique_ptr<PointerWay>(first), [this](std::string& reason) -> std::unique_ptr<PointerWay> {
                                        ++opens;
                                        firstEndedAtOpen.push_back(firstEnded);
                                        if (!refusal.empty()) {
                                            reason = refusal;
                                            return nullptr;
                                        }
                                        second = new LosableWay(calls, secondEnded);
                                        return std::unique_ptr<PointerWay>(second);
                                    }};

    World()
    {
        connection.OnLost([this](const std::string& reason) { lost.push_back(reason); });
    }

    void Click()
    {
        MouseRecord record;
        record.dwFlags = LeftClick;
        connection.SendMouseInput(record);
    }
    std::size_t Presses() const { return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("press"); })); }
};

TEST(LinuxInputLoss, ALostWayIsReportedOnceAndGetsNothingMore)
{
    World w;
    w.Click();
    ASSERT_EQ(w.Presses(), 1u);

    w.first->Lost("the session ended");
    w.first->Lost("and again");
    w.Click();

    EXPECT_EQ(w.lost, (std::vector<std::string>{"the session ended"}));
    EXPECT_TRUE(w.connection.Lost());
    EXPECT_EQ(w.Presses(), 1u) << "a click went into the lost way";
    EXPECT_EQ(w.opens, 0) << "only a press opens a way again";
    ScreenPoint point;
    EXPECT_FALSE(w.connection.GetCursorPos(point));
}

TEST(LinuxInputLoss, ReopenEndsTheLostWayFirstThenServesThroughTheNewOne)
{
    World w;
    w.first->Lost("the session ended");

    std::string reason;
    ASSERT_TRUE(w.connection.Reopen(reason));

    EXPECT_EQ(w.firstEndedAtOpen, (std::vector<bool>{true}));
    EXPECT_FALSE(w.connection.Lost());
    EXPECT_EQ(w.connection.GetPrimaryScreenSize().width, 1920);
    w.Click();
    EXPECT_EQ(w.Presses(), 1u);
    // The new way's own loss is told as the first one's was.
    w.second->Lost("closed from the indicator");
    EXPECT_EQ(w.lost, (std::vector<std::string>{"the session ended", "closed from the indicator"}));
    EXPECT_TRUE(w.connection.Lost());
}

TEST(LinuxInputLoss, AWayThatDoesNotOpenSaysWhyAndIsTriedAgainNextTime)
{
    World w;
    w.first->Lost("the session ended");
    w.refusal = "the desktop refused remote control of the pointer";

    std::string reason;
    EXPECT_FALSE(w.connection.Reopen(reason));
    EXPECT_EQ(reason, w.refusal);
    EXPECT_TRUE(w.connection.Lost());
    w.Click();
    EXPECT_EQ(w.connection.GetPrimaryScreenSize().width, 0);

    w.refusal.clear();
    EXPECT_TRUE(w.connection.Reopen(reason));
    EXPECT_EQ(w.opens, 2);
    w.Click();
    EXPECT_EQ(w.Presses(), 1u);
}

} // namespace
