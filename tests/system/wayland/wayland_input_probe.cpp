// Drives the mouse module over the input services the program would choose
// for this session, as the program does. Where the pointer lands is seen by
// a window under it (wayland_click_target), since no Wayland client may read
// the pointer.
//
//   wayland_input_probe move X Y [X Y ...]    MoveCursorTo(X, Y, 2000, 0) each
//   wayland_input_probe click CODE [CODE ...]  MouseButtonDown(CODE), MouseButtonUp(CODE)
//   wayland_input_probe screen                 prints the primary screen "W H"
//
// After each move and at the end it waits for a round trip, so the
// compositor has handled everything sent by the time it returns.

#include <cstdio>
#include <string>
#include <vector>

#include "input/SIMouseKeyboard.h"
#include "platform/linux_input.h"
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
        MoveCursorTo(p.x, p.y, 2000, 0);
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

} // namespace

int main(int argc, char** argv)
{
    std::string reason;
    const auto services = OpenLinuxInputServices(reason);
    if (!services) {
        std::fprintf(stderr, "wayland_input_probe: %s\n", reason.c_str());
        return 1;
    }
    InitializeSIMouseKeyboard(*services);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "move")
        return Move(*services, argc - 2, argv + 2);
    if (command == "click")
        return Click(*services, argc - 2, argv + 2);
    if (command == "screen") {
        ScreenPoint unused;
        if (services->GetCursorPos(unused)) {
            std::fprintf(stderr, "wayland_input_probe: the services claim to read the pointer\n");
            return 1;
        }
        const ScreenSize s = services->GetPrimaryScreenSize();
        std::printf("%d %d\n", s.width, s.height);
        return 0;
    }
    std::fprintf(stderr, "usage: wayland_input_probe move X Y... | click CODE... | screen\n");
    return 2;
}
