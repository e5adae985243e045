#include "platform/linux/wayland/wayland_input.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <wayland-client.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "fake-input-client-protocol.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_startup_lines.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

// wl_pointer's button states, which both protocols use.
std::uint32_t ButtonState(bool press)
{
    return press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
}

// The settle after creating a virtual pointer or fake input device. With no
// other input device the seat gains its pointer only now; clients bind their
// wl_pointer when they hear of it, and events sent before that reach nobody.
constexpr std::uint32_t NewPointerSettleMs = 50;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The display libwayland connects to: WAYLAND_DISPLAY, else its default.
std::string WaylandDisplayName()
{
    const std::string name = Environment("WAYLAND_DISPLAY");
    return name.empty() ? "wayland-0" : name;
}

// The session's Wayland display, or nullptr with a printable reason that
// says what stood in the way (libwayland's own line goes to stderr only).
wl_display* ConnectWaylandDisplay(std::string& reason)
{
    WaylandConnectFailure failure{WaylandDisplayName(), Environment("XDG_RUNTIME_DIR"), SocketPath::Missing, 0};
    const std::string path = WaylandSocketPath(failure.display, failure.runtimeDir);
    // Without a path libwayland would not try, only print a line of its own.
    if (path.empty() && Environment("WAYLAND_SOCKET").empty()) {
        reason = WaylandUnreachable(failure);
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display != nullptr)
        return display;
    failure.error = errno;
    struct stat found {};
    if (!path.empty() && stat(path.c_str(), &found) == 0)
        failure.found = S_ISSOCK(found.st_mode) ? SocketPath::Socket : SocketPath::NotASocket;
    reason = WaylandUnreachable(failure);
    return nullptr;
}

// One wl_output and what is known of its place.
struct Output {
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    // From wl_output: the fallback when the compositor has no xdg-output.
    int x = 0;
    int y = 0;
    int modeWidth = 0;
    int modeHeight = 0;
    int scale = 1;
    // From xdg-output: the place and size in logical pixels.
    std::optional<MonitorRect> logical;
    // Whether the compositor has described it yet: an output bound in one
    // round trip is described in the next.
    bool described = false;

    MonitorRect Rect() const
    {
        if (logical)
            return *logical;
        const int s = std::max(scale, 1);
        return {x, y, modeWidth / s, modeHeight / s};
    }

    ~Output()
    {
        if (xdgOutput != nullptr)
            zxdg_output_v1_destroy(xdgOutput);
        if (output != nullptr)
            wl_output_destroy(output);
    }
};

struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
};

// A connection of our own: the registry's globals, and the outputs kept up
// to date as the compositor reports them.
class Connection {
public:
    static std::unique_ptr<Connection> Open(std::string& reason)
    {
        const std::string name = WaylandDisplayName();
        wl_display* display = ConnectWaylandDisplay(reason);
        if (display == nullptr)
            return nullptr;
        std::unique_ptr<Connection> connection(new Connection(display));
        // The first round trip brings the globals, the second the outputs'
        // places, asked for once the xdg-output manager is known.
        if (wl_display_roundtrip(display) < 0 || !connection->WatchOutputs() || wl_display_roundtrip(display) < 0) {
            reason = "the Wayland display \"" + name + "\" closed the connection";
            return nullptr;
        }
        return connection;
    }

    ~Connection()
    {
        outputs_.clear();
        if (xdgOutputManager_ != nullptr)
            zxdg_output_manager_v1_destroy(xdgOutputManager_);
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const Global* Find(const char* interface) const
    {
        for (const Global& g : globals_)
            if (g.interface == interface)
                return &g;
        return nullptr;
    }

    bool HasGlobalStartingWith(const char* prefix) const
    {
        return std::any_of(globals_.begin(), globals_.end(), [prefix](const Global& g) { return g.interface.rfind(prefix, 0) == 0; });
    }

    template <typename T>
    T* Bind(const Global& global, const wl_interface* interface, std::uint32_t version)
    {
        return static_cast<T*>(wl_registry_bind(registry_, global.name, interface, std::min(global.version, version)));
    }

    // The primary output as the compositor last described it; nullptr when
    // there is none.
    const Output* Primary() const
    {
        std::vector<MonitorRect> rects;
        for (const auto& o : outputs_)
            rects.push_back(o->Rect());
        const int i = PrimaryOutputIndex(rects);
        return i < 0 ? nullptr : outputs_[static_cast<std::size_t>(i)].get();
    }

    // The outputs as the compositor last described them; no primary (all
    // zero) when there is no output.
    DeskLayout Desk() const
    {
        DeskLayout desk;
        for (const auto& o : outputs_)
            desk.monitors.push_back(o->Rect());
        if (const Output* primary = Primary())
            desk.primary = primary->Rect();
        return desk;
    }

    // Brings every change the compositor has announced (outputs come and go,
    // modes change). False once the connection is lost.
    bool Refresh()
    {
        if (wl_display_roundtrip(display_) < 0)
            return false;
        const bool fresh = std::any_of(outputs_.begin(), outputs_.end(), [](const auto& o) { return !o->described; });
        return !fresh || wl_display_roundtrip(display_) >= 0;
    }

    // Reads whatever has arrived without waiting, so that nothing piles up
    // in the socket of a connection that otherwise only writes.
    void Drain()
    {
        if (wl_display_get_error(display_) != 0)
            return;
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0)
                return;
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        if (poll(&fd, 1, 0) > 0)
            wl_display_read_events(display_);
        else
            wl_display_cancel_read(display_);
        wl_display_dispatch_pending(display_);
    }

    // Sends what is queued. A full socket keeps it queued for the next
    // flush; a lost connection loses it, like any refused injection.
    void Flush() { wl_display_flush(display_); }

private:
    explicit Connection(wl_display* display) : display_(display), registry_(wl_display_get_registry(display))
    {
        wl_registry_add_listener(registry_, &RegistryListener, this);
    }

    bool WatchOutputs()
    {
        if (const Global* g = Find(zxdg_output_manager_v1_interface.name))
            xdgOutputManager_ = Bind<zxdg_output_manager_v1>(*g, &zxdg_output_manager_v1_interface, 3);
        for (const auto& o : outputs_)
            WatchLogical(*o);
        return wl_display_get_error(display_) == 0;
    }

    void WatchLogical(Output& o)
    {
        if (xdgOutputManager_ == nullptr || o.xdgOutput != nullptr)
            return;
        o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, o.output);
        zxdg_output_v1_add_listener(o.xdgOutput, &XdgOutputListener, &o);
    }

    void AddOutput(std::uint32_t name, std::uint32_t version)
    {
        auto o = std::make_unique<Output>();
        o->name = name;
        o->output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 2u)));
        wl_output_add_listener(o->output, &OutputListener, o.get());
        WatchLogical(*o);
        outputs_.push_back(std::move(o));
    }

    static void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        auto* self = static_cast<Connection*>(data);
        self->globals_.push_back({name, interface, version});
        if (std::strcmp(interface, wl_output_interface.name) == 0)
            self->AddOutput(name, version);
    }

    static void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
    {
        auto* self = static_cast<Connection*>(data);
        std::erase_if(self->globals_, [name](const Global& g) { return g.name == name; });
        std::erase_if(self->outputs_, [name](const std::unique_ptr<Output>& o) { return o->name == name; });
    }

    static void OnGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t, const char*, const char*, std::int32_t)
    {
        auto* o = static_cast<Output*>(data);
        o->x = x;
        o->y = y;
    }

    static void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
    {
        auto* o = static_cast<Output*>(data);
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
            o->modeWidth = width;
            o->modeHeight = height;
        }
    }

    static void OnScale(void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = factor; }
    static void OnOutputDone(void* data, wl_output*) { static_cast<Output*>(data)->described = true; }
    static void OnOutputName(void*, wl_output*, const char*) {}

    static void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
    {
        auto* o = static_cast<Output*>(data);
        MonitorRect r = o->logical.value_or(MonitorRect{});
        r.x = x;
        r.y = y;
        o->logical = r;
    }

    static void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height)
    {
        auto* o = static_cast<Output*>(data);
        MonitorRect r = o->logical.value_or(MonitorRect{});
        r.width = width;
        r.height = height;
        o->logical = r;
    }

    static void OnXdgDone(void*, zxdg_output_v1*) {}
    static void OnXdgName(void*, zxdg_output_v1*, const char*) {}

    static constexpr wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};
    static constexpr wl_output_listener OutputListener = {OnGeometry, OnMode, OnOutputDone, OnScale, OnOutputName, OnOutputName};
    static constexpr zxdg_output_v1_listener XdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone, OnXdgName, OnXdgName};

    wl_display* display_;
    wl_registry* registry_;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    std::vector<Global> globals_;
    std::vector<std::unique_ptr<Output>> outputs_;
};

// What both protocols share: a connection of their own, read before each
// record and flushed after it, and the outputs it knows.
class WaylandWay : public PointerWay {
public:
    // `protocol` is the interface of the global the way goes through.
    WaylandWay(std::unique_ptr<Connection> connection, const char* protocol) : connection_(std::move(connection)), protocol_(protocol) {}

    // One round trip brings the outputs up to date.
    DeskLayout ReadDesk() override
    {
        connection_->Refresh();
        NoticeWithdrawal();
        return connection_->Desk();
    }
    void BeginRecord() override
    {
        connection_->Drain();
        NoticeWithdrawal();
    }
    void SendQueued() override { connection_->Flush(); }

protected:
    Connection& Wayland() { return *connection_; }

private:
    // A compositor may withdraw the protocol while it lives on (a plugin
    // unloaded, a policy changed); what is sent after that reaches nothing.
    // It is seen with whatever the connection reads next.
    void NoticeWithdrawal()
    {
        if (connection_->Find(protocol_) == nullptr)
            Lost(std::string("the compositor withdrew its input protocol (") + protocol_ + "); press Stat to open a way again");
    }

    std::unique_ptr<Connection> connection_;
    const char* protocol_;
};

class WlrVirtualPointerWay final : public WaylandWay {
public:
    WlrVirtualPointerWay(std::unique_ptr<Connection> connection, zwlr_virtual_pointer_manager_v1* manager, zwlr_virtual_pointer_v1* pointer,
                         std::uint32_t primaryName)
        : WaylandWay(std::move(connection), zwlr_virtual_pointer_manager_v1_interface.name), manager_(manager), pointer_(pointer),
          mappedTo_(primaryName)
    {
    }

    ~WlrVirtualPointerWay() override
    {
        if (deskPointer_ != nullptr)
            zwlr_virtual_pointer_v1_destroy(deskPointer_);
        zwlr_virtual_pointer_v1_destroy(pointer_);
        zwlr_virtual_pointer_manager_v1_destroy(manager_);
        Wayland().Flush();
    }

    // One pointer is mapped to the primary output. Moves over the whole desk
    // go through a second one, mapped to no output, whose extent wlroots
    // spreads over the bounding box of all outputs (see WlrMotionOf).
    bool MoveTo(const PointerTarget& target) override
    {
        if (target.wholeDesk && deskPointer_ == nullptr)
            deskPointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(manager_, nullptr, nullptr);
        if (!target.wholeDesk)
            FollowPrimary();
        zwlr_virtual_pointer_v1* pointer = target.wholeDesk ? deskPointer_ : pointer_;
        const WlrAbsoluteMotion m = WlrMotionOf(target);
        zwlr_virtual_pointer_v1_motion_absolute(pointer, MonotonicTickCount(), m.x, m.y, m.xExtent, m.yExtent);
        zwlr_virtual_pointer_v1_frame(pointer);
        return true;
    }

    bool Button(std::uint32_t code, bool press) override
    {
        zwlr_virtual_pointer_v1_button(pointer_, MonotonicTickCount(), code, ButtonState(press));
        zwlr_virtual_pointer_v1_frame(pointer_);
        return true;
    }

private:
    // wlroots keeps a pointer on the output it was made for, whatever
    // becomes of the layout. When another output has become the primary one
    // (outputs created, removed or moved since), the pointer is made anew
    // for it; the new one comes first, so that the seat never loses its
    // pointer and no client has to bind it again.
    void FollowPrimary()
    {
        const Output* primary = Wayland().Primary();
        if (primary == nullptr || primary->name == mappedTo_)
            return;
        zwlr_virtual_pointer_v1* old = pointer_;
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(manager_, nullptr, primary->output);
        mappedTo_ = primary->name;
        zwlr_virtual_pointer_v1_destroy(old);
        Wayland().Flush();
        SleepMilliseconds(NewPointerSettleMs);
    }

    zwlr_virtual_pointer_manager_v1* manager_;
    zwlr_virtual_pointer_v1* pointer_;
    std::uint32_t mappedTo_; // the registry name of the output pointer_ is made for
    zwlr_virtual_pointer_v1* deskPointer_ = nullptr;
};

class KdeFakeInputWay final : public WaylandWay {
public:
    KdeFakeInputWay(std::unique_ptr<Connection> connection, org_kde_kwin_fake_input* fakeInput)
        : WaylandWay(std::move(connection), org_kde_kwin_fake_input_interface.name), fakeInput_(fakeInput)
    {
    }

    ~KdeFakeInputWay() override
    {
        org_kde_kwin_fake_input_destroy(fakeInput_);
        Wayland().Flush();
    }

    // KWin takes global logical coordinates and rounds them to whole
    // pixels, so the pixel's own corner is what lands on it.
    bool MoveTo(const PointerTarget& target) override
    {
        org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput_, wl_fixed_from_int(target.x), wl_fixed_from_int(target.y));
        return true;
    }

    bool Button(std::uint32_t code, bool press) override
    {
        org_kde_kwin_fake_input_button(fakeInput_, code, ButtonState(press));
        return true;
    }

private:
    org_kde_kwin_fake_input* fakeInput_;
};

} // namespace

// Positions are given in quarter pixels of the area, a quarter into the
// pixel: wlroots turns them into a fraction of the extent and back, so the
// pointer stands at x + 0.25, where a client that floors (browsers, GTK) and
// one that rounds (Qt) both find pixel x, and no rounding of the fraction
// can carry it back onto the pixel before. The pixel's centre would be
// rounded up onto the next one.
WlrAbsoluteMotion WlrMotionOf(const PointerTarget& target)
{
    constexpr std::uint32_t Parts = 4;
    const auto quarter = [](int pixel) { return static_cast<std::uint32_t>(Parts * std::max(pixel, 0) + 1); };
    const auto extent = [](int size) { return static_cast<std::uint32_t>(Parts * std::max(size, 1)); };
    return {quarter(target.x - target.area.x), quarter(target.y - target.area.y), extent(target.area.width), extent(target.area.height)};
}

std::unique_ptr<PointerWay> OpenWlrVirtualPointerWay(std::string& reason)
{
    auto connection = Connection::Open(reason);
    if (!connection)
        return nullptr;
    const Global* global = connection->Find(zwlr_virtual_pointer_manager_v1_interface.name);
    if (global == nullptr)
        return nullptr; // not a wlroots compositor
    if (global->version < 2) {
        reason = "the compositor's virtual pointer (zwlr_virtual_pointer_manager_v1) is version " + std::to_string(global->version) +
                 "; placing the pointer on an output needs version 2 (wlroots 0.12 or later)";
        return nullptr;
    }
    const Output* primary = connection->Primary();
    if (primary == nullptr) {
        reason = "the Wayland compositor reports no output to click on";
        return nullptr;
    }
    auto* manager = connection->Bind<zwlr_virtual_pointer_manager_v1>(*global, &zwlr_virtual_pointer_manager_v1_interface, 2);
    // The default seat: the compositor chooses when given none.
    auto* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(manager, nullptr, primary->output);
    if (!connection->Refresh()) {
        reason = "the Wayland compositor refused a virtual pointer";
        return nullptr;
    }
    SleepMilliseconds(NewPointerSettleMs);
    const std::uint32_t primaryName = primary->name;
    return std::make_unique<WlrVirtualPointerWay>(std::move(connection), manager, pointer, primaryName);
}

std::unique_ptr<PointerWay> OpenKdeFakeInputWay(std::string& reason)
{
    auto connection = Connection::Open(reason);
    if (!connection)
        return nullptr;
    const Global* global = connection->Find(org_kde_kwin_fake_input_interface.name);
    if (global == nullptr) {
        // KWin hides the interface from programs it was not told of; its
        // other interfaces show that it is KWin.
        if (connection->HasGlobalStartingWith("org_kde_kwin_") || connection->HasGlobalStartingWith("org_kde_plasma_"))
            reason = KdeFakeInputWithheld(FindDesktopEntry());
        return nullptr;
    }
    if (global->version < 3) {
        reason = "KWin's fake input (org_kde_kwin_fake_input) is version " + std::to_string(global->version) +
                 "; absolute pointer moves need version 3 (Plasma 5.21 or later)";
        return nullptr;
    }
    auto* fakeInput = connection->Bind<org_kde_kwin_fake_input>(*global, &org_kde_kwin_fake_input_interface, 4);
    // KWin ignores every event of a client that has not said who it is.
    org_kde_kwin_fake_input_authenticate(fakeInput, program_invocation_short_name, "clicks the mouse at the point the user typed");
    if (!connection->Refresh()) {
        reason = "KWin closed the connection when asked for fake input";
        return nullptr;
    }
    SleepMilliseconds(NewPointerSettleMs);
    return std::make_unique<KdeFakeInputWay>(std::move(connection), fakeInput);
}

bool WaylandDisplayAnswers(std::string& reason)
{
    wl_display* display = ConnectWaylandDisplay(reason);
    if (display == nullptr)
        return false;
    wl_display_disconnect(display);
    return true;
}
