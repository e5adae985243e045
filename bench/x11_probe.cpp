// What the benchmark needs to see of the X server, timed with the same
// CLOCK_MONOTONIC microseconds as the click targets (with --raw-clock first:
// CLOCK_MONOTONIC_RAW, the clock of QueryPerformanceCounter under Wine):
//
//   x11_probe buttons
//       prints "ready TIME", then one line "press|release BUTTON TIME SERVER_MS"
//       for every button event of any client or device, until killed. Raw
//       input events reach an observer on the root window even while another
//       client holds a grab, so the release of a click on a button inside
//       another program's window is seen here at the moment the server
//       handles it.
//   x11_probe startup CAPTION TIMEOUT_S -- PROGRAM ARGS...
//       starts PROGRAM and prints the microseconds from just before its exec
//       to the mapping of a top-level window whose tree holds a window named
//       CAPTION; then ends PROGRAM (its own child, by pid).
//   x11_probe run START_FILE USAGE_FILE -- PROGRAM ARGS...
//       writes the time into START_FILE just before PROGRAM's exec, waits for
//       it, writes "CPU_MS MAXRSS_KB" into USAGE_FILE and exits as it did.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

clockid_t Clock = CLOCK_MONOTONIC;

std::int64_t NowUs()
{
    timespec ts{};
    clock_gettime(Clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "x11_probe: %s\n", message.c_str());
    std::exit(2);
}

Display* OpenDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the display (DISPLAY not set or no X server)");
    return display;
}

int XInputOpcode(Display* display)
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        Fail("the X server has no XInput extension");
    // 2.2 delivers raw events to the root window even during grabs.
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success)
        Fail("the X server has no XInput 2");
    return opcode;
}

int Buttons()
{
    Display* display = OpenDisplay();
    const int opcode = XInputOpcode(display);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    std::printf("ready %lld\n", static_cast<long long>(NowUs()));
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const std::int64_t now = NowUs();
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        std::printf("%s %d %lld %lu\n", cookie->evtype == XI_RawButtonPress ? "press" : "release", raw->detail,
                    static_cast<long long>(now), raw->time);
        std::fflush(stdout);
        XFreeEventData(display, cookie);
    }
}

bool TreeHoldsName(Display* display, Window window, const char* caption)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool same = std::strcmp(name, caption) == 0;
        XFree(name);
        if (same)
            return true;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = TreeHoldsName(display, children[i], caption);
    if (children)
        XFree(children);
    return found;
}

// A window of the program may be gone by the time we look at it.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

pid_t StartProgram(char** argv)
{
    const pid_t pid = fork();
    if (pid < 0)
        Fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        execvp(argv[0], argv);
        std::fprintf(stderr, "x11_probe: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

void EndProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int tries = 0; tries < 50; ++tries) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int Startup(const char* caption, int timeoutSeconds, char** argv)
{
    Display* display = OpenDisplay();
    XSetErrorHandler(IgnoreXErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const std::int64_t start = NowUs();
    const pid_t pid = StartProgram(argv);
    const std::int64_t deadline = start + static_cast<std::int64_t>(timeoutSeconds) * 1000000;
    const int fd = ConnectionNumber(display);
    while (NowUs() < deadline) {
        if (XPending(display) == 0) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval wait{0, 100000};
            select(fd + 1, &fds, nullptr, nullptr, &wait);
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                Fail("the program ended before its window was mapped");
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify)
            continue;
        const std::int64_t mapped = NowUs();
        if (TreeHoldsName(display, event.xmap.window, caption)) {
            std::printf("%lld\n", static_cast<long long>(mapped - start));
            EndProgram(pid);
            return 0;
        }
    }
    EndProgram(pid);
    Fail(std::string("no window named '") + caption + "' was mapped in time");
}

int Run(const char* startFile, const char* usageFile, char** argv)
{
    FILE* out = std::fopen(startFile, "w");
    if (!out)
        Fail(std::string("cannot write ") + startFile);
    // Stamped as late as possible before the fork.
    std::fprintf(out, "%lld\n", static_cast<long long>(NowUs()));
    std::fclose(out);
    const pid_t pid = StartProgram(argv);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        Fail("lost the program");
    const long long cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    if (FILE* usageOut = std::fopen(usageFile, "w")) {
        std::fprintf(usageOut, "%lld %ld\n", cpuMs, usage.ru_maxrss);
        std::fclose(usageOut);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The index of "--" in argv, or argc when there is none.
int ProgramStart(int argc, char** argv, int from)
{
    for (int i = from; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--raw-clock") == 0) {
        Clock = CLOCK_MONOTONIC_RAW;
        --argc;
        ++argv;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "buttons")
        return Buttons();
    const int dashes = ProgramStart(argc, argv, 2);
    if (command == "startup" && dashes == 4 && dashes + 1 < argc)
        return Startup(argv[2], std::atoi(argv[3]), argv + dashes + 1);
    if (command == "run" && dashes == 4 && dashes + 1 < argc)
        return Run(argv[2], argv[3], argv + dashes + 1);
    Fail("usage: x11_probe [--raw-clock] buttons | startup CAPTION TIMEOUT_S -- PROGRAM... | "
         "run START_FILE USAGE_FILE -- PROGRAM...");
}
