// A plain X window that reports every button press and release it gets, one
// line each, flushed at once so that a watcher sees clicks as they happen:
//
//   press|release BUTTON ROOT_X ROOT_Y MONOTONIC_MICROSECONDS
//
// Positions are in root-window pixels, so they compare directly with the
// screen points the clicker is given. The timestamp is CLOCK_MONOTONIC, taken
// when the event is read, for latency and rate measurements.
//
//   x11_click_target [--geometry WxH+X+Y] [--output FILE] [--title TEXT]
//                    [--undecorated] [--no-focus] [--state maximized|fullscreen]
//
// --state asks the window manager to open the window maximized or full
// screen (its initial _NET_WM_STATE).
// --no-focus asks the window manager never to give this window the keyboard
// focus, so that clicking it leaves keystrokes with the window under test.
//
// Exits on SIGTERM or SIGINT, or when the X connection is lost.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile std::sig_atomic_t StopRequested = 0;

void RequestStop(int)
{
    StopRequested = 1;
}

struct Options {
    int x = 0;
    int y = 0;
    unsigned int width = 200;
    unsigned int height = 200;
    std::string output;
    std::string title = "click target";
    bool undecorated = false;
    bool noFocus = false;
    std::string state; // empty, "maximized" or "fullscreen"
};

void Usage()
{
    std::fprintf(stderr, "usage: x11_click_target [--geometry WxH+X+Y] [--output FILE] [--title TEXT] [--undecorated] [--no-focus] [--state maximized|fullscreen]\n");
}

bool ParseGeometry(const char* text, Options& options)
{
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    const int mask = XParseGeometry(text, &x, &y, &width, &height);
    if ((mask & (WidthValue | HeightValue)) != (WidthValue | HeightValue) || width == 0 || height == 0)
        return false;
    if ((mask & (XNegative | YNegative)) != 0)
        return false; // positions count from the top-left corner only
    options.width = width;
    options.height = height;
    options.x = (mask & XValue) != 0 ? x : 0;
    options.y = (mask & YValue) != 0 ? y : 0;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--undecorated") {
            options.undecorated = true;
        } else if (arg == "--no-focus") {
            options.noFocus = true;
        } else if (arg == "--geometry" && hasValue) {
            if (!ParseGeometry(argv[++i], options)) {
                std::fprintf(stderr, "x11_click_target: bad geometry '%s' (want WxH+X+Y)\n", argv[i]);
                return false;
            }
        } else if (arg == "--output" && hasValue) {
            options.output = argv[++i];
        } else if (arg == "--title" && hasValue) {
            options.title = argv[++i];
        } else if (arg == "--state" && hasValue && (std::string(argv[i + 1]) == "maximized" || std::string(argv[i + 1]) == "fullscreen")) {
            options.state = argv[++i];
        } else {
            Usage();
            return false;
        }
    }
    return true;
}

// The display going away while a stop is under way is the normal end when
// the server is shut down together with this tool.
int OnDisplayLost(Display*)
{
    if (StopRequested == 0)
        std::fprintf(stderr, "x11_click_target: lost the X display\n");
    std::_Exit(StopRequested != 0 ? 0 : 1);
}

long long MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

// Asks the window manager, through the Motif hints most managers honour, to
// draw no frame, so that the window covers exactly the geometry asked for.
void RemoveDecorations(Display* display, Window window)
{
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints{2 /* decorations field is valid */, 0, 0, 0, 0};
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

Window CreateTarget(Display* display, const Options& options)
{
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), options.x, options.y,
                                              options.width, options.height, 0, BlackPixel(display, screen),
                                              WhitePixel(display, screen));
    XStoreName(display, window, options.title.c_str());
    XClassHint classHint{const_cast<char*>("x11_click_target"), const_cast<char*>("X11ClickTarget")};
    XSetClassHint(display, window, &classHint);
    // The user asked for this place and size: a window manager keeps them.
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | USSize | PWinGravity;
    size->x = options.x;
    size->y = options.y;
    size->width = static_cast<int>(options.width);
    size->height = static_cast<int>(options.height);
    size->win_gravity = NorthWestGravity;
    XSetWMNormalHints(display, window, size);
    XFree(size);
    if (options.undecorated)
        RemoveDecorations(display, window);
    if (options.noFocus) {
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = False;
        XSetWMHints(display, window, &hints);
    }
    if (!options.state.empty()) {
        Atom states[2];
        int count = 0;
        if (options.state == "fullscreen") {
            states[count++] = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        } else {
            states[count++] = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
            states[count++] = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        }
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states), count);
    }
    XSelectInput(display, window, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

void ReportButton(std::FILE* out, const XButtonEvent& event)
{
    std::fprintf(out, "%s %u %d %d %lld\n", event.type == ButtonPress ? "press" : "release", event.button,
                 event.x_root, event.y_root, MonotonicMicroseconds());
    std::fflush(out);
}

// Reads events until a stop is asked for or the server goes away.
void RunEventLoop(Display* display, std::FILE* out)
{
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (StopRequested == 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress || event.type == ButtonRelease)
                ReportButton(out, event.xbutton);
        }
        // Wakes up now and then to notice a stop that came between checks.
        if (poll(&fd, 1, 100) < 0 && errno != EINTR)
            return;
        if ((fd.revents & (POLLHUP | POLLERR)) != 0)
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    std::FILE* out = stdout;
    if (!options.output.empty()) {
        out = std::fopen(options.output.c_str(), "w");
        if (out == nullptr) {
            std::fprintf(stderr, "x11_click_target: cannot write '%s': %s\n", options.output.c_str(), std::strerror(errno));
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_click_target: cannot open the X display\n");
        return 2;
    }
    XSetIOErrorHandler(OnDisplayLost);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    CreateTarget(display, options);
    RunEventLoop(display, out);
    XCloseDisplay(display);
    if (out != stdout)
        std::fclose(out);
    return 0;
}
