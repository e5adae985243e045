// The main window's handlers over the fake platform: what a press of the
// button does with the fields, how a click run goes from start to end, and
// what a bad field leaves behind (the system's faults: faults_test.cpp).

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_platform.h"
#include "ui/FormDesign.h"
#include "ui/Unit1.h"

using unit_fixture::AbsoluteMove;
using unit_fixture::Flags;
using unit_fixture::FormRig;
using unit_fixture::LandingPoint;
using unit_fixture::LandingPoints;
using unit_fixture::Started;
using unit_fixture::Stopped;

namespace {

// The largest period the fake host serves a timer at; a longer interval is served at this value.
constexpr std::uint32_t LongestPeriod = 2147483647u;

// The window on the fake platform; `connection` is the form's way into the
// input stream (none for a platform that cannot lose it).
class ClickerWindowOn : public ::testing::Test {
protected:
    // The pointer goes straight into FormRig, so whatever it points to must already be constructed
    // when this runs; LostInput gets that by listing the connection's holder as its first base.
    explicit ClickerWindowOn(InputConnection* connection) : world(connection) {}

    FormRig world;
    // These references bind to members of world, so they must be declared after it; members are
    // initialised in declaration order.
    FakeInputServices& input = world.input;
    FakeTimerHost& timers = world.timers;
    TForm1& form = world.form;

    void Press() { world.Press(); }
    std::size_t Clicks() const { return world.Clicks(); }
    bool Idle() const { return world.Idle(); }
    std::vector<std::string> ShownTexts() const { return world.ShownTexts(); }

    // Keeps only the records whose flags are AbsoluteMove, leaving out the press and release
    // records of click ticks, so moves made during a run can be counted.
    std::vector<MouseRecord> MoveRecords() const
    {
        std::vector<MouseRecord> moves;
        std::copy_if(input.records.begin(), input.records.end(), std::back_inserter(moves),
                     [](const MouseRecord& r) { return r.dwFlags == AbsoluteMove; });
        return moves;
    }

    // Starts the design run (5 ms clicks for 9000 ms) and lets `elapsed` pass.
    void RunFor(std::uint64_t elapsed)
    {
        Press();
        // A failed ASSERT returns only from this helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(world.display.shown.empty());
        timers.Advance(elapsed);
    }

    // The run ends `ms` from now to the millisecond: running a millisecond
    // before, idle then.
    void ExpectRunEndsIn(std::uint64_t ms)
    {
        // ms must be at least 1: on an unsigned 0, ms - 1 wraps round to the largest value.
        timers.Advance(ms - 1);
        EXPECT_FALSE(Idle()) << "ended before " << ms << " ms";
        timers.Advance(1);
        EXPECT_TRUE(Idle()) << "still running after " << ms << " ms";
    }
};

class ClickerWindow : public ClickerWindowOn {
protected:
    // No connection: the fixture for a platform whose input cannot be lost.
    ClickerWindow() : ClickerWindowOn(nullptr) {}
};

std::string ConversionMessage(const std::string& text)
{
    // Built as title, ": " and the displayed text, the same way the tables join them; "abc" gives
    // "Project1: 'abc' is not a valid integer value.", the full stop coming from the error
    // display.
    return "Project1: '" + text + "' is not a valid integer value.";
}

// ---- The window as it starts ------------------------------------------------

TEST_F(ClickerWindow, StartsWithTheDesignValuesAndIdle)
{
    EXPECT_EQ(form.Caption, Form1Design().caption);
    EXPECT_EQ(form.Edit1.Text, "500");
    EXPECT_EQ(form.Edit2.Text, "550");
    EXPECT_EQ(form.Edit5.Text, "5");
    EXPECT_EQ(form.Edit6.Text, "9000");
    EXPECT_EQ(form.Button1.Caption, "Stat");
    EXPECT_FALSE(form.CheckBox1.Checked);
    // Both timers keep this interval until a press sets them from the period and run-length
    // fields.
    EXPECT_EQ(form.Timer1.Interval(), 1000u);
    EXPECT_EQ(form.Timer2.Interval(), 1000u);
    EXPECT_TRUE(Idle());
}

// A row's kind decides which lookup must find it: an Edit only through FindEdit, a CheckBox only
// through FindCheckBox, a Button only through ClickHandler, and a Label through none.
TEST_F(ClickerWindow, EveryDesignRowOfAnEditableKindFindsItsComponent)
{
    std::set<int> tabOrders;
    for (const auto& row : Form1Design().controls) {
        SCOPED_TRACE(row.name);
        TEdit* edit = form.FindEdit(row.name);
        TCheckBox* box = form.FindCheckBox(row.name);
        const bool clickable = static_cast<bool>(form.ClickHandler(row.name));
        EXPECT_EQ(edit != nullptr, row.kind == ControlKind::Edit);
        EXPECT_EQ(box != nullptr, row.kind == ControlKind::CheckBox);
        EXPECT_EQ(clickable, row.kind == ControlKind::Button);
        if (edit != nullptr) {
            EXPECT_EQ(edit->Text, row.text);
        }
        if (box != nullptr) {
            EXPECT_EQ(box->Caption, row.text);
        }
        if (row.kind != ControlKind::Label) {
            // Each row that is not a label needs a tab order of its own; together they must be
            // exactly 0 to 5.
            EXPECT_TRUE(tabOrders.insert(row.tabOrder).second) << "tab order " << row.tabOrder << " used twice";
        }
    }
    // Tab runs through every control without a gap.
    EXPECT_EQ(tabOrders, (std::set<int>{0, 1, 2, 3, 4, 5}));
    // An unknown name gives a null edit and an empty handler.
    EXPECT_EQ(form.FindEdit("Nothing"), nullptr);
    EXPECT_FALSE(form.ClickHandler("Nothing"));
}

// tabOrder must list each design row once: tab stops in ascending order, then the rows with a
// negative tab order, kept in the order of their addresses.
TEST(ClickerWindowDesign, TheTabOrderHoldsEveryControlOnceTabStopsFirstInOrder)
{
    const FormDesign& design = Form1Design();
    ASSERT_EQ(design.tabOrder.size(), design.controls.size());
    std::set<const ControlDesign*> seen;
    const ControlDesign* previous = nullptr;
    for (const ControlDesign* row : design.tabOrder) {
        SCOPED_TRACE(row->name);
        EXPECT_TRUE(seen.insert(row).second) << "listed twice";
        if (previous != nullptr && previous->tabOrder >= 0 && row->tabOrder >= 0) {
            EXPECT_LT(previous->tabOrder, row->tabOrder);
        }
        if (previous != nullptr && previous->tabOrder < 0) {
            EXPECT_LT(row->tabOrder, 0) << "a tab stop after a control that is none";
            EXPECT_LT(previous, row) << "controls that are no tab stop keep the design's order";
        }
        previous = row;
    }
    EXPECT_EQ(std::string(design.tabOrder.front()->name), "Edit1");
    EXPECT_EQ(std::string(design.tabOrder.back()->name), "Label4");
}

// ---- The press: fields and cursor ------------------------------------------

TEST(ClickerWindowTable, ConvertsYBeforeXAndReportsTheFirstBadField)
{
    struct Case {
        const char* x;
        const char* y;
        // The rows show y converted before x: when both fail, y's text is the one quoted.
        std::string shown; // empty: the press goes through
    };
    const Case cases[] = {
        {"abc", "xyz", ConversionMessage("xyz")},
        {"abc", "550", ConversionMessage("abc")},
        {"500", "", ConversionMessage("")},
        {"500 ", "550", ConversionMessage("500 ")},
        {"500", "\t550", ConversionMessage("\t550")},
        {" 500", "  550", ""},
        {"$1F4", "0x226", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("x '") + c.x + "', y '" + c.y + "'");
        FormRig w;
        TForm1& f = w.form;
        f.Edit1.Text = c.x;
        f.Edit2.Text = c.y;
        // A ticked box makes the press a position test, so the only record expected is the move.
        f.CheckBox1.Checked = true;

        w.Press();

        if (c.shown.empty()) {
            EXPECT_TRUE(w.display.shown.empty());
            ASSERT_EQ(w.input.records.size(), 1u);
            EXPECT_EQ(LandingPoint(w.input.records[0], w.input.screen), (ScreenPoint{500, 550}));
            continue;
        }
        ASSERT_EQ(w.display.shown.size(), 1u);
        EXPECT_EQ(w.display.shown[0].title + ": " + w.display.shown[0].text, c.shown);
        // A field that fails to convert stops the press before any move is injected.
        EXPECT_TRUE(w.input.records.empty()) << "the cursor moved";
        // The window keeps what the user typed.
        EXPECT_EQ(f.Edit1.Text, c.x);
        EXPECT_EQ(f.Edit2.Text, c.y);
    }
}

// A position test reads only x and y: the period's text raises nothing, no timer starts, and
// Timer1 keeps its interval of 1000.
TEST_F(ClickerWindow, WithTheBoxTickedAPressOnlyMovesTheCursor)
{
    form.CheckBox1.Checked = true;
    form.Edit5.Text = "not read"; // the run's fields are not even looked at
    input.cursor = {0, 0};

    Press();
    timers.Advance(20000);

    EXPECT_TRUE(world.display.shown.empty());
    ASSERT_EQ(input.records.size(), 1u);
    EXPECT_EQ(LandingPoint(input.records[0], input.screen), (ScreenPoint{500, 550}));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(form.Timer1.Interval(), 1000u);
}

TEST_F(ClickerWindow, MovesInStepsOf2000PixelsWithoutPause)
{
    input.screen = {7680, 4320};
    form.Edit1.Text = "4500";
    form.Edit2.Text = "100";
    form.CheckBox1.Checked = true;

    Press();

    // The cursor starts at x 0 on a 7680-pixel screen; x advances 2000 per step and y reaches 100
    // on the first, so three moves are made, with no pause between them.
    EXPECT_EQ(LandingPoints(input.records, input.screen),
              (std::vector<ScreenPoint>{{2000, 100}, {4000, 100}, {4500, 100}}));
    EXPECT_TRUE(input.sleeps.empty());
}

TEST_F(ClickerWindow, APressWithTheCursorOnTheTargetInjectsNoMove)
{
    input.cursor = {500, 550};
    form.CheckBox1.Checked = true;

    Press();

    // A cursor already on the target needs no move, so not one record is offered.
    EXPECT_TRUE(input.records.empty());
}

// ---- The click run ----------------------------------------------------------

TEST_F(ClickerWindow, TheDesignRunClicksEveryPeriodForItsLengthThenIdles)
{
    Press();
    EXPECT_TRUE(form.Timer1.Enabled());
    EXPECT_TRUE(form.Timer2.Enabled());
    timers.Advance(9000);

    // 9000 / 5 gives 1800 ticks; the tick due at 9000 ms may lose to the stop due at the same
    // moment, hence 1799 or 1800.
    EXPECT_GE(Clicks(), 1799u);
    EXPECT_LE(Clicks(), 1800u);
    EXPECT_GT(input.leftClickTimes.front(), 0u);
    EXPECT_LE(input.leftClickTimes.back(), 9000u);
    EXPECT_TRUE(Idle());

    // First the move, then nothing but press/release pairs, one per tick.
    ASSERT_FALSE(input.records.empty());
    EXPECT_EQ(input.records[0].dwFlags, AbsoluteMove);
    std::vector<std::uint32_t> clickFlags;
    for (std::size_t i = 0; i < Clicks(); ++i) {
        clickFlags.push_back(MOUSE_LEFTDOWN);
        clickFlags.push_back(MOUSE_LEFTUP);
    }
    const auto flags = Flags(input.records);
    // After the first record, flags must alternate LEFTDOWN and LEFTUP, one pair per counted
    // click: no further move is injected during the run.
    EXPECT_EQ(std::vector<std::uint32_t>(flags.begin() + 1, flags.end()), clickFlags);

    const std::size_t clicks = Clicks();
    // Once the stop timer has fired, a further minute brings no click.
    timers.Advance(60000);
    EXPECT_EQ(Clicks(), clicks) << "clicks after the run ended";
}

TEST_F(ClickerWindow, ASecondPressWithTheSameValuesKeepsTheEndTime)
{
    RunFor(4000);
    const std::uint64_t nextClick = timers.NextDue(form.Timer1);
    input.cursor = {10, 10}; // the user moved the mouse meanwhile

    Press();

    // The second press moves the cursor again, back to the target, without touching either timer's
    // schedule; the stop stays due at 9000, so the run ends 5000 ms after this press.
    ASSERT_EQ(MoveRecords().size(), 2u);
    EXPECT_EQ(LandingPoint(MoveRecords()[1], input.screen), (ScreenPoint{500, 550}));
    EXPECT_EQ(timers.NextDue(form.Timer1), nextClick);
    EXPECT_EQ(timers.NextDue(form.Timer2), 9000u);
    ExpectRunEndsIn(5000);
    EXPECT_GE(Clicks(), 1799u);
    EXPECT_LE(Clicks(), 1800u);
}

TEST_F(ClickerWindow, ASecondPressWithANewRunLengthEndsThatLongAfterIt)
{
    RunFor(4000);
    const std::uint64_t nextClick = timers.NextDue(form.Timer1);
    form.Edit6.Text = "3000";

    // A changed run length re-arms the stop timer from this press: it ends at 7000 ms, giving 7000
    // / 5 = 1400 clicks, or 1399 if the last tick loses to the stop.
    Press();

    EXPECT_EQ(timers.NextDue(form.Timer1), nextClick);
    ExpectRunEndsIn(3000);
    EXPECT_GE(Clicks(), 1399u);
    EXPECT_LE(Clicks(), 1400u);
}

TEST_F(ClickerWindow, ASecondPressWithANewPeriodRearmsOnlyTheClickTimer)
{
    RunFor(4002);
    form.Edit5.Text = "10";

    // Pressed at 4002 with period 10, the click timer counts again from the press, next due at
    // 4012; the stop timer, unchanged, stays due at 9000.
    Press();

    EXPECT_EQ(timers.Period(form.Timer1), 10u);
    EXPECT_EQ(timers.NextDue(form.Timer1), 4012u);
    EXPECT_EQ(timers.NextDue(form.Timer2), 9000u);
}

TEST_F(ClickerWindow, PeriodZeroClicksNeverButTheRunStillEnds)
{
    form.Edit5.Text = "0";

    Press();
    ASSERT_FALSE(timers.Running(form.Timer1)); // else the clock below could never pass
    // With no click timer running, only the stop timer is due, and it still ends the run at 9000
    // ms.
    ExpectRunEndsIn(9000);
    EXPECT_EQ(Clicks(), 0u);
}

// A run length of 0 leaves the run going indefinitely: at 1000 ms a period, one day gives 86400
// clicks; a later press with 500 ends it 500 ms after that press.
TEST_F(ClickerWindow, RunLengthZeroClicksOnUntilAPressGivesALength)
{
    form.Edit5.Text = "1000";
    form.Edit6.Text = "0";
    const std::uint64_t day = 24ull * 60 * 60 * 1000;

    Press();
    timers.Advance(day);
    EXPECT_FALSE(Idle());
    EXPECT_EQ(Clicks(), day / 1000);

    form.Edit6.Text = "500";
    Press();
    ExpectRunEndsIn(500);
}

TEST(ClickerWindowTable, NegativeEntriesAreHugePeriodsThatNeverTick)
{
    struct Case {
        const char* period;
        const char* length;
        std::uint32_t interval1, interval2;
        std::uint64_t waited;
        bool idleAfter;
    };
    // Each text converts to a 32-bit integer, and the interval holds its bit pattern: "-1" is
    // 4294967295, "-2147483648" is 2147483648. Waiting LongestPeriod - 1 stops one millisecond
    // short of the capped period, so neither timer has fired yet.
    const Case cases[] = {
        {"-1", "9000", 4294967295u, 9000u, 9000, true},
        {"5", "-1", 5u, 4294967295u, 0, false},
        {"-2", "-1", 4294967294u, 4294967295u, LongestPeriod - 1, false},
        {"-2147483648", "-2147483647", 2147483648u, 2147483649u, LongestPeriod - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("period '") + c.period + "', length '" + c.length + "'");
        FormRig w;
        TForm1& f = w.form;
        f.Edit5.Text = c.period;
        f.Edit6.Text = c.length;

        w.Press();

        EXPECT_TRUE(w.display.shown.empty());
        EXPECT_EQ(f.Timer1.Interval(), c.interval1);
        EXPECT_EQ(f.Timer2.Interval(), c.interval2);
        for (const TTimer* t : {&f.Timer1, &f.Timer2}) {
            ASSERT_TRUE(w.timers.Running(*t));
            EXPECT_EQ(w.timers.Period(*t), std::min(t->Interval(), LongestPeriod));
        }
        w.timers.Advance(c.waited);
        EXPECT_EQ(f.Timer2.Enabled(), !c.idleAfter);
        // Even served at the cap, a period longer than it must not have ticked within the wait.
        if (f.Timer1.Interval() > LongestPeriod) {
            EXPECT_TRUE(w.input.leftClickTimes.empty()) << "a huge period ticked";
        }
    }
}

// ---- Bad fields ------------------------------------------------------------

TEST_F(ClickerWindow, ABadPeriodWhileIdleMovesTheCursorAndNothingElse)
{
    // The position is handled before the period: the cursor still moves, the period fails, and the
    // run length is never applied either, so both intervals stay at 1000.
    form.Edit5.Text = "abc";
    form.Edit6.Text = "3000";
    Press();

    EXPECT_EQ(ShownTexts(), std::vector<std::string>{ConversionMessage("abc")});
    EXPECT_EQ(MoveRecords().size(), 1u);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(form.Timer1.Interval(), 1000u);
    EXPECT_EQ(form.Timer2.Interval(), 1000u);
}

// A failed period leaves the running schedule alone, and the new run length is not applied: Timer2
// keeps 9000.
TEST_F(ClickerWindow, ABadPeriodDuringARunKeepsItsSchedule)
{
    RunFor(4000);
    const std::uint64_t nextClick = timers.NextDue(form.Timer1);
    form.Edit5.Text = "abc";
    form.Edit6.Text = "3000";
    Press();

    EXPECT_EQ(ShownTexts(), std::vector<std::string>{ConversionMessage("abc")});
    EXPECT_EQ(timers.NextDue(form.Timer1), nextClick);
    EXPECT_EQ(timers.NextDue(form.Timer2), 9000u);
    EXPECT_EQ(form.Timer2.Interval(), 9000u);
}

// The period converts and is stored in Timer1 before the run length fails, so 20 stays; Timer2
// keeps 1000, nothing starts and no click comes.
TEST_F(ClickerWindow, ABadRunLengthWhileIdleLeavesOnlyTheNewPeriod)
{
    form.Edit5.Text = "20";
    form.Edit6.Text = "9000x";
    Press();

    EXPECT_EQ(ShownTexts(), std::vector<std::string>{ConversionMessage("9000x")});
    EXPECT_EQ(form.Timer1.Interval(), 20u);
    EXPECT_EQ(form.Timer2.Interval(), 1000u);
    EXPECT_TRUE(Idle());
    timers.Advance(10000);
    EXPECT_EQ(Clicks(), 0u);
}

TEST(ClickerWindowTable, ABadRunLengthDuringARunRearmsOnlyAChangedPeriod)
{
    struct Case {
        const char* period;
        std::uint64_t nextClick;
    };
    // Pressed at 4002: a changed period counts from the press, giving 4012; an unchanged one keeps
    // the tick due at 4005, the next multiple of 5.
    const Case cases[] = {
        {"10", 4002 + 10}, // changed: counts from the press
        {"5", 4005},       // unchanged: keeps its schedule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("period '") + c.period + "'");
        FormRig w;
        TForm1& f = w.form;
        w.Press();
        w.timers.Advance(4002);
        f.Edit5.Text = c.period;
        f.Edit6.Text = "";

        w.Press();

        ASSERT_EQ(w.display.shown.size(), 1u);
        // An empty field is quoted as two apostrophes with nothing between them.
        EXPECT_EQ(w.display.shown[0].text, "'' is not a valid integer value.");
        EXPECT_EQ(w.timers.NextDue(f.Timer1), c.nextClick);
        EXPECT_EQ(w.timers.NextDue(f.Timer2), 9000u);
        EXPECT_EQ(f.Timer2.Interval(), 9000u);
    }
}

// Timers the system refuses, on a press while idle and during a run, are
// rows of the fault table (faults_test.cpp).

// ---- Order of timer calls ---------------------------------------------------

TEST(ClickerWindowOrder, TheRunArmsTheClickTimerFirstAndTheStopTimerStopsItFirst)
{
    FormRig world;
    TForm1& form = world.form;

    world.Press();
    // A press starts Timer1 before Timer2; the stop handler, called directly here, stops Timer1
    // before Timer2 and clears both Enabled flags.
    ASSERT_EQ(world.timers.calls, (std::vector<FakeTimerHost::Call>{Started(form.Timer1), Started(form.Timer2)}));

    world.timers.calls.clear();
    form.Timer2Timer();
    EXPECT_EQ(world.timers.calls, (std::vector<FakeTimerHost::Call>{Stopped(form.Timer1), Stopped(form.Timer2)}));
    EXPECT_FALSE(form.Timer1.Enabled());
    EXPECT_FALSE(form.Timer2.Enabled());
}

TEST_F(ClickerWindow, AClickTickPressesAndReleasesTheLeftButtonWhereTheCursorIs)
{
    world.clock.now = 777;
    input.cursor = {1234, 56};

    form.Timer1Timer();

    // A tick offers a press and a release with no coordinates and no move flag, so the click lands
    // where the cursor already is; both carry the clock's value 777.
    const std::vector<MouseRecord> expected{{0, 0, 0, MOUSE_LEFTDOWN, 777, 0}, {0, 0, 0, MOUSE_LEFTUP, 777, 0}};
    EXPECT_EQ(input.records, expected);
}

// ---- A lost way into the input stream ---------------------------------------

// The connection comes first: the form holds on to it.
struct LostInputConnection {
    // As a base listed before ClickerWindowOn, the connection is constructed before the rig that
    // takes its address and destroyed after it.
    FakeInputConnection connection;
};

class LostInput : private LostInputConnection, public ClickerWindowOn {
protected:
    LostInput() : ClickerWindowOn(&connection) {}
    using LostInputConnection::connection;

    // The platform's notice, delivered as the message loop delivers events.
    void Lose(const std::string& reason)
    {
        // The connection is marked lost before the notice arrives; Dispatch delivers the notice
        // the way the message loop delivers events, through the error display.
        connection.lost = true;
        world.Dispatch([&] { form.InputLost(reason); });
    }
};

TEST_F(LostInput, DuringARunTheRunStopsAndTheBoxSaysWhy)
{
    Press();
    timers.Advance(1000);
    ASSERT_GT(Clicks(), 0u);
    const std::size_t clicks = Clicks();

    Lose("GNOME ended the remote-desktop session");

    // The loss's reason is shown under the program title with a full stop added; the run stops, no
    // click follows, and nothing is reopened until a press.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"Project1: GNOME ended the remote-desktop session."}));
    EXPECT_TRUE(Idle());
    timers.Advance(20000);
    EXPECT_EQ(Clicks(), clicks) << "clicks into a lost way";
    EXPECT_EQ(connection.reopens, 0) << "only a press opens the way again";
}

TEST_F(LostInput, TheNextPressOpensTheWayAgainAndRunsAsBefore)
{
    Press();
    timers.Advance(1000);
    Lose("the desktop closed the session");
    const std::size_t records = input.records.size();
    input.cursor = {0, 0};

    Press();

    // The press reopens the way once and clears lost; its first new record is the move to the
    // target, and clicks resume, with no box beyond the loss's own.
    EXPECT_EQ(connection.reopens, 1);
    EXPECT_FALSE(connection.lost);
    ASSERT_GT(input.records.size(), records);
    EXPECT_EQ(LandingPoint(input.records[records], input.screen), (ScreenPoint{500, 550}));
    const std::size_t clicks = Clicks();
    timers.Advance(1000);
    EXPECT_GT(Clicks(), clicks);
    EXPECT_EQ(world.display.shown.size(), 1u) << "only the loss was shown";
}

// The way opens in the background, before the desktop told its monitors:
// the press moves nothing and starts no run (the platform makes it again
// once the way serves); the fields are still checked first.
TEST_F(LostInput, APressThatMustWaitForTheWayMovesNothingAndStartsNoRun)
{
    Lose("the desktop refused remote control of the pointer");
    // With pressWaits set, the press still reopens, but it neither moves nor starts a run; once
    // the flag is cleared, the next press moves as usual.
    connection.pressWaits = true;
    const std::size_t records = input.records.size();

    Press();

    EXPECT_EQ(connection.reopens, 1);
    EXPECT_EQ(input.records.size(), records) << "a move placed on monitors nobody told";
    timers.Advance(1000);
    EXPECT_EQ(Clicks(), 0u);
    EXPECT_TRUE(Idle());

    connection.pressWaits = false;
    Press();
    ASSERT_GT(input.records.size(), records);
    EXPECT_EQ(LandingPoint(input.records[records], input.screen), (ScreenPoint{500, 550}));
}

// What a press after a loss does: fields that do not convert are reported
// before the desktop is asked; a way that does not open is reported and
// nothing moves; a way that opens serves the press.
TEST(LostInputTable, APressAfterALoss)
{
    struct Case {
        const char* what;
        const char* y;
        bool positionTest;
        std::string refusal;
        int reopens;
        // ShownTexts(1) gives the texts after the first, so the loss's own box is left out.
        std::vector<std::string> shown; // after the loss's own box
        bool moved;
        bool running;
    };
    const Case cases[] = {
        {"opens and runs", "550", false, "", 1, {}, true, true},
        {"opens for a position test", "550", true, "", 1, {}, true, false},
        {"refused: says why, moves nothing", "550", false, "the desktop refused remote control of the pointer", 1,
         {"Project1: the desktop refused remote control of the pointer."}, false, false},
        {"a bad field first: the desktop is not asked", "5 5", false, "", 0,
         {"Project1: '5 5' is not a valid integer value."}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInputConnection connection;
        FormRig w(&connection);
        TForm1& form = w.form;
        connection.lost = true;
        w.Dispatch([&] { form.InputLost("lost"); });
        connection.refusal = c.refusal;
        // The y field's text is one the press must reject before the desktop is asked to reopen
        // the way.
        form.Edit2.Text = c.y;
        form.CheckBox1.Checked = c.positionTest;

        w.Press();

        EXPECT_EQ(connection.reopens, c.reopens);
        EXPECT_EQ(w.ShownTexts(1), c.shown);
        EXPECT_EQ(!w.input.records.empty(), c.moved);
        EXPECT_EQ(form.Timer1.Enabled() && form.Timer2.Enabled(), c.running);
        // The connection stays lost when no reopen was tried or the reopen was refused.
        EXPECT_EQ(connection.lost, c.reopens == 0 || !c.refusal.empty());
    }
}

TEST_F(LostInput, ARefusedReopenIsTriedAgainAtTheNextPress)
{
    Lose("lost");
    connection.refusal = "no answer";
    Press();
    connection.refusal.clear();
    input.cursor = {0, 0};

    Press();

    // The refused reopen counts as an attempt; the next press tries again, succeeds, moves the
    // cursor and starts a run.
    EXPECT_EQ(connection.reopens, 2);
    EXPECT_FALSE(connection.lost);
    EXPECT_FALSE(input.records.empty());
    EXPECT_FALSE(Idle());
}

TEST_F(LostInput, APressWhileTheWayServesOpensNothing)
{
    input.cursor = {0, 0};
    Press();
    Press();

    // Without a loss, pressing twice never reopens the way and shows no box.
    EXPECT_EQ(connection.reopens, 0);
    EXPECT_TRUE(world.display.shown.empty());
}

} // namespace
