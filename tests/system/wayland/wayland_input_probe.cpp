// Drives the mouse module over the input services the program would choose
// for this session, as the program does. Where the pointer lands is seen by
// a window under it (wayland_click_target), since no Wayland client may read
// the pointer.
//
//   wayland_input_probe move X Y [X Y ...]    the program's move (ProbeMove) to each
//   wayland_input_probe click CODE [CODE ...]  MouseButtonDown(CODE), MouseButtonUp(CODE);
//                                              CODE left, right, middle or a number
//   wayland_input_probe tap X Y [X Y ...]     at each point, the move, then a left click
//   wayland_input_probe screen                 prints the primary screen "W H"
//   wayland_input_probe hold                   keeps its pointer on the seat until ended;
//                                              prints "held" once it is there
//
// After each move and at the end it waits for a round trip, so the
// compositor has handled everything sent by the time it returns.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/linux_input.h"
#include "tests/system/await_way.h"
#include "tests/system/probe_commands.h"

namespace {

constexpr char Tool[] = "wayland_input_probe";

// The services answer the screen's size after a round trip.
void Settle(InputServices& services)
{
    services.GetPrimaryScreenSize();
}

int Move(InputServices& services, int count, char** args)
{
    std::vector<ScreenPoint> points;
    if (!ParseProbePoints(Tool, count, args, points))
        return 2;
    for (const ScreenPoint p : points) {
        ProbeMove(p.x, p.y);
        Settle(services);
    }
    return 0;
}

int Click(InputServices& services, int count, char** args)
{
    if (!ProbeClicks(Tool, count, args))
        return 2;
    Settle(services);
    return 0;
}

// A move and a left click at each point, in one start: a compositor may
// take a while to answer a new client (KWin 5.27 reads the client's program
// file twice, by its path and through /proc, before it offers its fake
// input; opening the services connects twice, wlroots' way tried first),
// and a test of many points would spend most of its time on that.
int Tap(InputServices& services, int count, char** args)
{
    std::vector<ScreenPoint> points;
    if (!ParseProbePoints(Tool, count, args, points))
        return 2;
    char left[] = "left";
    char* click[] = {left};
    for (int i = 0; i < count; i += 2) {
        Move(services, 2, args + i);
        Click(services, 1, click);
    }
    return 0;
}

// The primary screen's size, from services that cannot read the pointer.
int Screen(InputServices& services)
{
    ScreenPoint unused;
    if (services.GetCursorPos(unused)) {
        std::fprintf(stderr, "%s: the services claim to read the pointer\n", Tool);
        return 1;
    }
    const ScreenSize s = services.GetPrimaryScreenSize();
    std::printf("%d %d\n", s.width, s.height);
    return 0;
}

// Keeps the services' pointer on the seat until a signal ends the probe, as
// a desk's own mouse would be. A seat whose only pointer is each probe run's
// loses it when the run ends: every client binds its pointer anew when the
// next run brings one, and a click sent before a busy client has done so
// reaches nobody. The compositor's events are left unread: the few it sends
// while nothing on the desk changes fit in the socket.
int Hold(InputServices& services)
{
    Settle(services);
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

std::unique_ptr<LinuxPointerInput> Open(std::string& reason)
{
    auto way = AwaitWay(StartLinuxInputWay, reason);
    return way ? std::make_unique<LinuxPointerInput>(std::move(way)) : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    return RunProbe(Tool, argc, argv, Open, [](InputServices& services) {
        return std::vector<ProbeCommand>{
            {"move", "X Y...", [&services](int count, char** args) { return Move(services, count, args); }},
            {"click", "CODE...", [&services](int count, char** args) { return Click(services, count, args); }},
            {"tap", "X Y...", [&services](int count, char** args) { return Tap(services, count, args); }},
            {"screen", "", [&services](int, char**) { return Screen(services); }},
            {"hold", "", [&services](int, char**) { return Hold(services); }},
        };
    });
}
