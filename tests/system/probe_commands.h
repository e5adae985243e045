#pragma once
// What the input probes share: opening the services and handing them to the
// mouse module, choosing the command named first, reading the points and
// button codes they are given, and moving the cursor and pressing and
// releasing the buttons through the mouse module as the program does.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "input/InputServices.h"
#include "input/SIMouseKeyboard.h"
#include "ui/Button1Move.h"

inline bool ParseProbeNumber(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// Pairs of X Y; false, after saying why, when they are not.
inline bool ParseProbePoints(const char* tool, int count, char** args, std::vector<ScreenPoint>& points)
{
    if (count % 2 != 0) {
        std::fprintf(stderr, "%s: want pairs of X Y\n", tool);
        return false;
    }
    for (int i = 0; i < count; i += 2) {
        long long x = 0;
        long long y = 0;
        if (!ParseProbeNumber(args[i], INT32_MIN, INT32_MAX, x) || !ParseProbeNumber(args[i + 1], INT32_MIN, INT32_MAX, y)) {
            std::fprintf(stderr, "%s: bad point %s %s\n", tool, args[i], args[i + 1]);
            return false;
        }
        points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
    return true;
}

// The cursor move a press of the program's button makes, to (x, y).
inline void ProbeMove(std::int32_t x, std::int32_t y)
{
    MoveCursorTo(x, y, Button1MoveMaxStep, Button1MoveStepDelay);
}

// A button code: left, right or middle by the module's own codes, or any
// number (0-65535), so that codes naming no button can be sent too.
inline bool ParseButtonCode(const char* text, std::uint16_t& code)
{
    const std::string name = text;
    if (name == "left" || name == "right" || name == "middle") {
        code = name == "left" ? VK_LBUTTON_CODE : name == "right" ? VK_RBUTTON_CODE : VK_MBUTTON_CODE;
        return true;
    }
    long long number = 0;
    if (!ParseProbeNumber(text, 0, 65535, number))
        return false;
    code = static_cast<std::uint16_t>(number);
    return true;
}

// MouseButtonDown and MouseButtonUp for each code (ParseButtonCode); false,
// after saying why, on a bad code, before anything is pressed.
inline bool ProbeClicks(const char* tool, int count, char** args)
{
    std::vector<std::uint16_t> codes;
    for (int i = 0; i < count; ++i) {
        std::uint16_t code = 0;
        if (!ParseButtonCode(args[i], code)) {
            std::fprintf(stderr, "%s: bad button code %s (want left, right, middle or a number)\n", tool, args[i]);
            return false;
        }
        codes.push_back(code);
    }
    for (const std::uint16_t code : codes) {
        MouseButtonDown(code);
        MouseButtonUp(code);
    }
    return true;
}

// A command of a probe: its name, what follows it in the usage line, and
// what it does with the arguments after its name.
struct ProbeCommand {
    const char* name;
    const char* arguments;
    std::function<int(int count, char** args)> run;
};

// A probe's main: open(reason) gives the services (null, with the reason,
// when there are none: exit 1), the mouse module is initialized with them,
// and the command named by argv[1] among commands(services) runs on the
// arguments after it. An unknown command prints the usage and gives 2.
template <typename Open, typename Commands>
int RunProbe(const char* tool, int argc, char** argv, Open open, Commands commands)
{
    std::string reason;
    const auto services = open(reason);
    if (!services) {
        std::fprintf(stderr, "%s: %s\n", tool, reason.c_str());
        return 1;
    }
    InitializeSIMouseKeyboard(*services);
    const std::string name = argc > 1 ? argv[1] : "";
    std::string usage;
    for (const ProbeCommand& command : commands(*services)) {
        if (name == command.name)
            return command.run(argc - 2, argv + 2);
        usage += usage.empty() ? " " : " | ";
        usage += command.name;
        if (command.arguments[0] != '\0') {
            usage += ' ';
            usage += command.arguments;
        }
    }
    std::fprintf(stderr, "usage: %s%s\n", tool, usage.c_str());
    return 2;
}
