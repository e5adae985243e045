#pragma once
// The IPC of the tiling window managers i3 (X11) and sway (Wayland), which
// speak one protocol over a Unix socket of their own: each message is the
// magic "i3-ipc", a 32-bit payload length and a 32-bit type, in the
// machine's byte order, then the payload; each reply has the same form.
// These managers tile every window that is not a dialog, a utility or of a
// fixed size, and ignore an X window's wish to stay above the others: a
// window floats above the tiled ones only when it is told to over this
// socket.
//
// Each request opens a connection of its own and waits a limited time for
// the answer; a manager that is not there, refuses or answers nonsense is
// told as a failure, never as an exception.

#include <cstdint>
#include <optional>
#include <string>

#include "input/InputServices.h"

// The manager's socket for the session: on a Wayland session sway's
// ($SWAYSOCK); on an X11 session the one the root window names
// (I3_SOCKET_PATH, read by the caller from its own display: an $I3SOCK left
// over from another session would name a manager of another display).
// Empty when there is none.
std::string WindowManagerSocket(bool waylandSession, const std::string& rootWindowSocket);

// Where a managed window stands, as the manager's tree has it: its outer
// rectangle (border and title bar included) in the manager's coordinates,
// and how far its contents start below that rectangle's top edge.
struct ManagedFrame {
    ScreenRect outer;
    int titleBarHeight = 0;
};

// The window a request is about: an X window by its id, or a native Wayland
// window by its process and exact title.
struct ManagedWindow {
    std::uint32_t x11Window = 0; // 0: a native Wayland window
    std::int64_t pid = 0;
    std::string title;
};

// What became of a request: done; refused by the manager (a command it
// would not run, or a window it does not show, yet); or no answer that
// tells (no manager there, none in time, or nonsense).
enum class CommandOutcome { Done, Refused, NoAnswer };

class WindowManagerIpc {
public:
    explicit WindowManagerIpc(std::string socketPath, int timeoutMs = 1000);

    // RUN_COMMAND: runs `commands` (separated by commas, each on the windows
    // `window` picks). Unless done, `error` (when given) says why.
    CommandOutcome Run(const ManagedWindow& window, const std::string& commands, std::string* error = nullptr) const;

    // GET_TREE: where `window` stands; nothing when the manager does not
    // answer or does not show it.
    std::optional<ManagedFrame> FrameOf(const ManagedWindow& window) const;

    const std::string& SocketPath() const { return socketPath_; }

private:
    // One request of `type` and its reply's payload; nothing, with `error`
    // set, when none came.
    std::optional<std::string> Exchange(std::uint32_t type, const std::string& payload, std::string& error) const;

    std::string socketPath_;
    int timeoutMs_;
};

// The criterion that picks exactly `window` in a command:
// [id=N], or [pid=N title="^TITLE$"] with the title taken literally.
std::string CriterionOf(const ManagedWindow& window);

// Where `window` stands in a GET_TREE reply.
std::optional<ManagedFrame> FrameInTree(const std::string& tree, const ManagedWindow& window);
