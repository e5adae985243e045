// Drives the mouse module over the real X11 services, as the program does,
// and reports where the X server's pointer ended up.
//
//   x11_input_probe move X Y [X Y ...]   the program's move (ProbeMove) to each
//                                        point; prints "X Y POINTER_X POINTER_Y"
//   x11_input_probe click CODE [CODE ...] MouseButtonDown(CODE), MouseButtonUp(CODE);
//                                        CODE left, right, middle or a number
//   x11_input_probe buttons N [N ...]     presses and releases X button N for
//                                        each, a record each, as the way sends
//                                        a button; prints "refused K", the
//                                        injections the server refused
//   x11_input_probe monitor               prints the primary monitor "X Y W H"
//   x11_input_probe desk                  prints "monitor X Y W H" for each
//                                        monitor and "virtual X Y W H", from
//                                        the primary's corner
//
// The pointer is read on a connection of its own, not through the services
// under test.

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/x11/x11_input.h"
#include "tests/system/probe_commands.h"

namespace {

constexpr char Tool[] = "x11_input_probe";

bool ReadPointer(Display* display, int& x, int& y)
{
    Window root = 0;
    Window child = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &winX, &winY, &mask) != 0;
}

int Move(LinuxPointerInput& services, int count, char** args)
{
    std::vector<ScreenPoint> points;
    if (!ParseProbePoints(Tool, count, args, points))
        return 2;
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(nullptr), &XCloseDisplay);
    Display* observer = connection.get();
    if (observer == nullptr) {
        std::fprintf(stderr, "%s: cannot open the display to read the pointer\n", Tool);
        return 2;
    }
    for (const ScreenPoint target : points) {
        ProbeMove(target.x, target.y);
        // A round trip on the services' own connection: the server has
        // then carried out every motion they sent.
        ScreenPoint unused;
        services.GetCursorPos(unused);
        int px = 0;
        int py = 0;
        if (!ReadPointer(observer, px, py))
            return 1;
        std::printf("%d %d %d %d\n", target.x, target.y, px, py);
    }
    return 0;
}

int Click(LinuxPointerInput& services, int count, char** args)
{
    if (!ProbeClicks(Tool, count, args))
        return 2;
    ScreenPoint unused;
    services.GetCursorPos(unused); // the server has handled every event
    return 0;
}

int Buttons(LinuxPointerInput& services, int count, char** args)
{
    std::vector<unsigned int> buttons;
    for (int i = 0; i < count; ++i) {
        long long button = 0;
        if (!ParseProbeNumber(args[i], 0, 255, button)) {
            std::fprintf(stderr, "%s: bad X button %s\n", Tool, args[i]);
            return 2;
        }
        buttons.push_back(static_cast<unsigned int>(button));
    }
    auto& way = dynamic_cast<X11PointerWay&>(*services.Way());
    for (const unsigned int button : buttons) {
        for (const bool press : {true, false}) {
            way.BeginRecord();
            way.QueueXButton(button, press);
            way.SendQueued();
        }
    }
    std::printf("refused %lu\n", way.RefusedInjections());
    return 0;
}

int Monitor(LinuxPointerInput& services)
{
    const MonitorRect m = services.Way()->ReadDesk().primary;
    std::printf("%d %d %d %d\n", m.x, m.y, m.width, m.height);
    return 0;
}

int Desk(LinuxPointerInput& services)
{
    services.GetPrimaryScreenSize(); // reads the monitors, as a move does
    for (const ScreenRect& m : services.GetMonitors())
        std::printf("monitor %d %d %d %d\n", m.x, m.y, m.width, m.height);
    const ScreenRect v = services.GetVirtualScreen();
    std::printf("virtual %d %d %d %d\n", v.x, v.y, v.width, v.height);
    return 0;
}

std::unique_ptr<LinuxPointerInput> OpenXTest(std::string& reason)
{
    auto way = OpenX11PointerWay(reason);
    return way ? std::make_unique<LinuxPointerInput>(std::move(way)) : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    return RunProbe(Tool, argc, argv, OpenXTest, [](LinuxPointerInput& services) {
        return std::vector<ProbeCommand>{
            {"move", "X Y...", [&services](int count, char** args) { return Move(services, count, args); }},
            {"click", "CODE...", [&services](int count, char** args) { return Click(services, count, args); }},
            {"buttons", "N...", [&services](int count, char** args) { return Buttons(services, count, args); }},
            {"monitor", "", [&services](int, char**) { return Monitor(services); }},
            {"desk", "", [&services](int, char**) { return Desk(services); }},
        };
    });
}
