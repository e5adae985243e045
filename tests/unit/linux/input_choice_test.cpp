// The Linux platform's choices that need no desktop: which way of injecting
// input serves a session and what the user is told when none does, and
// which Wayland output X and Y count from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/linux_input.h"
#include "platform/linux/wayland/wayland_input.h"
#include "tests/unit/linux/recording_way.h"

namespace {

// Every opener records that it was tried, in order; the ways it opens record
// what they are asked.
std::vector<std::string> Tried;

// Opens a way at once and logs "serves"; the RecordingWay it returns shares Tried, so whatever
// that way is later asked is logged after the openers' names, in one order.
std::unique_ptr<PointerWay> Serves(std::string&)
{
    Tried.push_back("serves");
    return std::make_unique<RecordingWay>(Tried);
}

std::unique_ptr<PointerWay> AlsoServes(std::string&)
{
    Tried.push_back("also serves");
    return std::make_unique<RecordingWay>(Tried);
}

// Null with the reason left empty: in the cases below such a way is passed over and adds no reason
// of its own, as a way that does not apply to the session.
std::unique_ptr<PointerWay> NotThisSession(std::string&)
{
    Tried.push_back("not this session");
    return nullptr;
}

// Null with a reason set is a refusal: a later way may still serve, but if none does, the first
// refusal's reason is what the callback gets.
std::unique_ptr<PointerWay> Refuses(std::string& reason)
{
    Tried.push_back("refuses");
    reason = "the compositor wants a desktop entry";
    return nullptr;
}

std::unique_ptr<PointerWay> RefusesToo(std::string& reason)
{
    Tried.push_back("refuses too");
    reason = "the compositor is too old";
    return nullptr;
}

// A way that waits for its desktop: it answers when the test says.
WayOpened Waiting;
// An opener that answers later: it keeps the callback in Waiting and returns an opening, so
// StartFirstInputWay must hold back its answer until the test calls Waiting.
std::unique_ptr<WayOpening> StartsAndWaits(WayOpened opened)
{
    Tried.push_back("waits");
    Waiting = std::move(opened);
    return std::make_unique<WayOpening>();
}

// One run of StartFirstInputWay: the ways in their order, whether one served, the openers' log
// expected and the reason the callback must get.
struct ChoiceCase {
    const char* name;
    std::vector<InputWay> ways;
    bool served;
    std::vector<std::string> tried;
    std::string reason;
};

TEST(LinuxInputChoice, FirstWayThatServesWinsElseTheFirstReasonElseWhatIsMissing)
{
    constexpr auto W = SessionKind::Wayland;
    constexpr auto X = SessionKind::X11;
    // Only the Wayland ways' needs, A and B, are named; the X way's "X" is left out because the
    // session is Wayland.
    const std::string none = "the session offers no way to inject mouse input: it would need A or B; log in to such a desktop or to an X11 session";
    // Each way is written as {opener, waiting opener, session kind, need}; the need is the name
    // the fallback message lists.
    const ChoiceCase cases[] = {
        {"the first serves, the rest are not tried", {{Serves, nullptr, W, "A"}, {AlsoServes, nullptr, W, "B"}}, true, {"serves"}, ""},
        {"a way that does not apply is passed over", {{NotThisSession, nullptr, W, "A"}, {Serves, nullptr, W, "B"}}, true, {"not this session", "serves"}, ""},
        {"a way of the other kind of session is not tried", {{Serves, nullptr, X, "X"}, {AlsoServes, nullptr, W, "B"}}, true, {"also serves"}, ""},
        {"a refusal does not stop a later way", {{Refuses, nullptr, W, "A"}, {Serves, nullptr, W, "B"}}, true, {"refuses", "serves"}, ""},
        {"a refusal is what the user is told", {{NotThisSession, nullptr, W, "A"}, {Refuses, nullptr, W, "B"}}, false, {"not this session", "refuses"},
         "the compositor wants a desktop entry"},
        {"of two refusals the first", {{RefusesToo, nullptr, W, "A"}, {Refuses, nullptr, W, "B"}}, false, {"refuses too", "refuses"}, "the compositor is too old"},
        {"no way applies: every need of this session is named",
         {{NotThisSession, nullptr, W, "A"}, {Refuses, nullptr, X, "X"}, {NotThisSession, nullptr, W, "B"}}, false, {"not this session", "not this session"}, none},
    };
    for (const ChoiceCase& c : cases) {
        Tried.clear();
        // Starting from "left over", a callback that never runs shows up as a reason mismatch.
        std::string reason = "left over";
        bool served = false;
        const auto opening = StartFirstInputWay(c.ways, SessionKind::Wayland, "the session", [&](std::unique_ptr<PointerWay> way, const std::string& why) {
            served = way != nullptr;
            reason = why;
        });
        // With no waiting opener among the ways, the callback has already run, so no opening is
        // handed back.
        EXPECT_EQ(opening, nullptr) << c.name << ": no way waits, yet the answer did not come at once";
        EXPECT_EQ(served, c.served) << c.name;
        EXPECT_EQ(Tried, c.tried) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(LinuxInputChoice, TheWayOpenedIsTheOneTheRecordsGoTo)
{
    Tried.clear();
    std::string reason;
    const InputWay ways[] = {{NotThisSession, nullptr, SessionKind::X11, "A"}, {Serves, nullptr, SessionKind::X11, "B"}};
    std::unique_ptr<PointerWay> way;
    StartFirstInputWay(ways, SessionKind::X11, "the session", [&](std::unique_ptr<PointerWay> opened, const std::string&) { way = std::move(opened); });
    ASSERT_NE(way, nullptr);
    LinuxPointerInput services(std::move(way));
    MouseRecord press;
    press.dwFlags = MOUSE_LEFTDOWN;
    services.SendMouseInput(press);
    // 272 is BTN_LEFT: the press went to the way Serves made, wrapped in that way's own begin and
    // send, after both openers were logged.
    const std::vector<std::string> want{"not this session", "serves", "begin", "press 272", "send"};
    EXPECT_EQ(Tried, want);
}

struct PrimaryCase {
    const char* name;
    std::vector<MonitorRect> outputs;
    int primary;
};

TEST(WaylandPrimaryOutput, TheOneAtTheOriginElseTheTopmostOfTheLeftmost)
{
    // A rect is {x, y, width, height}; zero width or height never counts, and none with an area
    // gives -1. In the last case both leftmost outputs sit at x 100; y 50 beats y 900, so index 1.
    const PrimaryCase cases[] = {
        {"no outputs", {}, -1},
        {"only outputs without an area", {{0, 0, 0, 1080}, {0, 0, 1920, 0}}, -1},
        {"one output", {{0, 0, 1920, 1080}}, 0},
        {"the origin's output, listed second", {{-1920, 0, 1920, 1080}, {0, 0, 2560, 1440}}, 1},
        {"an output without an area at the origin is passed over", {{0, 0, 0, 0}, {1920, 0, 1280, 1024}}, 1},
        {"no output at the origin: the leftmost", {{3000, 0, 800, 600}, {1920, 200, 1280, 1024}}, 1},
        {"two leftmost: the topmost", {{100, 900, 800, 600}, {100, 50, 800, 600}, {900, 0, 800, 600}}, 1},
    };
    for (const PrimaryCase& c : cases)
        EXPECT_EQ(PrimaryOutputIndex(c.outputs), c.primary) << c.name;
}

TEST(LinuxInputChoice, AWayThatWaitsIsWaitedForBeforeTheNextIsTried)
{
    constexpr auto W = SessionKind::Wayland;
    // B has only a waiting opener; C would serve at once but must wait its turn behind B.
    const std::vector<InputWay> ways{{NotThisSession, nullptr, W, "A"}, {nullptr, StartsAndWaits, W, "B"}, {Serves, nullptr, W, "C"}};
    struct Case {
        const char* name;
        const char* refusal; // nullptr: the waiting way serves
        std::vector<std::string> tried;
        bool served;
        std::string reason;
    };
    // An empty refusal is taken as "does not apply" and a real refusal is not told: in both C
    // serves, so the reason stays empty.
    const Case cases[] = {
        {"it serves: the rest are not tried", nullptr, {"not this session", "waits"}, true, ""},
        {"it does not apply: the next is tried", "", {"not this session", "waits", "serves"}, true, ""},
        {"it refuses: the next is tried, and serves", "the user declined", {"not this session", "waits", "serves"}, true, ""},
    };
    for (const Case& c : cases) {
        Tried.clear();
        int told = 0;
        bool served = false;
        std::string reason = "left over";
        std::unique_ptr<WayOpening> opening;
        // The callback ends the very opening it belongs to, so the chooser must survive being
        // reset from inside its own callback.
        opening = StartFirstInputWay(ways, W, "the session", [&](std::unique_ptr<PointerWay> way, const std::string& why) {
            ++told;
            served = way != nullptr;
            reason = why;
            // The caller ends the opening when told.
            opening.reset();
        });
        // The search stops at B while it waits: C is not tried and nothing is told yet.
        ASSERT_NE(opening, nullptr) << c.name;
        EXPECT_EQ(told, 0) << c.name << ": told before the waiting way answered";
        EXPECT_EQ(Tried, (std::vector<std::string>{"not this session", "waits"})) << c.name;
        // Waiting is cleared before it is called, so a StartsAndWaits run during the next case
        // stores a fresh callback rather than reusing this one.
        if (c.refusal == nullptr)
            std::exchange(Waiting, nullptr)(std::make_unique<RecordingWay>(Tried), {});
        else
            std::exchange(Waiting, nullptr)(nullptr, c.refusal);
        EXPECT_EQ(told, 1) << c.name;
        EXPECT_EQ(served, c.served) << c.name;
        EXPECT_EQ(Tried, c.tried) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    // Refused, and nothing after it serves: its reason is told.
    Tried.clear();
    std::string reason;
    const std::vector<InputWay> refusing{{nullptr, StartsAndWaits, W, "B"}, {NotThisSession, nullptr, W, "C"}};
    // The opening is kept until the test ends, so the later answer comes to a chooser that is
    // still alive.
    const auto opening = StartFirstInputWay(refusing, W, "the session", [&](std::unique_ptr<PointerWay>, const std::string& why) { reason = why; });
    std::exchange(Waiting, nullptr)(nullptr, "the user declined");
    // C not applying after B's refusal leaves B's reason as the one told.
    EXPECT_EQ(reason, "the user declined");
}

} // namespace
