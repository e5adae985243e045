// A native Wayland window that covers the whole output and reports every
// pointer motion, press and release it gets, one line each, flushed at once:
//
//   ready WIDTH HEIGHT
//   motion X Y MONOTONIC_MICROSECONDS
//   press|release BUTTON X Y MONOTONIC_MICROSECONDS
//
// Being fullscreen on the only output, its surface's corner is the output's
// corner, so surface positions are screen pixels and compare directly with
// the points the clicker is given. Buttons are numbered as X numbers them
// (1 left, 2 middle, 3 right), so logs read the same as x11_click_target's.
//
//   wayland_click_target [--output FILE]
//
// Exits on SIGTERM or SIGINT, or when the compositor goes away.

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <csignal>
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
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_pointer* pointer = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
    double x = 0;
    double y = 0;
    bool configured = false;
    std::FILE* out = stdout;
};

long long MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

void Report(Target& t, const char* line)
{
    std::fprintf(t.out, "%s\n", line);
    std::fflush(t.out);
}

// A white buffer of the configured size, in shared memory.
wl_buffer* CreateBuffer(Target& t, int width, int height)
{
    const int stride = width * 4;
    const int size = stride * height;
    const int fd = memfd_create("wayland_click_target", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) < 0)
        return nullptr;
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::memset(data, 0xff, size);
    munmap(data, size);
    wl_shm_pool* pool = wl_shm_create_pool(t.shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

int XButton(uint32_t button)
{
    switch (button) {
    case BTN_LEFT: return 1;
    case BTN_MIDDLE: return 2;
    case BTN_RIGHT: return 3;
    default: return static_cast<int>(button);
    }
}

void PointerEnter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
    auto& t = *static_cast<Target*>(data);
    t.x = wl_fixed_to_double(x);
    t.y = wl_fixed_to_double(y);
}

void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}

void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto& t = *static_cast<Target*>(data);
    t.x = wl_fixed_to_double(x);
    t.y = wl_fixed_to_double(y);
    char line[96];
    std::snprintf(line, sizeof line, "motion %d %d %lld", static_cast<int>(t.x), static_cast<int>(t.y), MonotonicMicroseconds());
    Report(t, line);
}

void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state)
{
    auto& t = *static_cast<Target*>(data);
    char line[96];
    std::snprintf(line, sizeof line, "%s %d %d %d %lld", state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release",
                  XButton(button), static_cast<int>(t.x), static_cast<int>(t.y), MonotonicMicroseconds());
    Report(t, line);
}

void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// libwayland calls every entry up to the version bound (5): none of those
// may be null; later ones are never sent.
const wl_pointer_listener PointerListener = {PointerEnter,      PointerLeave,    PointerMotion,       PointerButton, PointerAxis,
                                             PointerFrame,      PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, nullptr};

void SeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto& t = *static_cast<Target*>(data);
    // A seat without real devices has a pointer only while an injecting
    // session has one: it comes and goes with them.
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && t.pointer == nullptr) {
        t.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(t.pointer, &PointerListener, &t);
    } else if (!hasPointer && t.pointer != nullptr) {
        wl_pointer_release(t.pointer);
        t.pointer = nullptr;
    }
}

void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {SeatCapabilities, SeatName};

void WmBasePing(void*, xdg_wm_base* base, uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener WmBaseListener = {WmBasePing};

void GlobalAdded(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto& t = *static_cast<Target*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        t.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        t.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && t.seat == nullptr) {
        t.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        wl_seat_add_listener(t.seat, &SeatListener, &t);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        t.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(t.wmBase, &WmBaseListener, &t);
    }
}

void GlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {GlobalAdded, GlobalRemoved};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    auto& t = *static_cast<Target*>(data);
    if (width > 0 && height > 0) {
        t.width = width;
        t.height = height;
    }
}

void ToplevelClose(void*, xdg_toplevel*)
{
    StopRequested = 1;
}

// Events of later versions than the one bound (1) are never sent.
const xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr, nullptr};

// Each configure is answered with a buffer of the size the compositor gave
// (fullscreen: the output's); "ready" once the first one is shown.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto& t = *static_cast<Target*>(data);
    xdg_surface_ack_configure(surface, serial);
    const int width = t.width > 0 ? t.width : 640;
    const int height = t.height > 0 ? t.height : 480;
    if (t.buffer == nullptr || width != t.bufferWidth || height != t.bufferHeight) {
        if (t.buffer != nullptr)
            wl_buffer_destroy(t.buffer);
        t.buffer = CreateBuffer(t, width, height);
        t.bufferWidth = width;
        t.bufferHeight = height;
    }
    wl_surface_attach(t.surface, t.buffer, 0, 0);
    wl_surface_damage(t.surface, 0, 0, width, height);
    wl_surface_commit(t.surface);
    if (!t.configured && t.width > 0) {
        t.configured = true;
        char line[64];
        std::snprintf(line, sizeof line, "ready %d %d", width, height);
        Report(t, line);
    }
}

const xdg_surface_listener SurfaceListener = {SurfaceConfigure};

} // namespace

int main(int argc, char** argv)
{
    Target t;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
            t.out = std::fopen(argv[++i], "w");
            if (t.out == nullptr) {
                std::fprintf(stderr, "wayland_click_target: cannot write '%s': %s\n", argv[i], std::strerror(errno));
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: wayland_click_target [--output FILE]\n");
            return 2;
        }
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_click_target: cannot connect to the Wayland display\n");
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &t);
    wl_display_roundtrip(display);
    if (t.compositor == nullptr || t.shm == nullptr || t.wmBase == nullptr) {
        std::fprintf(stderr, "wayland_click_target: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    t.surface = wl_compositor_create_surface(t.compositor);
    t.xdgSurface = xdg_wm_base_get_xdg_surface(t.wmBase, t.surface);
    xdg_surface_add_listener(t.xdgSurface, &SurfaceListener, &t);
    t.toplevel = xdg_surface_get_toplevel(t.xdgSurface);
    xdg_toplevel_add_listener(t.toplevel, &ToplevelListener, &t);
    xdg_toplevel_set_title(t.toplevel, "wayland click target");
    xdg_toplevel_set_fullscreen(t.toplevel, nullptr);
    wl_surface_commit(t.surface);

    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    while (StopRequested == 0) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        // Wakes up now and then to notice a stop that came between checks.
        if (poll(&fd, 1, 100) < 0 && errno != EINTR) {
            wl_display_cancel_read(display);
            break;
        }
        if ((fd.revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0)
                break;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0 || (fd.revents & (POLLHUP | POLLERR)) != 0)
            break;
    }
    wl_display_disconnect(display);
    if (t.out != stdout)
        std::fclose(t.out);
    return 0;
}
