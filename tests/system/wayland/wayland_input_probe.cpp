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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/SIMouseKeyboard.h"
#include "platform/linux_input.h"

namespace {

bool ParseInt(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// The services answer the screen's size after a round trip.
void Settle(InputServices& services)
{
    services.GetPrimaryScreenSize();
}

int Move(InputServices& services, int count, char** args)
{
    if (count % 2 != 0) {
        std::fprintf(stderr, "wayland_input_probe: want pairs of X Y\n");
        return 2;
    }
    for (int i = 0; i < count; i += 2) {
        long long x = 0;
        long long y = 0;
        if (!ParseInt(args[i], INT32_MIN, INT32_MAX, x) || !ParseInt(args[i + 1], INT32_MIN, INT32_MAX, y)) {
            std::fprintf(stderr, "wayland_input_probe: bad point %s %s\n", args[i], args[i + 1]);
            return 2;
        }
        MoveCursorTo(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 2000, 0);
        Settle(services);
    }
    return 0;
}

int Click(InputServices& services, int count, char** args)
{
    for (int i = 0; i < count; ++i) {
        long long code = 0;
        if (!ParseInt(args[i], 0, 65535, code)) {
            std::fprintf(stderr, "wayland_input_probe: bad button code %s\n", args[i]);
            return 2;
        }
        MouseButtonDown(static_cast<std::uint16_t>(code));
        MouseButtonUp(static_cast<std::uint16_t>(code));
    }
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
