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

// The test's clock, for how long records wait.
std::uint32_t Now = 0;
std::uint32_t TestClock()
{
    return Now;
}

struct World {
    std::vector<std::string> calls;
    bool firstEnded = false;
    LosableWay* first = new LosableWay(calls, firstEnded);
    // What the opener is asked and answers: at once, or when the test says
    // (Answer), as a desktop's session answers from the event loop.
    int opens = 0;
    bool secondEnded = false;
    LosableWay* second = nullptr;
    std::string refusal;
    bool answersLater = false;
    WayOpened pending;
    bool openingEnded = false;
    std::vector<bool> firstEndedAtOpen;
    std::vector<std::string> lost;

    struct Opening : WayOpening {
        bool& ended;
        explicit Opening(bool& e) : ended(e) { ended = false; }
        ~Opening() override { ended = true; }
    };

    LinuxPointerInput connection{std::unique_ptr<PointerWay>(first),
                                 [this](WayOpened opened) -> std::unique_ptr<WayOpening> {
                                     ++opens;
                                     firstEndedAtOpen.push_back(firstEnded);
                                     if (answersLater) {
                                         pending = std::move(opened);
                                         return std::make_unique<Opening>(openingEnded);
                                     }
                                     Answer(std::move(opened));
                                     return nullptr;
                                 },
                                 TestClock};

    void Answer(WayOpened opened)
    {
        if (!refusal.empty())
            return opened(nullptr, refusal);
        second = new LosableWay(calls, secondEnded);
        opened(std::unique_ptr<PointerWay>(second), {});
    }
    void AnswerNow() { Answer(std::exchange(pending, nullptr)); }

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

TEST(LinuxInputLoss, WhileAWayOpensTheWindowGoesOnAndItsRecordsWaitInOrderForIt)
{
    World w;
    InitializeSIMouseKeyboard(w.connection);
    w.first->Lost("the session ended");
    w.answersLater = true;
    Now = 1000;

    std::string reason;
    ASSERT_TRUE(w.connection.Reopen(reason)) << "the press waits for no desktop";
    EXPECT_TRUE(w.connection.Opening());
    EXPECT_FALSE(w.connection.Lost());
    // A move made meanwhile counts on the monitors as last known.
    EXPECT_EQ(w.connection.GetPrimaryScreenSize().width, 1920);
    MoveCursorTo(100, 200, 2000, 0);
    w.Click();
    Now += SessionRenewalMilliseconds;
    MouseRecord right;
    right.dwFlags = MOUSE_RIGHTDOWN | MOUSE_RIGHTUP;
    w.connection.SendMouseInput(right);
    EXPECT_EQ(w.Presses(), 0u) << "a record went out before any way served";

    w.calls.clear();
    w.AnswerNow();
    EXPECT_FALSE(w.connection.Opening());
    EXPECT_TRUE(w.openingEnded);
    const std::vector<std::string> want{"begin", "move 100 200 in 0 0 1920x1080", "send",  "begin", "press 272", "release 272",
                                        "send",  "begin",                         "press 273", "release 273", "send"};
    EXPECT_EQ(w.calls, want);
    EXPECT_EQ(w.lost.size(), 1u) << "told more than the first loss";
    FinalizeSIMouseKeyboard();
}

TEST(LinuxInputLoss, AWayThatFailsToOpenLaterIsToldAsALossAndItsRecordsAreDropped)
{
    World w;
    w.first->Lost("the session ended");
    w.answersLater = true;
    std::string reason;
    ASSERT_TRUE(w.connection.Reopen(reason));
    w.Click();
    w.refusal = "the desktop refused remote control of the pointer (the request was declined)";
    w.AnswerNow();

    EXPECT_EQ(w.lost, (std::vector<std::string>{"the session ended", w.refusal}));
    EXPECT_TRUE(w.connection.Lost());
    EXPECT_FALSE(w.connection.Opening());
    // The next press asks anew.
    w.refusal.clear();
    ASSERT_TRUE(w.connection.Reopen(reason));
    EXPECT_EQ(w.opens, 2);
    w.AnswerNow();
    w.Click();
    EXPECT_EQ(w.Presses(), 1u) << "the refused opening's click went out, or the new way's did not";
}

TEST(LinuxInputLoss, RecordsThatWaitTooLongAreDroppedAndToldThenAPressGoesOnWithTheSameOpening)
{
    World w;
    w.first->Lost("the session ended");
    w.answersLater = true;
    Now = 50;
    std::string reason;
    ASSERT_TRUE(w.connection.Reopen(reason));
    w.Click();
    Now += SessionRenewalMilliseconds + 1;
    w.Click();

    ASSERT_EQ(w.lost.size(), 2u);
    EXPECT_NE(w.lost[1].find("not sent"), std::string::npos) << w.lost[1];
    EXPECT_TRUE(w.connection.Lost());
    w.Click();

    // The desktop's dialog is still up: the next press does not ask again.
    ASSERT_TRUE(w.connection.Reopen(reason));
    EXPECT_EQ(w.opens, 1);
    w.Click();
    w.AnswerNow();
    EXPECT_EQ(w.Presses(), 1u) << "only the click made after the new press goes out";
    EXPECT_EQ(w.lost.size(), 2u);

    // Records that waited too long when the way comes are not sent late.
    w.second->Lost("closed");
    ASSERT_TRUE(w.connection.Reopen(reason));
    w.Click();
    Now += SessionRenewalMilliseconds + 1;
    w.AnswerNow();
    EXPECT_EQ(w.Presses(), 1u);
    ASSERT_EQ(w.lost.size(), 4u);
    EXPECT_NE(w.lost[3].find("not sent"), std::string::npos) << w.lost[3];
    EXPECT_FALSE(w.connection.Lost()) << "the way that came serves the next press";
}

} // namespace

// A program started with no way yet, whose first opening the user declined:
// no monitors are known, so a press cannot place its move before the new way
// serves. It waits, and is made again once the way serves; with the monitors
// known (a way that served, then was lost) a press goes on at once.
TEST(LinuxInputLoss, APressBeforeAnyWayToldTheMonitorsWaitsForTheWayAndIsMadeAgain)
{
    std::vector<std::string> calls;
    bool ended = false;
    WayOpened pending;
    std::string refusal = "the desktop refused remote control of the pointer (the request was declined)";
    LinuxPointerInput connection(nullptr, [&](WayOpened opened) -> std::unique_ptr<WayOpening> {
        pending = std::move(opened);
        return std::make_unique<WayOpening>();
    });
    std::vector<bool> served;
    connection.OnServing([&](bool pressWaited) { served.push_back(pressWaited); });
    std::vector<std::string> lost;
    connection.OnLost([&](const std::string& reason) { lost.push_back(reason); });
    const auto answer = [&] {
        WayOpened opened = std::exchange(pending, nullptr);
        if (!refusal.empty())
            return opened(nullptr, refusal);
        opened(std::make_unique<LosableWay>(calls, ended), {});
    };

    std::string reason;
    ASSERT_TRUE(connection.Reopen(reason));
    // The window stands while the desktop asks: a press then waits too.
    EXPECT_TRUE(connection.PressWaits());
    answer();
    ASSERT_EQ(lost, (std::vector<std::string>{refusal}));

    refusal.clear();
    ASSERT_TRUE(connection.Reopen(reason));
    EXPECT_TRUE(connection.PressWaits());
    EXPECT_EQ(connection.GetPrimaryScreenSize().width, 0) << "a move could be placed on monitors nobody told";
    answer();
    EXPECT_EQ(served, (std::vector<bool>{true}));
    EXPECT_TRUE(calls.empty()) << "a record went out before the press was made again";
    EXPECT_FALSE(connection.PressWaits());

    // Lost after serving: the monitors it told stand for the next press.
    dynamic_cast<LosableWay*>(connection.Way())->Lost("the session ended");
    ASSERT_TRUE(connection.Reopen(reason));
    EXPECT_FALSE(connection.PressWaits());
    EXPECT_EQ(connection.GetPrimaryScreenSize().width, 1920);
    answer();
    EXPECT_EQ(served, (std::vector<bool>{true, false}));
}
