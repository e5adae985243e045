#pragma once
// The lines the program starts with when no way of injecting input serves:
// each names what is wrong in this session and how to mend it. Built from
// what was seen, so that every case can be tried without the session; the
// one look at the session itself is for KWin's desktop entry
// (FindDesktopEntry), judged here too.

#include <string>

// Nothing in the session applies: `session` ("the Wayland compositor at
// ...") offers none of `needs`.
std::string NoWayLine(const std::string& session, const std::string& needs);

// The session bus at `address` (DBUS_SESSION_BUS_ADDRESS, empty when unset)
// did not take a connection; `error` is what the connection said.
std::string SessionBusUnreachable(const std::string& address, const std::string& error);

// What lies where a Wayland socket should be.
enum class SocketPath { Missing, NotASocket, Socket };

struct WaylandConnectFailure {
    std::string display;    // WAYLAND_DISPLAY
    std::string runtimeDir; // XDG_RUNTIME_DIR, empty when unset
    SocketPath found = SocketPath::Missing;
    int error = 0;          // errno of the failed connect
};

// The path a client connects to: WAYLAND_DISPLAY itself when absolute, else
// inside XDG_RUNTIME_DIR; empty when that is not set.
std::string WaylandSocketPath(const std::string& display, const std::string& runtimeDir);

std::string WaylandUnreachable(const WaylandConnectFailure& failure);

// KWin hides its fake input from programs that no desktop entry names.
enum class DesktopEntry {
    Missing,         // no file where it is looked for
    OtherProgram,    // Exec names another program
    NoFakeInput,     // it does not ask for org_kde_kwin_fake_input
    AsksForFakeInput // it is right: KWin has not read it yet
};

struct KdeEntryFacts {
    std::string program;    // the program's name
    std::string executable; // its absolute path
    std::string entryPath;  // where its desktop entry is looked for
    DesktopEntry entry = DesktopEntry::Missing;
    std::string entryExec;  // the entry's Exec program, when there is one
};

std::string KdeFakeInputWithheld(const KdeEntryFacts& facts);

// Looks for the desktop entry that names this program where KWin finds
// them (the user's applications folder, then the system's), judged by
// JudgeDesktopEntry; else where the user would put one.
KdeEntryFacts FindDesktopEntry();

// What a desktop entry's text says for `executable`; its Exec program goes
// into `exec`.
DesktopEntry JudgeDesktopEntry(const std::string& text, const std::string& executable, std::string& exec);
