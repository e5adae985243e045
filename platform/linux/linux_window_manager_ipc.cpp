#include "platform/linux/linux_window_manager_ipc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 2 * sizeof(std::uint32_t);
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
// A reply larger than this is no reply of a window manager's (a tree of a
// few hundred windows is some hundred kilobytes).
constexpr std::uint32_t kLargestReply = 64 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

// A connected socket, closed with the object.
class Connection {
public:
    explicit Connection(int fd) : fd_(fd) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits until `fd` is ready for `events` or `deadline` has passed.
bool Ready(int fd, short events, Clock::time_point deadline, std::string& error)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            error = "the window manager did not answer in time";
            return false;
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR) {
            error = std::string("poll: ") + std::strerror(errno);
            return false;
        }
    }
}

bool SendAll(int fd, const std::string& bytes, Clock::time_point deadline, std::string& error)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!Ready(fd, POLLOUT, deadline, error))
            return false;
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            error = std::string("the window manager's socket refused the request: ") + std::strerror(errno);
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, char* into, std::size_t size, Clock::time_point deadline, std::string& error)
{
    std::size_t got = 0;
    while (got < size) {
        if (!Ready(fd, POLLIN, deadline, error))
            return false;
        const ssize_t n = ::recv(fd, into + got, size - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n == 0) {
            error = "the window manager closed the connection before its answer was complete";
            return false;
        }
        if (n < 0) {
            error = std::string("reading the window manager's answer: ") + std::strerror(errno);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Header(std::uint32_t length, std::uint32_t type)
{
    std::string header(kMagic, sizeof kMagic);
    header.append(reinterpret_cast<const char*>(&length), sizeof length);
    header.append(reinterpret_cast<const char*>(&type), sizeof type);
    return header;
}

QJsonDocument Parsed(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

ScreenRect RectOf(const QJsonValue& value)
{
    const QJsonObject r = value.toObject();
    return {r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(), r.value("height").toInt()};
}

bool IsWindow(const QJsonObject& node, const ManagedWindow& window)
{
    if (window.x11Window != 0)
        return node.value("window").toInteger(-1) == window.x11Window;
    return node.value("window").isNull() && node.value("pid").toInteger(-1) == window.pid &&
           node.value("name").toString() == QString::fromStdString(window.title);
}

// Finds `window` among `node` and the nodes below it, tiled or floating.
bool FindNode(const QJsonObject& node, const ManagedWindow& window, QJsonObject& found)
{
    if (IsWindow(node, window)) {
        found = node;
        return true;
    }
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(children).toArray())
            if (FindNode(child.toObject(), window, found))
                return true;
    return false;
}

// What a RUN_COMMAND reply says: every command done, one refused, or
// nothing that tells; unless done, `error` says why.
CommandOutcome OutcomeOf(const std::string& reply, std::string& error)
{
    const QJsonDocument document = Parsed(reply);
    if (!document.isArray() || document.array().isEmpty()) {
        error = "the window manager's answer is not a list of results";
        return CommandOutcome::NoAnswer;
    }
    for (const QJsonValue& result : document.array()) {
        const QJsonValue success = result.toObject().value("success");
        if (!success.isBool()) {
            error = "the window manager's answer has a result without success";
            return CommandOutcome::NoAnswer;
        }
        if (!success.toBool()) {
            error = result.toObject().value("error").toString("refused, without a reason").toStdString();
            return CommandOutcome::Refused;
        }
    }
    return CommandOutcome::Done;
}

// The regular expression that matches `text` alone.
std::string Literal(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}\"", c) != nullptr)
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string WindowManagerSocket(bool waylandSession, const std::string& rootWindowSocket)
{
    if (!waylandSession)
        return rootWindowSocket;
    const char* sway = std::getenv("SWAYSOCK");
    return sway != nullptr ? sway : "";
}

WindowManagerIpc::WindowManagerIpc(std::string socketPath, int timeoutMs)
    : socketPath_(std::move(socketPath)), timeoutMs_(timeoutMs)
{
}

std::optional<std::string> WindowManagerIpc::Exchange(std::uint32_t type, const std::string& payload, std::string& error) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.empty() || socketPath_.size() >= sizeof address.sun_path) {
        error = "no usable window manager socket: \"" + socketPath_ + "\"";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    Connection connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.fd() < 0 ||
        ::connect(connection.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot connect to the window manager at " + socketPath_ + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!SendAll(connection.fd(), Header(static_cast<std::uint32_t>(payload.size()), type) + payload, deadline, error))
        return std::nullopt;
    char header[kHeaderSize];
    if (!ReceiveAll(connection.fd(), header, sizeof header, deadline, error))
        return std::nullopt;
    std::uint32_t length = 0;
    std::uint32_t replyType = 0;
    std::memcpy(&length, header + sizeof kMagic, sizeof length);
    std::memcpy(&replyType, header + sizeof kMagic + sizeof length, sizeof replyType);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || replyType != type || length > kLargestReply) {
        error = "the window manager's socket answered something that is no reply to the request";
        return std::nullopt;
    }
    std::string reply(length, '\0');
    if (!ReceiveAll(connection.fd(), reply.data(), reply.size(), deadline, error))
        return std::nullopt;
    return reply;
}

CommandOutcome WindowManagerIpc::Run(const ManagedWindow& window, const std::string& commands, std::string* error) const
{
    std::string why;
    const auto reply = Exchange(kRunCommand, CriterionOf(window) + " " + commands, why);
    CommandOutcome outcome = CommandOutcome::NoAnswer;
    if (reply)
        outcome = OutcomeOf(*reply, why);
    if (outcome != CommandOutcome::Done && error != nullptr)
        *error = why;
    return outcome;
}

std::optional<ManagedFrame> WindowManagerIpc::FrameOf(const ManagedWindow& window) const
{
    std::string error;
    const auto tree = Exchange(kGetTree, "", error);
    return tree ? FrameInTree(*tree, window) : std::nullopt;
}

std::string CriterionOf(const ManagedWindow& window)
{
    if (window.x11Window != 0)
        return "[id=" + std::to_string(window.x11Window) + "]";
    return "[pid=" + std::to_string(window.pid) + " title=\"^" + Literal(window.title) + "$\"]";
}


std::optional<ManagedFrame> FrameInTree(const std::string& tree, const ManagedWindow& window)
{
    const QJsonDocument document = Parsed(tree);
    QJsonObject node;
    if (!document.isObject() || !FindNode(document.object(), window, node))
        return std::nullopt;
    const ScreenRect rect = RectOf(node.value("rect"));
    const ScreenRect title = RectOf(node.value("deco_rect"));
    const ScreenRect contents = RectOf(node.value("window_rect"));
    // i3 draws the title bar inside the node's rectangle, above the
    // contents; sway outside it, above the rectangle.
    if (contents.y >= title.height)
        return ManagedFrame{rect, contents.y};
    return ManagedFrame{{rect.x, rect.y - title.height, rect.width, rect.height + title.height}, title.height + contents.y};
}
