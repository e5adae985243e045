/*
 * Runs an sd-bus connection from Qt's event loop. Two socket notifiers on the bus descriptor and
 * one single-shot timer all lead to Process, which dispatches what sd-bus has ready; Rearm then
 * sets the write notifier and the timer from what sd-bus wants next. Calls and signal matches hand
 * heap-allocated handlers to sd-bus slots, which free them through a destroy callback. BusSender
 * caps unanswered calls and queues the rest in order. The remaining functions parse a{sv}
 * dictionaries, sizes and Mutter's GetCurrentState, and BusWayOpening checks that a service is on
 * the bus before Begin, passing its result on through a deferred single shot.
 */
#include "platform/linux/remote_desktop/session_bus.h"

#include <QCoreApplication>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <ctime>

#include "platform/linux/linux_startup_lines.h"

namespace {

// Microseconds on CLOCK_MONOTONIC, the clock and unit of the absolute deadline that
// sd_bus_get_timeout reports, so Rearm can subtract the two.
std::uint64_t NowUsec()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

// sd-bus takes its timeouts in microseconds: 3000 ms becomes 3,000,000 µs.
std::uint64_t Usec(int milliseconds)
{
    return static_cast<std::uint64_t>(milliseconds) * 1000u;
}

// An empty BusError for a null or non-error reply. A missing error name falls back to the generic
// failure name, and a missing or empty text falls back to the name.
BusError ErrorOf(sd_bus_message* message, int timeoutMs)
{
    BusError error;
    if (message == nullptr || !sd_bus_message_is_method_error(message, nullptr))
        return error;
    const sd_bus_error* e = sd_bus_message_get_error(message);
    error.name = e != nullptr && e->name != nullptr ? e->name : SD_BUS_ERROR_FAILED;
    error.text = e != nullptr && e->message != nullptr && *e->message != '\0' ? e->message : error.name;
    // sd-bus's own words for a reply that did not come in time.
    if (error.name == SD_BUS_ERROR_NO_REPLY && error.text == "Method call timed out")
        error.text = "no answer in " + std::to_string(timeoutMs) + " ms";
    return error;
}

// Keeps the timeout beside the handler so a no-reply error can name it.
struct PendingCall {
    SessionBus::ReplyHandler reply;
    int timeoutMs;
};

// Set as a slot's destroy callback, so the handler is freed whenever the slot goes, whether
// dropped by its owner or after its reply.
template <typename Handler>
void DeleteHandler(void* userdata)
{
    delete static_cast<Handler*>(userdata);
}

} // namespace

// An empty address opens the user bus; otherwise a fresh bus is given the address and started. On
// any failure the partly made bus is released and -r is turned into errno text.
std::unique_ptr<SessionBus> SessionBus::Connect(std::string& error, const std::string& address)
{
    sd_bus* bus = nullptr;
    int r = 0;
    if (address.empty()) {
        r = sd_bus_open_user(&bus);
    } else if ((r = sd_bus_new(&bus)) >= 0 && (r = sd_bus_set_address(bus, address.c_str())) >= 0) {
        r = sd_bus_start(bus);
    }
    if (r < 0) {
        sd_bus_unref(bus);
        error = std::strerror(-r);
        return nullptr;
    }
    return std::unique_ptr<SessionBus>(new SessionBus(bus));
}

// Both notifiers watch the one descriptor. Reading stays enabled; writing is enabled by Rearm only
// while sd-bus has output queued.
SessionBus::SessionBus(sd_bus* bus)
    : bus_(bus), readable_(sd_bus_get_fd(bus), QSocketNotifier::Read), writable_(sd_bus_get_fd(bus), QSocketNotifier::Write)
{
    // The notifier is the connection's context, so the lambda cannot outlive it.
    QObject::connect(&readable_, &QSocketNotifier::activated, &readable_, [this] { Process(); });
    QObject::connect(&writable_, &QSocketNotifier::activated, &writable_, [this] { Process(); });
    due_.setSingleShot(true);
    // dueAt_ is cleared so the next Rearm starts the timer again even when sd-bus reports the same
    // deadline.
    QObject::connect(&due_, &QTimer::timeout, &due_, [this] {
        dueAt_ = UINT64_MAX;
        Process();
    });
    Rearm();
}

// The notifiers stop watching before sd-bus closes the descriptor they watch.
SessionBus::~SessionBus()
{
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    // What is written goes out before the connection closes.
    sd_bus_flush_close_unref(bus_);
}

// Empty when the name cannot be had.
std::string SessionBus::UniqueName() const
{
    const char* name = nullptr;
    return sd_bus_get_unique_name(bus_, &name) >= 0 && name != nullptr ? name : "";
}

bool SessionBus::Connected() const
{
    return sd_bus_is_open(bus_) > 0;
}

BusMessage SessionBus::NewCall(const char* service, const std::string& path, const char* interface, const char* method)
{
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus_, &call, service, path.c_str(), interface, method) < 0)
        return nullptr;
    return BusMessage(call);
}

// The handler lives on the heap until the slot is destroyed. The callback returns 1 to mark the
// reply as handled. A null call (NewCall failed) counts as -ENOMEM.
BusSlot SessionBus::Call(BusMessage call, int timeoutMs, ReplyHandler reply)
{
    sd_bus_slot* slot = nullptr;
    auto* handler = new PendingCall{std::move(reply), timeoutMs};
    const int r = call == nullptr ? -ENOMEM
                                  : sd_bus_call_async(
                                        bus_, &slot, call.get(),
                                        [](sd_bus_message* message, void* userdata, sd_bus_error*) {
                                            const auto* pending = static_cast<PendingCall*>(userdata);
                                            if (pending->reply)
                                                pending->reply(message, ErrorOf(message, pending->timeoutMs));
                                            return 1;
                                        },
                                        handler, Usec(timeoutMs));
    // On failure `reply` is invoked right here, before Call returns, and the result is nullptr.
    if (r < 0) {
        // Told at once: there is no slot to drop.
        const std::unique_ptr<PendingCall> owned(handler);
        if (owned->reply)
            owned->reply(nullptr, BusError{SD_BUS_ERROR_FAILED, std::string("the call could not be sent: ") + std::strerror(-r)});
        return nullptr;
    }
    sd_bus_slot_set_destroy_callback(slot, DeleteHandler<PendingCall>);
    // The new call waits in the output queue with a reply deadline, so the write notifier and the
    // timer must take it up.
    Rearm();
    return BusSlot(slot);
}

// The match is added without waiting for the bus's answer. The callback returns 0 so other
// handlers of the same message still run.
BusSlot SessionBus::Listen(const char* sender, const char* path, const char* interface, const char* member, SignalHandler handler)
{
    auto* owned = new SignalHandler(std::move(handler));
    sd_bus_slot* slot = nullptr;
    const int r = sd_bus_match_signal_async(
        bus_, &slot, sender, path, interface, member,
        [](sd_bus_message* message, void* userdata, sd_bus_error*) {
            (*static_cast<SignalHandler*>(userdata))(message);
            return 0;
        },
        nullptr, owned);
    // With no slot there is no destroy callback, so the handler is deleted here.
    if (r < 0) {
        delete owned;
        return nullptr;
    }
    sd_bus_slot_set_destroy_callback(slot, DeleteHandler<SignalHandler>);
    Rearm();
    return BusSlot(slot);
}

// The weak copy is checked after each dispatched message, because a handler may have destroyed
// this object. sd_bus_process returns 0 when nothing more is ready.
void SessionBus::Process()
{
    const std::weak_ptr<int> alive = alive_;
    int r = 0;
    // A handler may end this connection, and the way that owns it.
    while ((r = sd_bus_process(bus_, nullptr)) > 0)
        if (alive.expired())
            return;
    if (alive.expired())
        return;
    // On an error or a closed connection everything stops waking, and told_ keeps disconnected_
    // from being told twice.
    if (r < 0 || !Connected()) {
        readable_.setEnabled(false);
        writable_.setEnabled(false);
        due_.stop();
        if (!told_) {
            told_ = true;
            if (disconnected_)
                disconnected_();
        }
        return;
    }
    Rearm();
}

// Rearm returns early when the deadline is unchanged, so an armed timer is not restarted.
// UINT64_MAX means sd-bus has nothing due.
void SessionBus::Rearm()
{
    const int events = sd_bus_get_events(bus_);
    writable_.setEnabled(events > 0 && (events & POLLOUT) != 0);
    std::uint64_t at = UINT64_MAX;
    if (sd_bus_get_timeout(bus_, &at) < 0)
        at = UINT64_MAX;
    if (at == dueAt_)
        return;
    dueAt_ = at;
    if (at == UINT64_MAX) {
        due_.stop();
        return;
    }
    const std::uint64_t now = NowUsec();
    // The wait is rounded up so the timer never fires before the deadline and spins: 1500 µs left
    // gives (1500 + 999) / 1000 = 2 ms. A deadline already past gives 0.
    due_.start(at > now ? static_cast<int>((at - now + 999) / 1000) : 0);
}

// Process runs first so messages already read count before `done` is asked. A negative timeout
// passes UINT64_MAX to sd_bus_wait, which waits without limit.
bool SessionBus::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Process();
        if (done())
            return true;
        if (!Connected())
            return false;
        std::uint64_t wait = UINT64_MAX;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            wait = static_cast<std::uint64_t>(left);
        }
        if (sd_bus_wait(bus_, wait) < 0)
            return false;
    }
}

// The call always joins the queue first, so a later call can never overtake one still waiting.
void BusSender::Send(BusMessage call, OnError onError)
{
    waiting_.push_back({std::move(call), std::move(onError)});
    SendNext();
}

// Ids only grow, so each key in unanswered_ is unique. The answer erases its own entry and refills
// the freed place before onError runs. A call that fails to send has already run this handler
// inside Call and returned nullptr, so nothing is stored.
void BusSender::SendNext()
{
    while (!waiting_.empty() && unanswered_.size() < MaxUnansweredBusCalls) {
        Queued next = std::move(waiting_.front());
        waiting_.pop_front();
        const std::uint64_t id = next_++;
        BusSlot slot = bus_.Call(std::move(next.call), BusReplyMilliseconds,
                                 [this, id, onError = std::move(next.onError)](sd_bus_message*, const BusError& error) {
                                     // The slot, and this handler with it, lives on until it returns.
                                     unanswered_.erase(id);
                                     SendNext();
                                     if (error)
                                         onError(error);
                                 });
        if (slot != nullptr)
            unanswered_.emplace(id, std::move(slot));
    }
}

// Serving stops the limit timer, so timeUp cannot come after serve. Each timer is its lambda's
// context.
RenewalTimes::RenewalTimes(std::function<void()> serve, std::function<void()> timeUp)
{
    serveSoon_.setSingleShot(true);
    serveSoon_.setInterval(NewPointerMilliseconds);
    QObject::connect(&serveSoon_, &QTimer::timeout, &serveSoon_, [this, serve = std::move(serve)] {
        limit_.stop();
        serve();
    });
    limit_.setSingleShot(true);
    limit_.setInterval(SessionRenewalMilliseconds);
    QObject::connect(&limit_, &QTimer::timeout, &limit_, std::move(timeUp));
}

// Stopping serveSoon_ cancels a serve still pending from an earlier NewSessionUp. The limit is
// started only when idle, so its time counts from the first Begin.
void RenewalTimes::Begin()
{
    serveSoon_.stop();
    if (!limit_.isActive())
        limit_.start();
}

void RenewalTimes::Stop()
{
    serveSoon_.stop();
    limit_.stop();
}

// sd_bus_message_enter_container returns 0 at the end of the array. An empty dictionary yields
// true without calling `entry`.
bool ReadBusDict(sd_bus_message* message, const std::function<void(const char* key)>& entry)
{
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
        return false;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0)
            return false;
        entry(key);
        if (sd_bus_message_exit_container(message) < 0)
            return false;
    }
    return sd_bus_message_exit_container(message) >= 0;
}

// The result is ignored; a failed skip shows up in the caller's next read or exit.
void SkipBusValue(sd_bus_message* message)
{
    sd_bus_message_skip(message, "v");
}

// `size` is left unchanged on failure.
bool ReadBusSize(sd_bus_message* message, ScreenSize& size)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!ReadBusVariant(message, "(ii)", &width, &height) || width <= 0 || height <= 0)
        return false;
    size = {width, height};
    return true;
}

// A null sender hears the signal from any sender.
BusSlot ListenForMonitorsChanged(SessionBus& bus, std::function<void()> changed)
{
    return bus.Listen(nullptr, "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "MonitorsChanged",
                      [changed = std::move(changed)](sd_bus_message*) { changed(); });
}

// The bus address from the environment goes into the unreachable text.
BusWayOpening::BusWayOpening(const char* service, WayOpened opened) : opened_(std::move(opened))
{
    std::string error;
    bus_ = SessionBus::Connect(error);
    if (bus_ == nullptr) {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        Tell(nullptr, SessionBusUnreachable(address != nullptr ? address : "", error));
        return;
    }
    // NameHasOwner's false, an error, or a failed NewCall (answered as an error) all Tell with no
    // way and an empty reason.
    bus_->OnDisconnected([this] { Tell(nullptr, "the session bus went away while the desktop's remote control was starting"); });
    BusMessage call = bus_->NewCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
    if (call != nullptr)
        sd_bus_message_append(call.get(), "s", service);
    owner_ = bus_->Call(std::move(call), BusReplyMilliseconds, [this](sd_bus_message* reply, const BusError& error) {
        int owned = 0;
        if (error || sd_bus_message_read(reply, "b", &owned) < 0 || owned == 0)
            return Tell(nullptr, {});
        Begin();
    });
}

// told_ lets only the first Tell through. The delivery is deferred even with no way, so Tell from
// the constructor reaches neither Started nor `opened` before construction ends.
void BusWayOpening::Tell(std::unique_ptr<PointerWay> way, const std::string& reason)
{
    if (told_)
        return;
    told_ = true;
    // With a way, the answer waits NewPointerMilliseconds; without one it comes on the next loop
    // turn.
    const int after = way != nullptr ? NewPointerMilliseconds : 0;
    // A std::function is copied: the way rides along shared.
    auto carried = std::make_shared<std::unique_ptr<PointerWay>>(std::move(way));
    QTimer::singleShot(after, QCoreApplication::instance(), [this, alive = std::weak_ptr<int>(alive_), opened = opened_, carried, reason] {
        if (alive.expired())
            return;
        Started();
        // The last act: `opened` may end this opening.
        opened(std::move(*carried), reason);
    });
}

namespace {

// The current mode's size of each monitor in GetCurrentState's physical
// monitors, a((ssss)a(siiddada{sv})a{sv}), by connector.
bool ReadCurrentModes(sd_bus_message* m, std::map<std::string, ScreenSize>& modes)
{
    // For each physical monitor, every mode is read and its properties are searched for
    // is-current; only a current mode with positive sides is stored under the connector. The exits
    // close the mode struct, the mode array and the monitor struct in that order.
    if (sd_bus_message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})") <= 0)
        return false;
    while (sd_bus_message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}") > 0) {
        const char* connector = nullptr;
        const char* vendor = nullptr;
        const char* product = nullptr;
        const char* serial = nullptr;
        if (sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial) < 0 ||
            sd_bus_message_enter_container(m, 'a', "(siiddada{sv})") <= 0)
            return false;
        while (sd_bus_message_enter_container(m, 'r', "siiddada{sv}") > 0) {
            const char* id = nullptr;
            std::int32_t width = 0;
            std::int32_t height = 0;
            double refresh = 0;
            double preferredScale = 0;
            bool current = false;
            if (sd_bus_message_read(m, "siidd", &id, &width, &height, &refresh, &preferredScale) < 0 ||
                sd_bus_message_skip(m, "ad") < 0)
                return false;
            ReadBusDict(m, [&](const char* key) {
                int is = 0;
                if (std::strcmp(key, "is-current") == 0)
                    current = ReadBusVariant(m, "b", &is) && is != 0;
                else
                    SkipBusValue(m);
            });
            if (sd_bus_message_exit_container(m) < 0)
                return false;
            if (current && width > 0 && height > 0)
                modes[connector] = {width, height};
        }
        if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_skip(m, "a{sv}") < 0 || sd_bus_message_exit_container(m) < 0)
            return false;
    }
    return sd_bus_message_exit_container(m) >= 0;
}

} // namespace

// The answer is read in order: serial, then the physical monitors' current modes, then the logical
// monitors. Any parse failure gives nothing.
std::optional<GnomeMonitor> ReadGnomeMonitor(sd_bus_message* m, const std::optional<ScreenPoint>& position)
{
    std::uint32_t serial = 0;
    std::map<std::string, ScreenSize> modes;
    if (sd_bus_message_read(m, "u", &serial) < 0 || !ReadCurrentModes(m, modes) ||
        sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})") <= 0)
        return std::nullopt;
    std::optional<GnomeMonitor> found;
    // The logical monitors: x, y, scale, transform, primary, the monitors
    // shown there (more than one when mirrored, all at one mode's size).
    while (sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}") > 0) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        double scale = 1;
        std::uint32_t transform = 0;
        int isPrimary = 0;
        if (sd_bus_message_read(m, "iidub", &x, &y, &scale, &transform, &isPrimary) < 0 ||
            sd_bus_message_enter_container(m, 'a', "(ssss)") < 0)
            return std::nullopt;
        std::optional<ScreenSize> pixels;
        const char* connector = nullptr;
        const char* vendor = nullptr;
        const char* product = nullptr;
        const char* monitorSerial = nullptr;
        // Among a logical monitor's connectors, the first one with a known current mode gives the
        // size.
        while (sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &monitorSerial) > 0)
            if (!pixels && modes.count(connector) != 0)
                pixels = modes[connector];
        if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_skip(m, "a{sv}") < 0 || sd_bus_message_exit_container(m) < 0)
            return std::nullopt;
        // A logical monitor with no known size, or with a scale that is not positive, is passed
        // over.
        if (!pixels || scale <= 0)
            continue;
        // Transforms 1, 3, 5 and 7 turn the monitor a quarter (flipped or not).
        if (transform % 2 == 1)
            std::swap(pixels->width, pixels->height);
        // With a position, the logical monitor whose origin matches is chosen; without one, the
        // primary. When several match, the last one read wins.
        if (position ? position->x == x && position->y == y : isPrimary != 0)
            found = GnomeMonitor{scale, *pixels};
    }
    return found;
}

// An error reply, including none in BusReplyMilliseconds, answers nothing without parsing.
BusSlot AskGnomeMonitor(SessionBus& bus, std::optional<ScreenPoint> position, std::function<void(std::optional<GnomeMonitor>)> answer)
{
    return bus.Call(bus.NewCall("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                                "GetCurrentState"),
                    BusReplyMilliseconds, [position, answer = std::move(answer)](sd_bus_message* reply, const BusError& error) {
                        answer(error ? std::nullopt : ReadGnomeMonitor(reply, position));
                    });
}
