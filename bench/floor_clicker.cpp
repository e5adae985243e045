// The floor of a clicker's cost on a Wayland desktop: the least a client
// does to click there through the same way in as the program, with no
// window and no toolkit around it. It clicks the left button COUNT times,
// PERIOD ms apart, where the pointer stands, press and release sent
// together, sleeping in between; then it ends.
//
//   floor_clicker wlr|kde|mutter COUNT PERIOD_MS
//
//   wlr     wlroots' virtual pointer (sway)
//   kde     KWin's fake input (KWin grants it to programs named in a desktop
//           entry, as to the program)
//   mutter  a session of GNOME's remote-desktop service on the session bus

#include <linux/input-event-codes.h>
#include <time.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "floor_clicker: %s\n", message.c_str());
    std::exit(2);
}

// COUNT clicks PERIOD ms apart on the monotonic clock, the first one period
// after the start, as a clicker's timer gives them.
void EveryPeriod(long count, long periodMs, const std::function<void()>& click)
{
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long i = 0; i < count; ++i) {
        next.tv_nsec += periodMs * 1000000L;
        next.tv_sec += next.tv_nsec / 1000000000L;
        next.tv_nsec %= 1000000000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        click();
    }
}

std::uint32_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

struct Globals {
    zwlr_virtual_pointer_manager_v1* wlr = nullptr;
    org_kde_kwin_fake_input* kde = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->wlr = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        globals->kde = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener{Global, GlobalRemove};

int Wayland(const std::string& way, long count, long periodMs)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        Fail("cannot connect to the Wayland display");
    Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display), &RegistryListener, &globals);
    wl_display_roundtrip(display);
    std::function<void(bool)> button;
    if (way == "wlr") {
        if (globals.wlr == nullptr)
            Fail("the compositor offers no wlroots virtual pointer");
        zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.wlr, nullptr);
        button = [pointer](bool press) {
            zwlr_virtual_pointer_v1_button(pointer, NowMs(), BTN_LEFT,
                                           press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        };
    } else {
        if (globals.kde == nullptr)
            Fail("the compositor offers no KDE fake input");
        org_kde_kwin_fake_input_authenticate(globals.kde, "floor_clicker", "the benchmark's floor");
        button = [&globals](bool press) {
            org_kde_kwin_fake_input_button(globals.kde, BTN_LEFT,
                                           press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        };
    }
    if (wl_display_roundtrip(display) < 0)
        Fail("the compositor closed the connection");
    EveryPeriod(count, periodMs, [&] {
        button(true);
        button(false);
        wl_display_flush(display);
    });
    // Everything sent has been handled when the answer to this comes.
    const int result = wl_display_roundtrip(display) < 0 ? 1 : 0;
    wl_display_disconnect(display);
    return result;
}

int Mutter(int argc, char** argv, long count, long periodMs)
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QDBusMessage created = bus.call(QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service, QStringLiteral("CreateSession")));
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
        Fail("no remote-desktop session: " + created.errorMessage().toStdString());
    const QString session = created.arguments().first().value<QDBusObjectPath>().path();
    const QString sessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
    const auto call = [&](const QString& method, const QList<QVariant>& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, session, sessionInterface, method);
        message.setArguments(args);
        return message;
    };
    const QDBusMessage started = bus.call(call(QStringLiteral("Start"), {}));
    if (started.type() != QDBusMessage::ReplyMessage)
        Fail("the session did not start: " + started.errorMessage().toStdString());
    EveryPeriod(count, periodMs, [&] {
        bus.send(call(QStringLiteral("NotifyPointerButton"), {BTN_LEFT, true}));
        bus.send(call(QStringLiteral("NotifyPointerButton"), {BTN_LEFT, false}));
    });
    // Answered once every click before it has been handled.
    const QDBusMessage stopped = bus.call(call(QStringLiteral("Stop"), {}));
    return stopped.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string way = argc == 4 ? argv[1] : "";
    const long count = argc == 4 ? std::strtol(argv[2], nullptr, 10) : 0;
    const long periodMs = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    if ((way != "wlr" && way != "kde" && way != "mutter") || count <= 0 || periodMs <= 0)
        Fail("usage: floor_clicker wlr|kde|mutter COUNT PERIOD_MS");
    return way == "mutter" ? Mutter(argc, argv, count, periodMs) : Wayland(way, count, periodMs);
}
