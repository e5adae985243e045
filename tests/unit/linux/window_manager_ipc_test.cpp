// The tiling window managers' IPC (i3, sway) against a fake manager on a
// socket of the test's own: what the program sends, and what it makes of
// each answer a manager may give, a broken one among them.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/linux_window_manager_ipc.h"

namespace {

// Frames a message the way the i3 IPC protocol does, and so the way the fake manager reads it: six
// bytes of magic, then the payload's length and the message type as 32-bit integers in the host's
// byte order, then the payload. For example, Message(0, "[]") is 6 + 4 + 4 + 2 = 16 bytes. The
// tests compare these bytes whole, both for requests and for answers.
std::string Message(std::uint32_t type, const std::string& payload, const char* magic = "i3-ipc")
{
    // The length counts only the payload's bytes, not the 14 bytes of header.
    const auto length = static_cast<std::uint32_t>(payload.size());
    // Exactly six characters of magic are copied, with no terminating NUL, so a foreign magic such
    // as "x3-ipc" keeps the frame's size and layout.
    std::string bytes(magic, 6);
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes + payload;
}

// A manager that takes one connection, reads one request and answers with
// `answer`'s bytes (none: it closes at once), then closes; with `hold`, it
// keeps the connection open without a word until the client gives up.
class FakeManager {
public:
    // The socket is bound and listening before the serving thread starts, so a client that
    // connects right after construction is queued by listen even before accept runs. If bind or
    // listen fails, the test is marked failed, and Serve's accept fails and returns.
    FakeManager(std::string answer, bool hold = false) : answer_(std::move(answer)), hold_(hold)
    {
        // mkdtemp rewrites the XXXXXX in this writable array, so each fake gets a fresh directory
        // and successive cases never share a socket path.
        char dir[] = "/tmp/clicker-wm-ipc.XXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/ipc.sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0)
            ADD_FAILURE() << "the fake manager has no socket: " << std::strerror(errno);
        thread_ = std::thread([this] { Serve(); });
    }
    // Joining first waits for Serve to finish with its one connection; only then are the listener,
    // the socket file and the directory removed. A fake that no client ever connects to keeps this
    // join waiting in accept.
    ~FakeManager()
    {
        thread_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }
    // What the client sent, as read up to the end of its first request.
    std::string request;

private:
    // Serves one connection on its own thread. It reads one framed request, using the length in
    // its header to know how much payload follows, and keeps the bytes in request. Then it
    // answers, holds or closes. With hold it reads until the client closes its end, so the client
    // can only leave by its own timeout.
    void Serve()
    {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        // 6 bytes of magic, 4 of length and 4 of type.
        char header[14];
        if (ReadAll(client, header, sizeof header)) {
            std::uint32_t length = 0;
            // The length sits after the magic, in the host byte order that Message writes; memcpy
            // reads it whatever the alignment.
            std::memcpy(&length, header + 6, 4);
            std::string payload(length, '\0');
            // The result is not checked: if the client stops early, the payload's unread tail
            // stays zero bytes.
            ReadAll(client, payload.data(), length);
            request = std::string(header, sizeof header) + payload;
        }
        if (hold_) {
            char byte;
            while (::read(client, &byte, 1) > 0) {
            }
        } else if (!answer_.empty()) {
            // An answer shorter than its header promises, such as the truncated case, is written
            // and then closed, so the client reaches end of file mid-message.
            [[maybe_unused]] const ssize_t sent = ::write(client, answer_.data(), answer_.size());
        }
        ::close(client);
    }
    // read may return fewer bytes than asked for, so this loops until size bytes have come. A
    // return of 0 (peer closed) or -1 (any error, EINTR included) gives false.
    static bool ReadAll(int fd, char* into, std::size_t size)
    {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, into + got, size - got);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string answer_;
    bool hold_;
    std::string dir_;
    std::string path_;
    int listener_ = -1;
    std::thread thread_;
};

// The same pid and title as the native window in the tree test. The sway tree's expected frames
// therefore show that an X window is found by its id, not by the node that the pid and title pick.
ManagedWindow XWindow(std::uint32_t id)
{
    ManagedWindow window;
    window.x11Window = id;
    window.pid = 4321;
    window.title = "2013-11.11";
    return window;
}

// Run prefixes the command with the window's "[id=...]" criterion and sends it as type 0. The
// reply lists one success per comma-separated command, and that gives Done.
TEST(WindowManagerIpc, ACommandGoesOutAsOneRunCommandMessageOnTheWindowItPicks)
{
    FakeManager manager(Message(0, R"([{"success":true},{"success":true}])"));
    const WindowManagerIpc ipc(manager.path());
    std::string error;
    EXPECT_EQ(ipc.Run(XWindow(4194310), "floating enable, move absolute position 986 560", &error), CommandOutcome::Done)
        << error;
    EXPECT_EQ(manager.request, Message(0, "[id=4194310] floating enable, move absolute position 986 560"));
}

TEST(WindowManagerIpc, EveryAnswerButSuccessIsARefusalOrNoAnswerThatSaysWhy)
{
    // 20 bytes are the 14 of header plus 6 of the 18-byte payload, so the header promises 12 more
    // bytes that never arrive.
    const std::string truncated = Message(0, R"([{"success":true}])").substr(0, 20);
    struct Case {
        const char* what;
        std::string answer;
        bool hold;
        CommandOutcome outcome;
        const char* says;
    };
    const auto refused = CommandOutcome::Refused;
    const auto none = CommandOutcome::NoAnswer;
    // "says" is a substring the error must contain. Only an answer carrying "success":false is
    // Refused. Malformed JSON, a foreign magic, a reply typed 4 to a type-0 request, a close, or
    // silence all give NoAnswer.
    const std::vector<Case> cases{
        {"one of the commands refused", Message(0, R"([{"success":true},{"success":false,"error":"No matching node."}])"),
         false, refused, "No matching node."},
        {"refused without a reason", Message(0, R"([{"success":false}])"), false, refused, "without a reason"},
        {"an empty list", Message(0, "[]"), false, none, "not a list"},
        {"an object, not a list", Message(0, R"({"success":true})"), false, none, "not a list"},
        {"a result without success", Message(0, R"([{"error":"what"}])"), false, none, "without success"},
        {"no JSON", Message(0, "floating enabled"), false, none, "not a list"},
        {"another protocol's magic", Message(0, R"([{"success":true}])", "x3-ipc"), false, none, "no reply"},
        {"the reply of another request", Message(4, R"([{"success":true}])"), false, none, "no reply"},
        {"closed without an answer", "", false, none, "closed the connection"},
        {"closed in the middle of the answer", truncated, false, none, "closed the connection"},
        {"no answer at all", "", true, none, "did not answer in time"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh fake, since one serves a single connection; the 300 passed to
        // WindowManagerIpc bounds the hold case's wait.
        FakeManager manager(c.answer, c.hold);
        const WindowManagerIpc ipc(manager.path(), 300);
        std::string error;
        EXPECT_EQ(ipc.Run(XWindow(7), "floating enable", &error), c.outcome) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

TEST(WindowManagerIpc, NoManagerIsAFailureToo)
{
    std::string error;
    // A missing socket file and an empty path both give NoAnswer. Only the first error text is
    // checked, and with no path FrameOf finds no frame either.
    EXPECT_EQ(WindowManagerIpc("/nonexistent/ipc.sock", 300).Run(XWindow(7), "nop", &error), CommandOutcome::NoAnswer);
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    EXPECT_EQ(WindowManagerIpc("", 300).Run(XWindow(7), "nop", &error), CommandOutcome::NoAnswer);
    EXPECT_FALSE(WindowManagerIpc("", 300).FrameOf(XWindow(7)));
}

TEST(WindowManagerIpc, ANativeWindowIsPickedByItsProcessAndItsWholeTitleTakenLiterally)
{
    ManagedWindow window;
    window.pid = 4321;
    window.title = R"x(2013-11.11 "(a)")x";
    // The pid is kept, and the title becomes an anchored pattern in which '.', '(', ')' and '"'
    // are backslash-escaped: 2013-11.11 "(a)" turns into ^2013-11\.11 \"\(a\)\"$, so the title
    // matches only itself, whole.
    EXPECT_EQ(CriterionOf(window), R"x([pid=4321 title="^2013-11\.11 \"\(a\)\"$"])x");
}

// Trees as the managers give them (trimmed to what matters): sway draws the
// title bar above a node's rectangle, i3 inside it.
const char* const kSwayTree = R"({"type":"root","rect":{"x":0,"y":0,"width":1920,"height":1080},"nodes":[
  {"type":"output","nodes":[{"type":"workspace","nodes":[
    {"type":"con","name":"editor","pid":77,"window":null,"rect":{"x":0,"y":25,"width":1920,"height":1055},
     "window_rect":{"x":2,"y":0,"width":1916,"height":1053},"deco_rect":{"x":0,"y":0,"width":1920,"height":25}}],
   "floating_nodes":[
    {"type":"floating_con","name":"2013-11.11","pid":4321,"window":4194310,"rect":{"x":986,"y":585,"width":200,"height":99},
     "window_rect":{"x":2,"y":0,"width":196,"height":97},"deco_rect":{"x":986,"y":560,"width":200,"height":25}},
    {"type":"floating_con","name":"Project1","pid":4321,"window":null,"rect":{"x":800,"y":425,"width":320,"height":105},
     "window_rect":{"x":2,"y":0,"width":316,"height":103},"deco_rect":{"x":800,"y":400,"width":320,"height":25}},
    {"type":"floating_con","name":"2013-11.11","pid":4321,"window":null,"rect":{"x":10,"y":45,"width":200,"height":99},
     "window_rect":{"x":2,"y":0,"width":196,"height":97},"deco_rect":{"x":10,"y":20,"width":200,"height":25}}]}]}]})";
// In this i3 tree the floating_con wraps a con that holds the window. The con's rect already spans
// the title bar, and its deco_rect, relative to the con, gives the bar's height of 18.
const char* const kI3Tree = R"({"type":"root","window":null,"nodes":[{"type":"output","window":null,"nodes":[
  {"type":"workspace","window":null,"nodes":[],"floating_nodes":[
    {"type":"floating_con","window":null,"rect":{"x":986,"y":560,"width":200,"height":124},"nodes":[
      {"type":"con","name":"2013-11.11","window":8388614,"rect":{"x":986,"y":560,"width":200,"height":124},
       "window_rect":{"x":2,"y":18,"width":196,"height":104},"deco_rect":{"x":0,"y":0,"width":200,"height":18}}]}]}]}]})";

TEST(WindowManagerIpc, TheWindowsFrameComesFromTheTreeOfEitherManager)
{
    ManagedWindow native;
    native.pid = 4321;
    native.title = "2013-11.11";
    struct Case {
        const char* what;
        std::string tree;
        ManagedWindow window;
        bool found;
        ScreenRect outer;
        int titleBarHeight;
    };
    // For sway, the outer frame runs from deco_rect's top at 560 to rect's bottom at 585 + 99 =
    // 684, a height of 124, and the title bar is deco_rect's height of 25. The native window's
    // expected frame is the third floating node's at (10, 20). It is not that of the first node,
    // which shares the name and pid but holds an X window, nor that of Project1, which shares only
    // the pid.
    const std::vector<Case> cases{
        {"sway, an X window", kSwayTree, XWindow(4194310), true, {986, 560, 200, 124}, 25},
        {"sway, a native window: not its message box", kSwayTree, native, true, {10, 20, 200, 124}, 25},
        {"i3", kI3Tree, XWindow(8388614), true, {986, 560, 200, 124}, 18},
        {"a window the manager does not show", kI3Tree, XWindow(5), false, {}, 0},
        {"no JSON", "i3-ipc", XWindow(8388614), false, {}, 0},
        {"a list", "[]", XWindow(8388614), false, {}, 0},
    };
    for (const Case& c : cases) {
        const std::optional<ManagedFrame> frame = FrameInTree(c.tree, c.window);
        ASSERT_EQ(frame.has_value(), c.found) << c.what;
        if (!frame)
            continue;
        EXPECT_EQ(frame->outer, c.outer) << c.what;
        EXPECT_EQ(frame->titleBarHeight, c.titleBarHeight) << c.what;
    }
}

TEST(WindowManagerIpc, TheTreeIsAskedWithGetTree)
{
    // The answer is typed 4 like the request, since a reply of another type counts as no reply.
    FakeManager manager(Message(4, kI3Tree));
    const std::optional<ManagedFrame> frame = WindowManagerIpc(manager.path()).FrameOf(XWindow(8388614));
    // GET_TREE goes out as type 4 with an empty payload: a bare 14-byte header.
    EXPECT_EQ(manager.request, Message(4, ""));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->outer, (ScreenRect{986, 560, 200, 124}));
}

TEST(WindowManagerIpc, TheSessionNamesItsManager)
{
    const char* before = std::getenv("SWAYSOCK");
    // The value is copied, because setenv may invalidate the pointer that getenv returned.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("SWAYSOCK", "/run/user/1000/sway-ipc.1000.42.sock", 1);
    // With true the socket comes from SWAYSOCK alone: once the variable is unset, the path given
    // as the second argument still yields "".
    EXPECT_EQ(WindowManagerSocket(true, ""), "/run/user/1000/sway-ipc.1000.42.sock");
    // On X11 the display's own manager, never a socket of another session's.
    EXPECT_EQ(WindowManagerSocket(false, "/run/user/1000/i3/ipc-socket.7"), "/run/user/1000/i3/ipc-socket.7");
    EXPECT_EQ(WindowManagerSocket(false, ""), "");
    ::unsetenv("SWAYSOCK");
    EXPECT_EQ(WindowManagerSocket(true, "/run/user/1000/i3/ipc-socket.7"), "");
    // Only a variable that existed before is restored; EXPECT rather than ASSERT lets this restore
    // run even after a failed check.
    if (before != nullptr)
        ::setenv("SWAYSOCK", kept.c_str(), 1);
}

} // namespace
