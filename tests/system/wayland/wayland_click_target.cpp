// A plain native Wayland window (xdg-shell, one shared-memory buffer) that
// reports everything its pointer does, one line each, flushed at once:
//
//   ready WIDTH HEIGHT                 the window is shown at this size; with
//                                      --fullscreen or --maximized only once
//                                      the compositor has granted that state
//   pointer                            the seat has a pointer
//   enter X Y MONOTONIC_MICROSECONDS RAW_X RAW_Y
//   motion X Y MONOTONIC_MICROSECONDS RAW_X RAW_Y
//   press|release BUTTON X Y MONOTONIC_MICROSECONDS RAW_X RAW_Y
//   leave MONOTONIC_MICROSECONDS
//
// X Y is the pixel the pointer stands on, in the window's own coordinates
// (the output's, for a window that fills it); RAW_X RAW_Y the exact position
// the compositor sent. Buttons are numbered as X numbers them (1 left,
// 2 middle, 3 right), so the logs read like the X11 click target's.
//
//   wayland_click_target [--fullscreen | --maximized] [--output FILE] [--title TEXT]
//
// Exits on SIGTERM or SIGINT, or when the compositor goes away.

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

volatile std::sig_atomic_t StopRequested = 0;

void RequestStop(int)
{
    StopRequested = 1;
}

struct Target {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    int pendingWidth = 0;
    int pendingHeight = 0;
    // The state asked for (XDG_TOPLEVEL_STATE_*, 0 for none), and whether
    // the last configure carries it: until it does, the size is the
    // compositor's first guess, not the one the tests wait for.
    std::uint32_t wantedState = 0;
    bool pendingGranted = false;
    int shownWidth = 0;
    int shownHeight = 0;
    bool closed = false;
    FILE* out = stdout;
};

long long MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void Report(Target& t, const char* what, wl_fixed_t x, wl_fixed_t y, const char* extra = "")
{
    const double rx = wl_fixed_to_double(x);
    const double ry = wl_fixed_to_double(y);
    std::fprintf(t.out, "%s%s %d %d %lld %.4f %.4f\n", what, extra, static_cast<int>(std::floor(rx)), static_cast<int>(std::floor(ry)),
                 MonotonicMicroseconds(), rx, ry);
    std::fflush(t.out);
}

// A buffer of the window's size in one colour, in memory shared with the
// compositor.
wl_buffer* MakeBuffer(Target& t, int width, int height)
{
    const int stride = width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("wayland-click-target", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
        return nullptr;
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* pixels = static_cast<std::uint32_t*>(data);
    for (std::size_t i = 0; i < size / 4; ++i)
        pixels[i] = 0xff3060a0u;
    munmap(data, size);
    wl_shm_pool* pool = wl_shm_create_pool(t.shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// ---- pointer

void OnEnter(void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
    Report(*static_cast<Target*>(data), "enter", x, y);
}

void OnLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
{
    auto& t = *static_cast<Target*>(data);
    std::fprintf(t.out, "leave %lld\n", MonotonicMicroseconds());
    std::fflush(t.out);
}

wl_fixed_t LastX = 0;
wl_fixed_t LastY = 0;

void OnMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    LastX = x;
    LastY = y;
    Report(*static_cast<Target*>(data), "motion", x, y);
}

void OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state)
{
    const char* number = button == BTN_LEFT ? " 1" : button == BTN_MIDDLE ? " 2" : button == BTN_RIGHT ? " 3" : " 0";
    Report(*static_cast<Target*>(data), state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release", LastX, LastY, number);
}

void OnEnterPosition(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    LastX = x;
    LastY = y;
    OnEnter(data, pointer, serial, surface, x, y);
}

void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

// Filled in by name over a zeroed listener: newer libwayland adds events at
// the end (axis_relative_direction since 1.22), which the seat version bound
// here (5) never sends, and the same source builds against either.
wl_pointer_listener MakePointerListener()
{
    wl_pointer_listener listener{};
    listener.enter = OnEnterPosition;
    listener.leave = OnLeave;
    listener.motion = OnMotion;
    listener.button = OnButton;
    listener.axis = OnAxis;
    listener.frame = OnFrame;
    listener.axis_source = OnAxisSource;
    listener.axis_stop = OnAxisStop;
    listener.axis_discrete = OnAxisDiscrete;
    listener.axis_value120 = OnAxisDiscrete;
    return listener;
}
const wl_pointer_listener PointerListener = MakePointerListener();

void OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto& t = *static_cast<Target*>(data);
    const bool has = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (has && t.pointer == nullptr) {
        t.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(t.pointer, &PointerListener, &t);
        std::fprintf(t.out, "pointer\n");
        std::fflush(t.out);
    } else if (!has && t.pointer != nullptr) {
        wl_pointer_destroy(t.pointer);
        t.pointer = nullptr;
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {OnCapabilities, OnSeatName};

// ---- window

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener WmBaseListener = {OnPing};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states)
{
    auto& t = *static_cast<Target*>(data);
    t.pendingWidth = width;
    t.pendingHeight = height;
    t.pendingGranted = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i)
        t.pendingGranted = t.pendingGranted || state[i] == t.wantedState;
}

void OnToplevelClose(void* data, xdg_toplevel*)
{
    static_cast<Target*>(data)->closed = true;
}

void OnConfigureBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnWmCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnConfigureBounds, OnWmCapabilities};

void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    auto& t = *static_cast<Target*>(data);
    xdg_surface_ack_configure(surface, serial);
    // Without a size from the compositor the window picks its own.
    const int width = t.pendingWidth > 0 ? t.pendingWidth : 640;
    const int height = t.pendingHeight > 0 ? t.pendingHeight : 480;
    if (width != t.width || height != t.height || t.buffer == nullptr) {
        if (t.buffer != nullptr)
            wl_buffer_destroy(t.buffer);
        t.buffer = MakeBuffer(t, width, height);
        t.width = width;
        t.height = height;
    }
    const bool placed = t.wantedState == 0 || t.pendingGranted;
    if (placed && (width != t.shownWidth || height != t.shownHeight)) {
        t.shownWidth = width;
        t.shownHeight = height;
        std::fprintf(t.out, "ready %d %d\n", width, height);
        std::fflush(t.out);
    }
    wl_surface_attach(t.surface, t.buffer, 0, 0);
    wl_surface_damage(t.surface, 0, 0, width, height);
    wl_surface_commit(t.surface);
}

const xdg_surface_listener SurfaceListener = {OnSurfaceConfigure};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto& t = *static_cast<Target*>(data);
    const auto bind = [&](const wl_interface* i, std::uint32_t v) { return wl_registry_bind(registry, name, i, version < v ? version : v); };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        t.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        t.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        t.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && t.seat == nullptr)
        t.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

} // namespace

int main(int argc, char** argv)
{
    Target t;
    bool fullscreen = false;
    bool maximized = false;
    std::string title = "click target";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fullscreen") {
            fullscreen = true;
        } else if (arg == "--maximized") {
            maximized = true;
        } else if (arg == "--output" && i + 1 < argc) {
            t.out = std::fopen(argv[++i], "w");
            if (t.out == nullptr) {
                std::perror(argv[i]);
                return 2;
            }
        } else if (arg == "--title" && i + 1 < argc) {
            title = argv[++i];
        } else {
            std::fprintf(stderr, "usage: wayland_click_target [--fullscreen | --maximized] [--output FILE] [--title TEXT]\n");
            return 2;
        }
    }
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);

    t.display = wl_display_connect(nullptr);
    if (t.display == nullptr) {
        std::fprintf(stderr, "wayland_click_target: cannot connect to the Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(t.display);
    wl_registry_add_listener(registry, &RegistryListener, &t);
    wl_display_roundtrip(t.display);
    if (t.compositor == nullptr || t.shm == nullptr || t.wmBase == nullptr || t.seat == nullptr) {
        std::fprintf(stderr, "wayland_click_target: the compositor lacks wl_compositor, wl_shm, xdg_wm_base or wl_seat\n");
        return 1;
    }
    xdg_wm_base_add_listener(t.wmBase, &WmBaseListener, &t);
    wl_seat_add_listener(t.seat, &SeatListener, &t);

    t.surface = wl_compositor_create_surface(t.compositor);
    t.xdgSurface = xdg_wm_base_get_xdg_surface(t.wmBase, t.surface);
    xdg_surface_add_listener(t.xdgSurface, &SurfaceListener, &t);
    t.toplevel = xdg_surface_get_toplevel(t.xdgSurface);
    xdg_toplevel_add_listener(t.toplevel, &ToplevelListener, &t);
    xdg_toplevel_set_title(t.toplevel, title.c_str());
    xdg_toplevel_set_app_id(t.toplevel, "wayland_click_target");
    if (fullscreen) {
        t.wantedState = XDG_TOPLEVEL_STATE_FULLSCREEN;
        xdg_toplevel_set_fullscreen(t.toplevel, nullptr);
    } else if (maximized) {
        t.wantedState = XDG_TOPLEVEL_STATE_MAXIMIZED;
        xdg_toplevel_set_maximized(t.toplevel);
    }
    wl_surface_commit(t.surface);

    while (!StopRequested && !t.closed) {
        while (wl_display_prepare_read(t.display) != 0)
            wl_display_dispatch_pending(t.display);
        wl_display_flush(t.display);
        pollfd fd{wl_display_get_fd(t.display), POLLIN, 0};
        const int ready = poll(&fd, 1, 200);
        if (ready > 0) {
            if (wl_display_read_events(t.display) < 0)
                break;
        } else {
            wl_display_cancel_read(t.display);
        }
        if (wl_display_dispatch_pending(t.display) < 0)
            break;
    }
    wl_display_disconnect(t.display);
    return 0;
}
