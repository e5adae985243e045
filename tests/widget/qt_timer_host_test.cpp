// The window's timers on Qt's event loop: ticks arrive, stop when told,
// keep coming while a message box is open, and an error in a tick is shown
// instead of reaching the event loop.

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_error_display.h"
#include "platform/qt/qt_timer_host.h"
#include "widget_fixture.h"

namespace {

using widget_fixture::AppTitle;
using widget_fixture::MessageBoxCloser;
using widget_fixture::QtTimerWindowWorld;

// Generous: the machine may be busy; the bounds below never depend on it.
constexpr int WaitLimitMs = 5000;

// A host of its own and a count of the ticks its timer has had.
class QtTimerHostTicks : public ::testing::Test {
protected:
    FakeErrorDisplay display;
    QtTimerHost host{display, AppTitle};
    int ticks = 0;
};

TEST_F(QtTimerHostTicks, AnEnabledTimerTicksAndADisabledOneStops)
{
    TTimer timer(host, [&] { ++ticks; });
    timer.SetInterval(10);
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, WaitLimitMs));
    EXPECT_EQ(host.SystemTimerCount(), 1u);

    timer.SetEnabled(false);
    EXPECT_EQ(host.SystemTimerCount(), 0u);
    const int atStop = ticks;
    QTest::qWait(100);
    EXPECT_EQ(ticks, atStop);
    EXPECT_TRUE(display.shown.empty());
}

TEST_F(QtTimerHostTicks, ANewIntervalReplacesTheOldSystemTimer)
{
    TTimer timer(host, [&] { ++ticks; });
    timer.SetEnabled(true); // 1000 ms until set
    timer.SetInterval(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 900));
    // Back to a long period: the 10 ms timer must be gone, not run beside it.
    timer.SetInterval(60000);
    EXPECT_EQ(host.SystemTimerCount(), 1u);
    const int atChange = ticks;
    QTest::qWait(100);
    EXPECT_EQ(ticks, atChange);
}

TEST_F(QtTimerHostTicks, ADestroyedTimerGetsNoMoreTicks)
{
    auto timer = std::make_unique<TTimer>(host, [&] { ++ticks; });
    timer->SetInterval(5);
    timer->SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, WaitLimitMs));
    timer.reset();
    EXPECT_EQ(host.SystemTimerCount(), 0u);
    const int atDestroy = ticks;
    QTest::qWait(50); // a tick here would reach freed memory
    EXPECT_EQ(ticks, atDestroy);
}

// Busy from the first start to the last stop: a timer rearmed alone, or a
// second one beside it, changes nothing in between.
TEST_F(QtTimerHostTicks, BusyIsToldOnceAtTheFirstStartAndOnceAtTheLastStop)
{
    std::vector<bool> told;
    host.OnBusy([&](bool busy) { told.push_back(busy); });
    TTimer clicks(host, [] {});
    TTimer stop(host, [] {});
    clicks.SetInterval(5);
    clicks.SetEnabled(true);
    EXPECT_EQ(told, std::vector<bool>{true});
    clicks.SetInterval(7);
    QTest::qWait(10);
    EXPECT_EQ(told, std::vector<bool>{true}) << "a timer rearmed";
    stop.SetInterval(1000);
    stop.SetEnabled(true);
    clicks.SetEnabled(false);
    QTest::qWait(10);
    EXPECT_EQ(told, std::vector<bool>{true}) << "a timer still runs";
    stop.SetEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, WaitLimitMs));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    stop.SetEnabled(false);
    QTest::qWait(10);
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "stopping what is stopped";
}

TEST_F(QtTimerHostTicks, PeriodsMissedByABusyLoopCountAsOneTick)
{
    TTimer timer(host, [&] { ++ticks; });
    timer.SetInterval(10);
    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, WaitLimitMs));

    // Ten periods pass while the loop is held; they must not arrive as a
    // burst of ten clicks once it runs again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int afterBlock = ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > afterBlock; }, WaitLimitMs));
    EXPECT_EQ(ticks, afterBlock + 1);
}

// The system refuses a timer when the process may open no more of them.
TEST(QtTimerHostErrors, ARefusedSystemTimerRaisesTheTimerError)
{
    FakeErrorDisplay display;
    QtTimerHost host(display, AppTitle);
    TTimer timer(host, [] {});
    timer.SetInterval(10);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    std::string message;
    try {
        timer.SetEnabled(true);
    } catch (const EOutOfResources& error) {
        message = error.what();
    }
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(message, "Not enough timers available");
    EXPECT_EQ(host.SystemTimerCount(), 0u);
    // Once the system grants timers again, a change of value arms it.
    timer.SetInterval(20);
    EXPECT_EQ(host.SystemTimerCount(), 1u);
}

TEST(QtTimerHostErrors, AnErrorInATickIsShownAndTheTimerGoesOn)
{
    FakeErrorDisplay display;
    QtTimerHost host(display, AppTitle);
    int ticks = 0;
    TTimer timer(host, [&] {
        if (++ticks == 1)
            throw EConvertError("'q' is not a valid integer value");
    });
    timer.SetInterval(10);
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, WaitLimitMs));
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].title, AppTitle);
    EXPECT_EQ(display.shown[0].text, "'q' is not a valid integer value.");
}

TEST(QtTimerHostErrors, TicksGoOnWhileAMessageBoxIsOpen)
{
    QtErrorDisplay display;
    QtTimerHost host(display, AppTitle);
    int ticks = 0;
    TTimer timer(host, [&] { ++ticks; });
    timer.SetInterval(10);
    timer.SetEnabled(true);

    int ticksWhileOpen = 0;
    MessageBoxCloser closer([&] {
        const int atOpen = ticks;
        (void)QTest::qWaitFor([&] { return ticks >= atOpen + 3; }, WaitLimitMs);
        ticksWhileOpen = ticks - atOpen;
    });
    display.ShowError(AppTitle, "Not enough timers available.");
    ASSERT_TRUE(closer.seen.has_value());
    EXPECT_EQ(closer.seen->text, QString("Not enough timers available."));
    EXPECT_GE(ticksWhileOpen, 3);
}

// A whole click run on real Qt timers: the press arms both timers, the
// click timer clicks, the stop timer ends the run and nothing follows.
TEST(QtTimerHostRun, APressRunsClicksUntilTheRunLengthHasPassed)
{
    QtTimerWindowWorld<FakeErrorDisplay> world;
    const FakeInputServices& input = world.input;
    const TForm1& form = world.form;
    QtForm1Window& window = world.window;
    window.Control("Edit5")->setProperty("text", "20");
    window.Control("Edit6")->setProperty("text", "200");
    QTest::mouseClick(window.Control("Button1"), Qt::LeftButton);
    ASSERT_TRUE(form.Timer1.Enabled());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Timer2.Enabled(); }, WaitLimitMs));
    EXPECT_FALSE(form.Timer1.Enabled());
    const std::size_t clicks = input.leftClickTimes.size();
    // At most one click per 20 ms of the 200 ms run; a late loop only
    // drops ticks, it never adds any.
    EXPECT_GE(clicks, 1u);
    EXPECT_LE(clicks, 10u);
    // Every click is a press and a release, after the one cursor move.
    EXPECT_EQ(input.records.size(), 1 + 2 * clicks);
    QTest::qWait(100);
    EXPECT_EQ(input.leftClickTimes.size(), clicks);
    EXPECT_TRUE(world.display.shown.empty());
}

} // namespace
