// What the program does when the system lets it down: screens too small or
// too large, a cursor that cannot be read, injections that are thrown away,
// timers that are refused, and numbers at the very ends of their ranges.
// Every case must end (the fake throws past a bound instead of letting a loop
// run on), show the message that is due and nothing else, and leave the
// program able to serve the next press of "Stat" normally.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/SIMouseKeyboard.h"
#include "test_platform.h"
#include "ui/Errors.h"
#include "ui/Unit1.h"

using unit_fixture::AbsoluteMove;
using unit_fixture::AppTitle;
using unit_fixture::FormRig;
using unit_fixture::LandingPoint;

namespace {

constexpr std::int32_t Lowest = unit_fixture::Int32Min;
constexpr std::int32_t Highest = unit_fixture::Int32Max;
const std::string TimersRefused = "Not enough timers available.";

// The main window on the fake platform, as the program starts.
struct Rig : FormRig {
    // The system behaves again; the window keeps what the user typed.
    void Heal()
    {
        input.screen = {1920, 1080};
        input.cursor = {0, 0};
        input.cursorReadable = true;
        input.refuseInjection = false;
        timers.timersLeft = -1;
    }
};

// ---------------------------------------------------------------------------
// Cursor moves under faults, straight through MoveCursorTo.

struct MoveFault {
    const char* name;
    ScreenSize screen;
    ScreenPoint cursor;
    bool cursorReadable;
    bool refuseInjection;
    std::int32_t x, y, maxStep;
    std::size_t injections; // records offered to the system, exactly
    ScreenPoint landing;    // where the last of them puts the cursor
    std::uint32_t delay = 0; // the pause after each step, in ms
};

const std::vector<MoveFault> MoveFaults{
    // name                                       screen          cursor          read   refuse  x       y       maxStep  n     landing
    {"screen of 0 pixels",                        {0, 0},         {700, 300},     true,  false,  500,    550,    2000,    1,    {0, 0}},
    {"screen of 0 pixels, cursor at its origin",  {0, 0},         {0, 0},         true,  false,  500,    550,    2000,    0,    {0, 0}},
    {"screen of 0 pixels across only",            {0, 1080},      {700, 300},     true,  false,  500,    550,    2000,    1,    {0, 550}},
    {"screen of 0 pixels, cursor near",           {0, 0},         {10, 10},       true,  false,  500,    550,    2000,    1,    {0, 0}},
    {"screen of 0 pixels down only",              {1920, 0},      {10, 10},       true,  false,  500,    550,    2000,    1,    {500, 0}},
    {"screen of negative size",                   {-3, -3},       {10, 10},       true,  false,  500,    550,    2000,    1,    {0, 0}},
    {"screen of 1 pixel",                         {1, 1},         {700, 300},     true,  false,  500,    550,    2000,    1,    {0, 0}},
    {"screen of 1 pixel, cursor near",            {1, 1},         {10, 10},       true,  false,  500,    550,    2000,    1,    {0, 0}},
    {"screen of 1 pixel, cursor on it",           {1, 1},         {0, 0},         true,  false,  500,    550,    2000,    0,    {0, 0}},
    {"screen of 1 pixel across only",             {1, 1080},      {10, 10},       true,  false,  500,    550,    2000,    1,    {0, 550}},
    {"screen of 2 pixels",                        {2, 2},         {0, 0},         true,  false,  500,    550,    2000,    1,    {1, 1}},
    {"screen of 2 pixels, back to the origin",    {2, 2},         {1, 1},         true,  false,  -5,     -5,     2000,    1,    {0, 0}},
    {"screen of 2 pixels, one-pixel steps",       {2, 2},         {0, 0},         true,  false,  Highest, Highest, 1,     1,    {1, 1}},
    {"screen of 70000 pixels, far corner",        {70000, 70000}, {0, 0},         true,  false,  Highest, Highest, 0,     1,    {69999, 69999}},
    {"screen of 70000 pixels, in steps",          {70000, 70000}, {0, 0},         true,  false,  69999,  35000,  2000,    35,   {69999, 35000}},
    // More pixels than absolute units: pixel 15 has no absolute coordinate of
    // its own, so the cursor goes to the first reachable pixel after it.
    {"screen of 70000 pixels, unreachable pixel", {70000, 70000}, {0, 0},         true,  false,  15,     15,     2000,    1,    {16, 16}},
    {"cursor unreadable",                         {1920, 1080},   {0, 0},         false, false,  4500,   100,    2000,    1,    {1919, 100}},
    {"cursor unreadable, one-pixel steps",        {1920, 1080},   {0, 0},         false, false,  4500,   100,    1,       1,    {1919, 100}},
    {"cursor unreadable, screen of 0 pixels",     {0, 0},         {0, 0},         false, false,  500,    550,    2000,    1,    {0, 0}},
    {"cursor unreadable, wide: one move",         {7680, 4320},   {0, 0},         false, false,  4500,   100,    2000,    1,    {4500, 100}},
    {"cursor unreadable, wide: one pause after it", {7680, 4320}, {0, 0},         false, false,  4500,   100,    2000,    1,    {4500, 100}, 3},
    {"cursor unreadable, target off the screen",  {7680, 4320},   {0, 0},         false, false,  -50,    9000,   2000,    1,    {0, 4319}},
    {"every injection refused",                   {1920, 1080},   {0, 0},         true,  true,   1919,   1079,   2000,    1,    {0, 0}},
    {"every injection refused, one-pixel steps",  {1920, 1080},   {0, 0},         true,  true,   1919,   1079,   1,       1919, {0, 0}},
    {"every injection refused, three steps",      {7680, 4320},   {0, 0},         true,  true,   4500,   100,    2000,    3,    {0, 0}},
    {"far right and down",                        {1920, 1080},   {0, 0},         true,  false,  2000000000, 2000000000, 2000, 1, {1919, 1079}},
    {"far right on a wide screen: two steps",     {3840, 2160},   {0, 0},         true,  false,  2000000000, 5,  2000,    2,    {3839, 5}},
    {"far left and up",                           {1920, 1080},   {1000, 500},    true,  false,  -2000000000, -2000000000, 2000, 1, {0, 0}},
    {"lowest target",                             {1920, 1080},   {960, 540},     true,  false,  Lowest, Lowest, 2000,    1,    {0, 0}},
    {"highest target",                            {1920, 1080},   {960, 540},     true,  false,  Highest, Highest, 2000,  1,    {1919, 1079}},
    {"highest target from the origin",            {1920, 1080},   {0, 0},         true,  false,  Highest, Highest, 2000,  1,    {1919, 1079}},
    {"lowest target from the far corner",         {1920, 1080},   {1919, 1079},   true,  false,  Lowest, Lowest, 2000,    1,    {0, 0}},
    {"cursor at the lowest end, no step limit",   {1920, 1080},   {Lowest, Lowest}, true, false, Highest, Highest, 0,     1,    {1919, 1079}},
    {"lowest x, highest y",                       {1920, 1080},   {960, 540},     true,  false,  Lowest, Highest, 2000,   1,    {0, 1079}},
    {"lowest x across a 2560 screen",             {2560, 1440},   {2559, 0},      true,  false,  Lowest, Highest, 2000,   2,    {0, 1439}},
    {"highest target in one-pixel steps",         {1920, 1080},   {1900, 1070},   true,  false,  Highest, Highest, 1,     19,   {1919, 1079}},
    {"MaxStep lowest",                            {1920, 1080},   {0, 0},         true,  false,  1919,   1079,   Lowest,  1,    {1919, 1079}},
    {"MaxStep lowest, corner to corner, wide",    {7680, 4320},   {0, 4319},      true,  false,  7679,   0,      Lowest,  1,    {7679, 0}},
    {"MaxStep -1",                                {1920, 1080},   {0, 0},         true,  false,  1919,   1079,   -1,      1,    {1919, 1079}},
    {"MaxStep -1, back to the origin, wide",      {7680, 4320},   {7679, 4319},   true,  false,  0,      0,      -1,      1,    {0, 0}},
    {"MaxStep 0",                                 {1920, 1080},   {0, 0},         true,  false,  1919,   1079,   0,       1,    {1919, 1079}},
    {"MaxStep 0, however far, wide",              {7680, 4320},   {0, 0},         true,  false,  7000,   4000,   0,       1,    {7000, 4000}},
    {"MaxStep 1",                                 {1920, 1080},   {0, 0},         true,  false,  1919,   1079,   1,       1919, {1919, 1079}},
    {"MaxStep highest",                           {1920, 1080},   {0, 0},         true,  false,  1919,   1079,   Highest, 1,    {1919, 1079}},
    {"MaxStep highest to the lowest target",      {1920, 1080},   {1919, 1079},   true,  false,  Lowest, Lowest, Highest, 1,    {0, 0}},
    // A cursor off the primary screen: the path starts from the screen's
    // nearest point, so however far away it is reported, one step of 2000.
    {"cursor far off on another monitor",         {1920, 1080},   {-32768, -32768}, true, false, 500,    550,    2000,    1,    {500, 550}},
    {"cursor reported at the lowest coordinates", {1920, 1080},   {Lowest, Lowest}, true, false, 500,    550,    2000,    1,    {500, 550}},
    {"cursor just off the edge, target on it",    {1920, 1080},   {-5, 550},      true,  false,  0,      550,    2000,    1,    {0, 550}},
};

// The largest absolute coordinate a move needs on an axis: 65535, except on
// an axis with more pixels than absolute units, whose last pixel only 65536
// reaches (the system keeps it on the screen).
std::int32_t LargestAbsolute(std::int32_t extent)
{
    return extent > 65536 ? 65536 : 65535;
}

// Each record is a plain absolute move with coordinates the system takes
// (never 0, which some systems ignore).
void ExpectWellFormedMoves(const std::vector<MouseRecord>& records, ScreenSize screen)
{
    for (const MouseRecord& record : records) {
        EXPECT_EQ(record.dwFlags, AbsoluteMove);
        EXPECT_GE(record.dx, 1);
        EXPECT_LE(record.dx, LargestAbsolute(screen.width));
        EXPECT_GE(record.dy, 1);
        EXPECT_LE(record.dy, LargestAbsolute(screen.height));
    }
}

// With a step limit, the cursor never jumps further than it on either axis,
// starting from where it stood (on the screen, the system keeps it there).
void ExpectStepsWithinLimit(const MoveFault& row, const std::vector<MouseRecord>& records)
{
    if (row.maxStep <= 0 || !row.cursorReadable || row.screen.width > 65536 || row.screen.height > 65536)
        return;
    ScreenPoint from{std::clamp(row.cursor.x, 0, std::max(row.screen.width, 1) - 1),
                     std::clamp(row.cursor.y, 0, std::max(row.screen.height, 1) - 1)};
    for (const MouseRecord& record : records) {
        const ScreenPoint to = LandingPoint(record, row.screen);
        EXPECT_LE(std::abs(to.x - from.x), row.maxStep) << "step from " << from << " to " << to;
        EXPECT_LE(std::abs(to.y - from.y), row.maxStep) << "step from " << from << " to " << to;
        from = to;
    }
}

TEST(FaultTable, MovesEndOnTheScreenInBoundedStepsAndTheNextPressWorks)
{
    for (const MoveFault& row : MoveFaults) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.input.screen = row.screen;
        rig.input.cursor = row.cursor;
        rig.input.cursorReadable = row.cursorReadable;
        rig.input.refuseInjection = row.refuseInjection;
        rig.input.injectionLimit = row.injections;

        // The fake throws once the row's count is passed: a loop that does
        // not end fails here instead of hanging.
        EXPECT_NO_THROW(MoveCursorTo(row.x, row.y, row.maxStep, row.delay));

        EXPECT_EQ(rig.input.injectionAttempts, row.injections);
        EXPECT_EQ(rig.input.sleeps, std::vector<std::uint32_t>(row.delay == 0 ? 0 : row.injections, row.delay));
        if (row.refuseInjection) {
            EXPECT_TRUE(rig.input.records.empty());
        } else {
            EXPECT_EQ(rig.input.records.size(), row.injections);
            if (row.injections > 0 && !rig.input.records.empty()) {
                EXPECT_EQ(LandingPoint(rig.input.records.back(), row.screen), row.landing);
            }
            ExpectWellFormedMoves(rig.input.records, row.screen);
            ExpectStepsWithinLimit(row, rig.input.records);
        }

        // The program carries on: a position test with the design values.
        rig.Heal();
        rig.form.CheckBox1.Checked = true;
        rig.input.records.clear();
        rig.input.injectionLimit = rig.input.injectionAttempts + 1;
        rig.Press();
        EXPECT_TRUE(rig.display.shown.empty());
        EXPECT_EQ(rig.input.records.size(), 1u);
        if (!rig.input.records.empty()) {
            EXPECT_EQ(LandingPoint(rig.input.records.back(), rig.input.screen), (ScreenPoint{500, 550}));
        }
    }
}

// ---------------------------------------------------------------------------
// Presses of "Stat" under faults, one after another on the same window.

struct Press {
    int timersLeft = -1; // timers the system still grants (-1: no limit)
    bool refuseInjection = false;
    const char* x = "500";
    const char* y = "550";
    const char* period = "5";
    const char* runLength = "9000";
    std::optional<std::string> message{}; // the one error this press shows
    std::optional<ScreenPoint> landing = ScreenPoint{500, 550}; // none: no move reaches the system
    std::uint64_t thenMs = 100;  // virtual time that passes after the press
    std::size_t clicks = 0;      // left clicks that reach the system meanwhile
    bool clicking = false;       // the click timer has a system timer afterwards
    bool stopping = false;       // the stop timer has one afterwards, and is enabled
    std::optional<std::uint32_t> clickPeriod{}; // the period it is served at
    std::optional<std::uint32_t> stopPeriod{};
    std::optional<std::size_t> attempts{}; // records offered, press and ticks
};

struct PressFault {
    const char* name;
    std::vector<Press> presses;
};

const std::vector<PressFault> PressFaults{
    // A refused timer keeps its Enabled flag, so the same values arm nothing
    // for it again; only a changed value re-arms it.
    {"click timer refused",
     {{.timersLeft = 0, .message = TimersRefused, .thenMs = 1000},
      {.thenMs = 9000},
      {.clicks = 20, .clicking = true, .stopping = true}}},
    // Without its stop timer a run would never end: the run stops at once,
    // and the next press starts afresh.
    {"stop timer refused",
     {{.timersLeft = 1, .message = TimersRefused, .thenMs = 10000},
      {.clicks = 20, .clicking = true, .stopping = true},
      {.runLength = "1002", .thenMs = 1002, .clicks = 200}}},
    {"both timers refused, one press each",
     {{.timersLeft = 0, .message = TimersRefused},
      {.timersLeft = 0, .message = TimersRefused},
      {.thenMs = 10000, .clicks = 1800},
      {.period = "6", .runLength = "9001", .clicks = 16, .clicking = true, .stopping = true}}},
    {"click timer refused on a new period during a run",
     {{.clicks = 20, .clicking = true, .stopping = true},
      {.timersLeft = 0, .period = "7", .message = TimersRefused, .thenMs = 8900},
      {.period = "7", .clicks = 14, .clicking = true, .stopping = true}}},
    // The rest of the press is skipped: the new run length is not applied,
    // so the run, without clicks, still ends 9000 ms after the first press;
    // a press with the design values then clicks from 3200 ms to that end
    // (the stop due at 9000 ms goes before the tick due then).
    {"click timer refused on a new period and run length during a run",
     {{.clicks = 20, .clicking = true, .stopping = true},
      {.timersLeft = 0, .period = "10", .runLength = "3000", .message = TimersRefused, .thenMs = 3100,
       .stopping = true, .stopPeriod = 9000u},
      {.thenMs = 5800, .clicks = 1159}}},
    {"stop timer refused on a new run length during a run",
     {{.clicks = 20, .clicking = true, .stopping = true},
      {.timersLeft = 0, .runLength = "5000", .message = TimersRefused, .thenMs = 10000},
      {.runLength = "1002", .thenMs = 1002, .clicks = 200}}},
    {"period of 4294967295 written -1",
     {{.period = "-1", .thenMs = 8999, .clicking = true, .stopping = true, .clickPeriod = 2147483647u},
      {.period = "-1", .thenMs = 1},
      {.clicks = 20, .clicking = true, .stopping = true}}},
    {"run length of 4294967295 written $FFFFFFFF",
     {{.runLength = "$FFFFFFFF", .thenMs = 100000, .clicks = 20000, .clicking = true, .stopping = true,
       .stopPeriod = 2147483647u},
      {.runLength = "1002", .thenMs = 1002, .clicks = 200}}},
    {"every injection refused during a run",
     {{.refuseInjection = true, .landing = std::nullopt, .clicking = true, .stopping = true, .attempts = 41},
      {.clicks = 20, .clicking = true, .stopping = true, .attempts = 41}}},
    {"extreme targets typed",
     {{.x = "-2147483648", .y = "2147483647", .landing = ScreenPoint{0, 1079}, .clicks = 20, .clicking = true,
       .stopping = true, .attempts = 41},
      {.x = "$7FFFFFFF", .y = "$80000000", .landing = ScreenPoint{1919, 0}, .clicks = 20, .clicking = true,
       .stopping = true, .attempts = 41}}},
    {"target beyond the 32-bit range typed",
     {{.x = "2147483648", .message = "'2147483648' is not a valid integer value.", .landing = std::nullopt},
      {.clicks = 20, .clicking = true, .stopping = true}}},
};

void Apply(Rig& rig, const Press& press)
{
    rig.timers.timersLeft = press.timersLeft;
    rig.input.refuseInjection = press.refuseInjection;
    rig.form.Edit1.Text = press.x;
    rig.form.Edit2.Text = press.y;
    rig.form.Edit5.Text = press.period;
    rig.form.Edit6.Text = press.runLength;
    // Bounds every loop: a move may take a few steps, each tick two records.
    rig.input.injectionLimit = rig.input.injectionAttempts + 4 + 2 * press.thenMs;
}

void ExpectMessage(const Rig& rig, std::size_t shownBefore, const Press& press)
{
    const auto& shown = rig.display.shown;
    ASSERT_EQ(shown.size() - shownBefore, press.message ? 1u : 0u);
    if (press.message) {
        EXPECT_EQ(shown.back().title, AppTitle);
        EXPECT_EQ(shown.back().text, *press.message);
    }
}

void ExpectMove(const Rig& rig, std::size_t recordsBefore, const Press& press)
{
    const auto& records = rig.input.records;
    if (!press.landing) {
        EXPECT_EQ(records.size(), recordsBefore);
        return;
    }
    ASSERT_GT(records.size(), recordsBefore);
    EXPECT_EQ(records.back().dwFlags, AbsoluteMove);
    EXPECT_EQ(LandingPoint(records.back(), rig.input.screen), *press.landing);
}

void ExpectTimers(const Rig& rig, const Press& press)
{
    EXPECT_EQ(rig.timers.Running(rig.form.Timer1), press.clicking);
    EXPECT_EQ(rig.timers.Running(rig.form.Timer2), press.stopping);
    EXPECT_EQ(rig.form.Timer2.Enabled(), press.stopping) << "the stop timer's flag";
    if (press.clickPeriod && press.clicking) {
        EXPECT_EQ(rig.timers.Period(rig.form.Timer1), *press.clickPeriod);
    }
    if (press.stopPeriod && press.stopping) {
        EXPECT_EQ(rig.timers.Period(rig.form.Timer2), *press.stopPeriod);
    }
}

TEST(FaultTable, PressesShowTheDueErrorAndLaterPressesStillWork)
{
    for (const PressFault& row : PressFaults) {
        Rig rig;
        for (std::size_t i = 0; i < row.presses.size(); ++i) {
            SCOPED_TRACE(std::string(row.name) + ", press " + std::to_string(i + 1));
            const Press& press = row.presses[i];
            Apply(rig, press);
            const std::size_t shownBefore = rig.display.shown.size();
            const std::size_t recordsBefore = rig.input.records.size();
            const std::size_t attemptsBefore = rig.input.injectionAttempts;

            rig.Press();
            ExpectMove(rig, recordsBefore, press);
            const std::size_t clicksBefore = rig.input.leftClickTimes.size();
            rig.timers.Advance(press.thenMs);

            ExpectMessage(rig, shownBefore, press);
            EXPECT_EQ(rig.input.leftClickTimes.size() - clicksBefore, press.clicks);
            ExpectTimers(rig, press);
            if (press.attempts) {
                EXPECT_EQ(rig.input.injectionAttempts - attemptsBefore, *press.attempts);
            }
        }
    }
}

} // namespace
