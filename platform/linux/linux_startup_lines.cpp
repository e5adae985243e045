#include "platform/linux/linux_startup_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "platform/linux/linux_program_name.h"

std::string NoWayLine(const std::string& session, const std::string& needs)
{
    return session + " offers no way to inject mouse input: it would need " + needs + "; log in to such a desktop or to an X11 session";
}

std::string SessionBusUnreachable(const std::string& address, const std::string& error)
{
    const std::string said = error.empty() ? "" : " (" + error + ")";
    if (address.empty())
        return "cannot reach the D-Bus session bus" + said +
               ": DBUS_SESSION_BUS_ADDRESS is not set and no bus was found; GNOME's remote-desktop service and the desktop "
               "portal are reached through it, so start the program inside the desktop session";
    return "the D-Bus session bus at \"" + address + "\" does not answer" + said +
           "; GNOME's remote-desktop service and the desktop portal are reached through it";
}

std::string WaylandSocketPath(const std::string& display, const std::string& runtimeDir)
{
    if (!display.empty() && display.front() == '/')
        return display;
    return runtimeDir.empty() ? "" : runtimeDir + "/" + display;
}

std::string WaylandUnreachable(const WaylandConnectFailure& failure)
{
    const std::string head = "cannot connect to the Wayland display \"" + failure.display + "\": ";
    const std::string path = WaylandSocketPath(failure.display, failure.runtimeDir);
    if (path.empty())
        return head + "XDG_RUNTIME_DIR is not set, and the display's socket lies in that folder; start the program inside the "
                      "desktop session, or set XDG_RUNTIME_DIR (usually /run/user/ and your user id)";
    switch (failure.found) {
    case SocketPath::Missing:
        return head + "there is no socket at " + path + " (has the compositor ended, or is WAYLAND_DISPLAY another session's?)";
    case SocketPath::NotASocket:
        return head + path + " is not a socket; WAYLAND_DISPLAY names something else";
    case SocketPath::Socket:
        break;
    }
    if (failure.error == ECONNREFUSED)
        return head + "nothing listens on " + path + " (the compositor that made it has ended)";
    return head + (failure.error != 0 ? std::strerror(failure.error) : "the connection failed") + " at " + path;
}

std::string KdeFakeInputWithheld(const KdeEntryFacts& facts)
{
    const std::string lines = "[Desktop Entry], Type=Application, Name=" + facts.program + ", Exec=" + facts.executable +
                              " and X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input";
    switch (facts.entry) {
    case DesktopEntry::Missing:
        return "KWin gives mouse input only to programs that a desktop entry names: put a file " + facts.entryPath + " with the lines " +
               lines + ", then start the program again";
    case DesktopEntry::OtherProgram:
        return "KWin gives mouse input only to programs that a desktop entry names, and the entry " + facts.entryPath + " names Exec=" +
               facts.entryExec + ", not this program: make it Exec=" + facts.executable + ", then start the program again";
    case DesktopEntry::NoFakeInput:
        return "KWin gives mouse input only to programs whose desktop entry asks for it, and the entry " + facts.entryPath +
               " does not: add the line X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input, then start the program again";
    case DesktopEntry::AsksForFakeInput:
        break;
    }
    return "KWin withheld mouse input although the desktop entry " + facts.entryPath +
           " asks for it: KWin has not read the entry yet; run kbuildsycoca6 (Plasma 6) or kbuildsycoca5 (Plasma 5), or log in again, "
           "then start the program again";
}

namespace {

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The program an Exec value runs: its first word, unquoted.
std::string ExecProgram(const std::string& value)
{
    const std::string v = Trim(value);
    if (!v.empty() && v.front() == '"') {
        const auto end = v.find('"', 1);
        return v.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return v.substr(0, v.find_first_of(" \t"));
}

} // namespace

DesktopEntry JudgeDesktopEntry(const std::string& text, const std::string& executable, std::string& exec)
{
    std::istringstream in(text);
    std::string line;
    std::string group;
    bool fakeInput = false;
    exec.clear();
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            group = line;
            continue;
        }
        if (group != "[Desktop Entry]")
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "Exec") {
            exec = ExecProgram(value);
        } else if (key == "X-KDE-Wayland-Interfaces") {
            // A list: KDE writes it with commas, the desktop entry format
            // with semicolons.
            std::string list = value;
            std::replace(list.begin(), list.end(), ';', ',');
            std::istringstream names(list);
            std::string name;
            while (std::getline(names, name, ','))
                fakeInput = fakeInput || Trim(name) == "org_kde_kwin_fake_input";
        }
    }
    if (exec.empty())
        return DesktopEntry::Missing;
    if (exec != executable)
        return DesktopEntry::OtherProgram;
    return fakeInput ? DesktopEntry::AsksForFakeInput : DesktopEntry::NoFakeInput;
}

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(LinuxProgramName);
}

} // namespace

// The desktop entry that names this program, looked for where KWin finds
// them (the user's applications folder, then the system's); else where the
// user would put one.
KdeEntryFacts FindDesktopEntry()
{
    KdeEntryFacts facts;
    facts.program = program_invocation_short_name;
    facts.executable = ExecutablePath();
    const std::string home = Environment("HOME");
    std::string dataHome = Environment("XDG_DATA_HOME");
    if (dataHome.empty())
        dataHome = home + "/.local/share";
    std::string dataDirs = Environment("XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    facts.entryPath = dataHome + "/applications/" + facts.program + ".desktop";
    std::vector<std::string> folders{dataHome + "/applications"};
    for (std::size_t start = 0; start <= dataDirs.size();) {
        const std::size_t end = std::min(dataDirs.find(':', start), dataDirs.size());
        if (end > start)
            folders.push_back(dataDirs.substr(start, end - start) + "/applications");
        start = end + 1;
    }
    std::error_code error;
    for (const std::string& folder : folders) {
        for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
            if (file.path().extension() != ".desktop")
                continue;
            std::ifstream in(file.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string exec;
            const DesktopEntry entry = JudgeDesktopEntry(text, facts.executable, exec);
            // An entry of this program's name that runs another one is
            // worth telling of, unless a later one names this program.
            const bool ours = entry == DesktopEntry::NoFakeInput || entry == DesktopEntry::AsksForFakeInput;
            if (ours || (entry == DesktopEntry::OtherProgram && file.path().stem() == facts.program && facts.entry == DesktopEntry::Missing)) {
                facts.entry = entry;
                facts.entryPath = file.path().string();
                facts.entryExec = exec;
                if (ours)
                    return facts;
            }
        }
    }
    return facts;
}
