// Windows platform code that a unit test can reach without a user: the
// bookkeeping of the timer host and of the application window.

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/fake/fake_platform.h"
#include "platform/win32/win32_application.h"
#include "platform/win32/win32_timer_host.h"

namespace {

// Stopping a never-started timer takes no ID; a started timer keeps a single ID however often it
// is stopped; Name gives a timer an ID without ever starting it.
TEST(Win32TimerHost, OnlyATimerThatStartsOrIsNamedTakesAnId)
{
    FakeErrorDisplay display;
    Win32TimerHost host(display, "Project1");
    TTimer never(host, [] {});
    TTimer started(host, [] {});
    TTimer named(host, [] {});

    host.StopSystemTimer(never);
    EXPECT_EQ(host.TimersWithId(), 0u) << "stopping a timer that never ran gave it an ID";

    ASSERT_TRUE(host.StartSystemTimer(started, 1000));
    host.StopSystemTimer(started);
    host.StopSystemTimer(started);
    EXPECT_EQ(host.TimersWithId(), 1u) << "a started timer keeps one ID through its stops";

    host.Name(named, 7);
    host.StopSystemTimer(named);
    EXPECT_EQ(host.TimersWithId(), 2u);
}

TEST(Win32Application, ForgetsItsWindowOnceTheSystemDestroysIt)
{
    Win32Application application("Project1");
    const HWND window = application.Handle();
    // Skipped rather than failed where the application gets no top-level window.
    if (window == nullptr)
        GTEST_SKIP() << "no top-level windows here (Wine without a display)";

    // Destroyed through the system call, not through the application, so the application must
    // learn of it from the system.
    DestroyWindow(window);

    // The application must report no handle instead of the dead one.
    EXPECT_EQ(application.Handle(), nullptr);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
