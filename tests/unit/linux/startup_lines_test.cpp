// The lines the program starts with when no way of injecting input serves:
// each names the cause that was seen, not a neighbouring one.

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/linux_startup_lines.h"

namespace {

// Every fragment must be in the line, and none of the unwanted ones.
struct LineCase {
    const char* what;
    std::string line;
    std::vector<std::string> says;
    std::vector<std::string> notSays;
};

void ExpectLines(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        EXPECT_EQ(c.line.find('\n'), std::string::npos) << c.what << ": one line";
        for (const std::string& s : c.says)
            EXPECT_NE(c.line.find(s), std::string::npos) << c.what << ": wants \"" << s << "\" in: " << c.line;
        for (const std::string& s : c.notSays)
            EXPECT_EQ(c.line.find(s), std::string::npos) << c.what << ": does not want \"" << s << "\" in: " << c.line;
    }
}

TEST(StartupLines, TheWaylandDisplayNamesWhatStoodInTheWay)
{
    const auto line = [](std::string display, std::string runtime, SocketPath found, int error) {
        return WaylandUnreachable({std::move(display), std::move(runtime), found, error});
    };
    const std::string head = "cannot connect to the Wayland display \"wayland-1\": ";
    ExpectLines({
        {"no XDG_RUNTIME_DIR", line("wayland-1", "", SocketPath::Missing, ENOENT), {head, "XDG_RUNTIME_DIR is not set"}, {"no socket"}},
        {"no XDG_RUNTIME_DIR, but a full path needs none", line("/tmp/w/wayland-1", "", SocketPath::Missing, ENOENT),
         {"there is no socket at /tmp/w/wayland-1"}, {"XDG_RUNTIME_DIR"}},
        {"nothing at the path", line("wayland-1", "/run/user/1000", SocketPath::Missing, ENOENT),
         {head, "there is no socket at /run/user/1000/wayland-1"}, {}},
        {"a file that is not a socket", line("wayland-1", "/run/user/1000", SocketPath::NotASocket, ECONNREFUSED),
         {head, "/run/user/1000/wayland-1 is not a socket"}, {"nothing listens"}},
        {"a socket nobody listens on", line("wayland-1", "/run/user/1000", SocketPath::Socket, ECONNREFUSED),
         {head, "nothing listens on /run/user/1000/wayland-1"}, {"not a socket"}},
        {"a socket refused for another cause", line("wayland-1", "/run/user/1000", SocketPath::Socket, EACCES),
         {head, "Permission denied at /run/user/1000/wayland-1"}, {}},
    });
}

TEST(StartupLines, AnUnreachableSessionBusIsNamedNotTheDesktop)
{
    ExpectLines({
        {"a bus address that does not answer", SessionBusUnreachable("unix:path=/tmp/gone", "Connection refused"),
         {"the D-Bus session bus at \"unix:path=/tmp/gone\" does not answer (Connection refused)", "remote-desktop service"},
         {"log in", "offers no way"}},
        {"no bus address", SessionBusUnreachable("", ""), {"DBUS_SESSION_BUS_ADDRESS is not set"}, {"()", "log in"}},
    });
}

TEST(StartupLines, NoWayNamesTheSessionAndEveryNeed)
{
    ExpectLines({{"two needs", NoWayLine("the Wayland compositor at \"w\"", "A or B"),
                  {"the Wayland compositor at \"w\" offers no way to inject mouse input: it would need A or B"}, {}}});
}

struct EntryCase {
    const char* what;
    std::string text;
    DesktopEntry entry;
    std::string exec;
};

TEST(StartupLines, ADesktopEntryIsJudgedForThisProgram)
{
    const std::string program = "/opt/clicker/Project1";
    const EntryCase cases[] = {
        {"right", "[Desktop Entry]\nType=Application\nExec=/opt/clicker/Project1 %U\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n",
         DesktopEntry::AsksForFakeInput, program},
        {"right, in a list with semicolons and a quoted Exec",
         "[Desktop Entry]\nExec=\"/opt/clicker/Project1\"\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management;org_kde_kwin_fake_input;\n",
         DesktopEntry::AsksForFakeInput, program},
        {"another program", "[Desktop Entry]\nExec=/usr/bin/Project1\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n",
         DesktopEntry::OtherProgram, "/usr/bin/Project1"},
        {"no interfaces line", "[Desktop Entry]\nExec=/opt/clicker/Project1\n", DesktopEntry::NoFakeInput, program},
        {"other interfaces only", "[Desktop Entry]\nExec=/opt/clicker/Project1\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input_extra\n",
         DesktopEntry::NoFakeInput, program},
        {"the line in another group", "[Desktop Entry]\nExec=/opt/clicker/Project1\n[Desktop Action x]\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n",
         DesktopEntry::NoFakeInput, program},
        {"no Exec", "[Desktop Entry]\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n", DesktopEntry::Missing, ""},
    };
    for (const EntryCase& c : cases) {
        std::string exec = "left over";
        EXPECT_EQ(JudgeDesktopEntry(c.text, program, exec), c.entry) << c.what;
        EXPECT_EQ(exec, c.exec) << c.what;
    }
}

TEST(StartupLines, KWinsRefusalSaysWhatTheDesktopEntryLacks)
{
    const auto line = [](DesktopEntry entry, std::string exec = "") {
        return KdeFakeInputWithheld({"Project1", "/opt/clicker/Project1", "/home/u/.local/share/applications/Project1.desktop", entry, std::move(exec)});
    };
    ExpectLines({
        {"no entry", line(DesktopEntry::Missing),
         {"put a file /home/u/.local/share/applications/Project1.desktop", "Exec=/opt/clicker/Project1",
          "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"},
         {}},
        {"an entry for another program", line(DesktopEntry::OtherProgram, "/usr/bin/Project1"),
         {"names Exec=/usr/bin/Project1, not this program", "make it Exec=/opt/clicker/Project1"}, {"put a file"}},
        {"an entry without the interface", line(DesktopEntry::NoFakeInput),
         {"Project1.desktop does not", "add the line X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"}, {"put a file"}},
        {"a right entry KWin has not read", line(DesktopEntry::AsksForFakeInput), {"has not read the entry yet", "kbuildsycoca"}, {"put a file"}},
    });
}

} // namespace
