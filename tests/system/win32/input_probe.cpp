// Drives the mouse module over the real Windows input services and checks
// what the system did with it.
//   input_probe.exe moves          carries the cursor to targets across the
//                                  screen, its corners and far beyond it, and
//                                  checks GetCursorPos after each move
//   input_probe.exe buttons X Y    carries the cursor to (X, Y), then presses
//                                  and releases button codes 0 1 2 3 4 8 in
//                                  that order (a window there records them)
//   input_probe.exe build          what code runs: the pointer size, whether
//                                  Windows runs it as 32-bit code on a 64-bit
//                                  system (WOW64), and the size of the INPUT
//                                  record the module sends
// Prints one line per case; exits 1 if any move missed its pixel.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "input/SIMouseKeyboard.h"
#include "platform/win32/win32_input.h"
#include "tests/system/probe_commands.h"

namespace {

constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
// The steps the program's own move takes; the cases that vary it say so.
constexpr std::int32_t ProgramStep = Button1MoveMaxStep;

struct MoveCase {
    const char* what;
    std::int32_t x, y;
    std::int32_t maxStep;
};

std::vector<MoveCase> MoveCases(std::int32_t w, std::int32_t h)
{
    std::vector<MoveCase> cases = {
        {"top-left corner", 0, 0, ProgramStep},
        {"top-right corner", w - 1, 0, ProgramStep},
        {"bottom-right corner", w - 1, h - 1, ProgramStep},
        {"bottom-left corner", 0, h - 1, ProgramStep},
        {"centre", w / 2, h / 2, ProgramStep},
        {"one in from the top-left", 1, 1, ProgramStep},
        {"one in from the bottom-right", w - 2, h - 2, ProgramStep},
        {"the design's point", 500, 550, ProgramStep},
        {"x 2500", 2500, 700, ProgramStep},
        {"far right, just above", 2000000000, -5, ProgramStep},
        {"far left, far below", -5, 2000000000, ProgramStep},
        {"smallest integers", Min32, Min32, ProgramStep},
        {"largest integers", Max32, Max32, ProgramStep},
        {"one past the corner", w, h, ProgramStep},
        {"one before the origin", -1, -1, ProgramStep},
        {"no step limit", w / 3, h / 7, 0},
        {"negative step limit", w - 3, 5, -1},
        {"steps of 7", 7, h - 8, 7},
        {"steps of 333", w - 333, 333, 333},
    };
    // Pixels across and down at odd spacings: the mapping must be exact on
    // every one of them, not only at round numbers.
    for (std::int32_t x = 0; x < w; x += 61)
        cases.push_back({"across", x, h / 2 + 1, ProgramStep});
    for (std::int32_t y = 0; y < h; y += 59)
        cases.push_back({"down", w / 2 - 1, y, ProgramStep});
    return cases;
}

std::int32_t ClampInto(std::int32_t value, std::int32_t extent)
{
    return std::clamp<std::int32_t>(value, 0, extent - 1);
}

int CheckMoves()
{
    const std::int32_t w = GetSystemMetrics(SM_CXSCREEN);
    const std::int32_t h = GetSystemMetrics(SM_CYSCREEN);
    std::printf("screen %ld x %ld\n", static_cast<long>(w), static_cast<long>(h));
    int failed = 0;
    int passed = 0;
    for (const MoveCase& c : MoveCases(w, h)) {
        MoveCursorTo(c.x, c.y, c.maxStep, 0);
        POINT got{-1, -1};
        GetCursorPos(&got);
        const long wantX = ClampInto(c.x, w);
        const long wantY = ClampInto(c.y, h);
        const bool ok = got.x == wantX && got.y == wantY;
        std::printf("%s %s: to (%ld, %ld) step %ld: want (%ld, %ld), got (%ld, %ld)\n", ok ? "ok  " : "FAIL", c.what,
                    static_cast<long>(c.x), static_cast<long>(c.y), static_cast<long>(c.maxStep), wantX, wantY,
                    static_cast<long>(got.x), static_cast<long>(got.y));
        (ok ? passed : failed) += 1;
    }
    std::printf("moves: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

int SendButtons(std::int32_t x, std::int32_t y)
{
    ProbeMove(x, y);
    POINT at{-1, -1};
    GetCursorPos(&at);
    std::printf("cursor at (%ld, %ld)\n", static_cast<long>(at.x), static_cast<long>(at.y));
    if (at.x != x || at.y != y)
        return 1;
    // Codes that name no button come between real ones: anything they
    // injected would show up out of order in the recorder's log.
    constexpr std::uint16_t codes[] = {0, VK_LBUTTON_CODE, VK_RBUTTON_CODE, 3, VK_MBUTTON_CODE, 8};
    for (const std::uint16_t code : codes) {
        MouseButtonDown(code);
        Sleep(100);
        MouseButtonUp(code);
        Sleep(100);
    }
    std::printf("buttons sent\n");
    return 0;
}

int PrintBuild()
{
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64))
        return 1;
    std::printf("pointer-bytes %u wow64 %d input-bytes %u\n", static_cast<unsigned>(sizeof(void*)), wow64 ? 1 : 0,
                static_cast<unsigned>(sizeof(INPUT)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    SetProcessDPIAware(); // screen pixels, not scaled ones
    _setmode(_fileno(stdout), _O_BINARY); // lines end in "\n" alone
    Win32InputServices services;
    InitializeSIMouseKeyboard(services);
    if (argc == 2 && std::string_view(argv[1]) == "moves")
        return CheckMoves();
    if (argc == 4 && std::string_view(argv[1]) == "buttons")
        return SendButtons(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && std::string_view(argv[1]) == "build")
        return PrintBuild();
    std::fprintf(stderr, "usage: input_probe moves | buttons X Y | build\n");
    return 2;
}
