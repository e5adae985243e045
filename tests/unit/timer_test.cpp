// The timer rules over a virtual clock: when a timer is armed, re-armed or
// left alone, and what a refused system timer leaves behind.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_platform.h"
#include "ui/Errors.h"
#include "ui/Timer.h"

using unit_fixture::FakeWorld;
using unit_fixture::Started;
using unit_fixture::Stopped;

namespace {

class TimerRules : public ::testing::Test {
protected:
    FakeWorld world;
    FakeTimerHost& host = world.timers;
    std::vector<std::uint64_t> ticks; // virtual times of the handler's runs
    // The handler captures this and records the virtual clock at each run, so world, host and
    // ticks must be declared before timer: members are initialised in declaration order.
    TTimer timer{host, [this] { ticks.push_back(world.clock.now); }};
};

TEST_F(TimerRules, StartsDisabledWithOneSecondAndTicksOncePerPeriodWhenEnabled)
{
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_FALSE(timer.Enabled());
    // Ten idle seconds must neither run the handler nor start a system timer, because a new timer
    // is disabled.
    host.Advance(10000);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(host.starts, 0u);

    timer.SetEnabled(true);
    ASSERT_TRUE(host.Running(timer));
    EXPECT_EQ(host.Period(timer), 1000u);
    // Enabled at 10000 with period 1000, the 3500 ms advance ends at 13500, so the handler runs at
    // 11000, 12000 and 13000 but not yet at 14000.
    host.Advance(3500);
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{11000, 12000, 13000}));
}

TEST_F(TimerRules, SettingTheValueItAlreadyHasKeepsTheSchedule)
{
    timer.SetInterval(100);
    timer.SetEnabled(true);
    host.Advance(50);
    // Taken after the first arm, so any second start by the repeated setters below would show up
    // as a difference.
    const std::size_t starts = host.starts;

    timer.SetInterval(100);
    timer.SetEnabled(true);

    EXPECT_EQ(host.starts, starts);
    // Armed at 0 with period 100, the next run must stay at 100; a re-arm at 50 would have moved
    // it to 150.
    EXPECT_EQ(host.NextDue(timer), 100u);
}

TEST(TimerRuleTable, AChangedValueRearmsFromThisMoment)
{
    struct Case {
        const char* what;
        std::function<void(TTimer&)> change;
        std::uint64_t nextDue;
    };
    // Each case changes the timer at time 50 after arming it at 0 with period 100, and the next
    // run falls 50 plus the period then in force, e.g. 50 + 200 = 250. A detour through 7 and back
    // to 100 still re-arms, so any change counts, even one that ends on the old value.
    const Case cases[] = {
        {"a new interval", [](TTimer& t) { t.SetInterval(200); }, 50 + 200},
        {"disabled and enabled again", [](TTimer& t) { t.SetEnabled(false); t.SetEnabled(true); }, 50 + 100},
        {"to another interval and back", [](TTimer& t) { t.SetInterval(7); t.SetInterval(100); }, 50 + 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world per case keeps the clock, the start count and the timer log of one case
        // out of the next.
        FakeWorld w;
        TTimer t(w.timers, [] {});
        t.SetInterval(100);
        t.SetEnabled(true);
        w.timers.Advance(50);

        c.change(t);

        ASSERT_TRUE(w.timers.Running(t));
        EXPECT_EQ(w.timers.NextDue(t), c.nextDue);
    }
}

TEST(TimerRuleTable, IntervalZeroArmsNothing)
{
    struct Case {
        const char* what;
        std::function<void(TTimer&)> setUp;
    };
    const Case cases[] = {
        {"zero, then enabled", [](TTimer& t) { t.SetInterval(0); t.SetEnabled(true); }},
        {"enabled, then zero", [](TTimer& t) { t.SetEnabled(true); t.SetInterval(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWorld w;
        int runs = 0;
        TTimer t(w.timers, [&runs] { ++runs; });

        c.setUp(t);
        // Checked before the clock runs: a timer armed with period 0 would
        // fall due forever at the same moment.
        ASSERT_FALSE(w.timers.Running(t));
        // A million virtual milliseconds without a run shows that nothing was armed later either.
        w.timers.Advance(1000000);
        EXPECT_EQ(runs, 0);
        // A period again: the still enabled timer starts ticking.
        t.SetInterval(10);
        w.timers.Advance(100);
        EXPECT_EQ(runs, 10);
    }
}

TEST(TimerRuleTable, PeriodsBeyondTheSystemLimitAreServedAtTheLimit)
{
    struct Case {
        std::uint32_t interval;
        std::uint32_t served;
    };
    // The served period is capped at 2147483647, the largest signed 32-bit value; every interval
    // from 2147483648 up to the unsigned 32-bit maximum is served at that cap.
    const Case cases[] = {
        {1, 1},
        {2147483647u, 2147483647u},
        {2147483648u, 2147483647u},
        {4294967294u, 2147483647u},
        {4294967295u, 2147483647u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "interval " << c.interval);
        FakeWorld w;
        TTimer t(w.timers, [] {});
        t.SetInterval(c.interval);
        t.SetEnabled(true);

        EXPECT_EQ(t.Interval(), c.interval); // the timer keeps what was set
        ASSERT_TRUE(w.timers.Running(t));
        EXPECT_EQ(w.timers.Period(t), c.served);
    }
}

TEST_F(TimerRules, DisablingStopsTheTicks)
{
    timer.SetInterval(10);
    timer.SetEnabled(true);
    host.Advance(35);
    ASSERT_EQ(ticks.size(), 3u);

    timer.SetEnabled(false);
    host.Advance(1000);

    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_FALSE(host.Running(timer));
}

TEST(TimerRuleTable, ARefusedSystemTimerRaisesAndLeavesTheTimerSilent)
{
    struct Case {
        const char* what;
        bool runningBefore;
        std::function<void(TTimer&)> arm;
    };
    const Case cases[] = {
        {"enabling an idle timer", false, [](TTimer& t) { t.SetEnabled(true); }},
        {"re-arming a running timer", true, [](TTimer& t) { t.SetInterval(20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWorld w;
        int runs = 0;
        TTimer t(w.timers, [&runs] { ++runs; });
        t.SetInterval(10);
        if (c.runningBefore)
            t.SetEnabled(true);
        // With no timers left the fake host refuses the next start, which must surface as
        // EOutOfResources.
        w.timers.timersLeft = 0;

        try {
            c.arm(t);
            ADD_FAILURE() << "no error raised";
        } catch (const EOutOfResources& error) {
            EXPECT_EQ(std::string(error.what()), "Not enough timers available");
        }
        // A second of virtual time must pass without a run: in the second case the failed re-arm
        // also leaves the previously running period-10 timer stopped.
        w.timers.Advance(1000);

        EXPECT_FALSE(w.timers.Running(t));
        EXPECT_EQ(runs, 0);

        // Once the system grants timers again, the next change arms it.
        w.timers.timersLeft = -1;
        // The timer is still enabled, so changing its interval arms it; 90 ms at period 30 gives
        // three runs.
        t.SetInterval(30);
        w.timers.Advance(90);
        EXPECT_EQ(runs, 3);
    }
}

TEST(TimerLifetime, ADestroyedTimerStopsItsSystemTimer)
{
    FakeWorld world;
    auto armed = std::make_unique<TTimer>(world.timers, [] {});
    auto idle = std::make_unique<TTimer>(world.timers, [] {});
    armed->SetEnabled(true);
    // The expected log entries are built while both timers exist, since each entry is keyed by the
    // timer's address.
    const FakeTimerHost::Call start = Started(*armed);
    const FakeTimerHost::Call stop = Stopped(*armed);

    armed.reset();
    idle.reset(); // never armed: nothing to stop

    // The log must hold exactly one start and one stop of armed, in that order; destroying idle
    // adds nothing.
    EXPECT_EQ(world.timers.calls, (std::vector<FakeTimerHost::Call>{start, stop}));
}

} // namespace
