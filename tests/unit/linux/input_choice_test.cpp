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

std::unique_ptr<PointerWay> NotThisSession(std::string&)
{
    Tried.push_back("not this session");
    return nullptr;
}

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
    const std::string none = "the session offers no way to inject mouse input: it would need A or B; log in to such a desktop or to an X11 session";
    const ChoiceCase cases[] = {
        {"the first serves, the rest are not tried", {{Serves, W, "A"}, {AlsoServes, W, "B"}}, true, {"serves"}, ""},
        {"a way that does not apply is passed over", {{NotThisSession, W, "A"}, {Serves, W, "B"}}, true, {"not this session", "serves"}, ""},
        {"a way of the other kind of session is not tried", {{Serves, X, "X"}, {AlsoServes, W, "B"}}, true, {"also serves"}, ""},
        {"a refusal does not stop a later way", {{Refuses, W, "A"}, {Serves, W, "B"}}, true, {"refuses", "serves"}, ""},
        {"a refusal is what the user is told", {{NotThisSession, W, "A"}, {Refuses, W, "B"}}, false, {"not this session", "refuses"},
         "the compositor wants a desktop entry"},
        {"of two refusals the first", {{RefusesToo, W, "A"}, {Refuses, W, "B"}}, false, {"refuses too", "refuses"}, "the compositor is too old"},
        {"no way applies: every need of this session is named",
         {{NotThisSession, W, "A"}, {Refuses, X, "X"}, {NotThisSession, W, "B"}}, false, {"not this session", "not this session"}, none},
    };
    for (const ChoiceCase& c : cases) {
        Tried.clear();
        std::string reason = "left over";
        const auto services = OpenFirstInputWay(c.ways, SessionKind::Wayland, "the session", reason);
        EXPECT_EQ(services != nullptr, c.served) << c.name;
        EXPECT_EQ(Tried, c.tried) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(LinuxInputChoice, TheWayOpenedIsTheOneTheRecordsGoTo)
{
    Tried.clear();
    std::string reason;
    const InputWay ways[] = {{NotThisSession, SessionKind::X11, "A"}, {Serves, SessionKind::X11, "B"}};
    auto way = OpenFirstInputWay(ways, SessionKind::X11, "the session", reason);
    ASSERT_NE(way, nullptr);
    LinuxPointerInput services(std::move(way));
    MouseRecord press;
    press.dwFlags = MOUSE_LEFTDOWN;
    services.SendMouseInput(press);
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

} // namespace
