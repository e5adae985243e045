#include "platform/linux/x11/x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdlib>


namespace {

// X button numbers (1 left, 2 middle, 3 right) of the Linux button codes.
unsigned int XButtonOf(std::uint32_t code)
{
    switch (code) {
    case BTN_LEFT:
        return 1;
    case BTN_MIDDLE:
        return 2;
    case BTN_RIGHT:
        return 3;
    }
    return 0;
}

// Puts the way's X error handler in place while it lives. Xlib has one
// handler for the whole process (Qt sets its own when it starts) and reads a
// connection's errors only inside calls on that connection, so with every
// call of the way inside a scope, every error of its requests reaches its
// log, however late it is read; none ends the process, as Xlib's default
// handler would. Errors of other connections go to the handler that was
// there before. Nested scopes leave the outer one in charge.
class XErrorScope {
public:
    // g++ 14 sees a local scope's address kept in active_ once this is
    // inlined, but not that the destructor takes it back out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
    XErrorScope(Display* display, X11ErrorLog& log) : display_(display), log_(log)
    {
        if (active_ != nullptr)
            return;
        previous_ = XSetErrorHandler(Handle);
        active_ = this;
    }
#pragma GCC diagnostic pop
    ~XErrorScope()
    {
        if (active_ != this)
            return;
        active_ = nullptr;
        XSetErrorHandler(previous_);
    }
    XErrorScope(const XErrorScope&) = delete;
    XErrorScope& operator=(const XErrorScope&) = delete;

private:
    static int Handle(Display* display, XErrorEvent* error)
    {
        if (active_ != nullptr && display == active_->display_) {
            active_->log_.Take(error->serial, error->request_code);
            return 0;
        }
        return active_ != nullptr && active_->previous_ != nullptr ? active_->previous_(display, error) : 0;
    }

    static inline XErrorScope* active_ = nullptr;
    Display* display_;
    X11ErrorLog& log_;
    XErrorHandler previous_ = nullptr;
};

bool Lit(const MonitorRect& rect)
{
    return rect.width > 0 && rect.height > 0;
}

// The rectangle of an output that is connected and lit; false otherwise.
bool OutputRect(Display* display, XRRScreenResources* resources, RROutput output, MonitorRect& rect)
{
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    if (info == nullptr)
        return false;
    bool found = false;
    if (info->connection == RR_Connected && info->crtc != 0) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
            rect = {crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
            found = Lit(rect);
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeOutputInfo(info);
    return found;
}

std::string DisplayName()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0' ? name : "";
}

} // namespace

X11PointerWay::X11PointerWay(Display* display, int injectionOpcode) : display_(display)
{
    errors_.injectionOpcode = injectionOpcode;
    XErrorScope scope(display_, errors_);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    hasRandr_ = XRRQueryExtension(display_, &eventBase, &errorBase) != 0 &&
                XRRQueryVersion(display_, &major, &minor) != 0;
    // The monitor list came with RandR 1.5.
    hasRandrMonitors_ = hasRandr_ && (major > 1 || (major == 1 && minor >= 5));
}

X11PointerWay::~X11PointerWay()
{
    // Closing reads the answers still on their way.
    XErrorScope scope(display_, errors_);
    XCloseDisplay(display_);
}

bool X11PointerWay::Answered(unsigned long first)
{
    XSync(display_, False);
    return !errors_.FailedSince(first);
}

bool X11PointerWay::RandrMonitors(DeskLayout& desk)
{
    const unsigned long first = NextRequest(display_);
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count);
    if (monitors == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        const MonitorRect rect{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
        if (!Lit(rect))
            continue;
        if (monitors[i].primary || desk.monitors.empty())
            desk.primary = rect;
        desk.monitors.push_back(rect);
    }
    XRRFreeMonitors(monitors);
    return Answered(first) && !desk.monitors.empty();
}

bool X11PointerWay::RandrOutputs(DeskLayout& desk)
{
    const unsigned long first = NextRequest(display_);
    const Window root = DefaultRootWindow(display_);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root);
    if (resources == nullptr)
        return false;
    const RROutput primary = XRRGetOutputPrimary(display_, root);
    for (int i = 0; i < resources->noutput; ++i) {
        MonitorRect rect;
        if (!OutputRect(display_, resources, resources->outputs[i], rect))
            continue;
        if (resources->outputs[i] == primary || desk.monitors.empty())
            desk.primary = rect;
        desk.monitors.push_back(rect);
    }
    XRRFreeScreenResources(resources);
    return Answered(first) && !desk.monitors.empty();
}

// A monitor unplugged between two RandR requests makes the later one fail:
// the look-up then goes to its fallback.
DeskLayout X11PointerWay::ReadDesk()
{
    XErrorScope scope(display_, errors_);
    DeskLayout desk;
    if (hasRandrMonitors_ && RandrMonitors(desk))
        return desk;
    desk = {};
    if (hasRandr_ && RandrOutputs(desk))
        return desk;
    const int screen = DefaultScreen(display_);
    desk.primary = {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    desk.monitors = {desk.primary};
    return desk;
}

void X11PointerWay::BeginRecord()
{
    XErrorScope scope(display_, errors_);
    TakeInAnswers();
}

bool X11PointerWay::MoveTo(const PointerTarget& target)
{
    XErrorScope scope(display_, errors_);
    const unsigned long first = NextRequest(display_);
    XTestFakeMotionEvent(display_, -1, target.x, target.y, CurrentTime);
    return Answered(first);
}

bool X11PointerWay::Button(std::uint32_t code, bool press)
{
    const unsigned int button = XButtonOf(code);
    if (button == 0)
        return false;
    QueueXButton(button, press);
    return true;
}

void X11PointerWay::QueueXButton(unsigned int button, bool press)
{
    // A full buffer is sent, and sending may read the connection too.
    XErrorScope scope(display_, errors_);
    XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
}

// The buttons queued since the last flush go out together.
void X11PointerWay::SendQueued()
{
    XErrorScope scope(display_, errors_);
    XFlush(display_);
}

// The connection asks for no events, so what the server says to injections
// that nobody waits for is errors alone, which Xlib takes in only when
// something reads the connection. Every so many records it is read, without
// waiting, so that a stream of refusals cannot pile up unread; reading at
// every one would cost a system call a click.
void X11PointerWay::TakeInAnswers()
{
    if (++unreadRecords_ < RecordsBetweenReads)
        return;
    unreadRecords_ = 0;
    XEventsQueued(display_, QueuedAfterReading);
}

unsigned long X11PointerWay::RefusedInjections()
{
    XErrorScope scope(display_, errors_);
    XSync(display_, False);
    return errors_.refusedInjections;
}

bool X11PointerWay::PointerAt(int& x, int& y)
{
    Window root = 0;
    Window child = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    XErrorScope scope(display_, errors_);
    // False when the pointer is on another screen of this display.
    return XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &winX, &winY, &mask) != 0;
}

namespace {

// The display that DISPLAY names, or nullptr with a printable reason.
Display* OpenNamedDisplay(std::string& reason)
{
    const std::string name = DisplayName();
    if (name.empty()) {
        reason = "no X display: DISPLAY is not set, so there is no screen to click on";
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        reason = "cannot open the X display \"" + name + "\"";
    return display;
}

} // namespace

bool X11DisplayAnswers(std::string& reason)
{
    Display* display = OpenNamedDisplay(reason);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

std::unique_ptr<PointerWay> OpenX11PointerWay(std::string& reason)
{
    Display* display = OpenNamedDisplay(reason);
    if (display == nullptr)
        return nullptr;
    const std::string name = DisplayName();
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(display, "XTEST", &opcode, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        reason = "the X display \"" + name + "\" has no XTEST extension, which mouse input needs";
        return nullptr;
    }
    return std::make_unique<X11PointerWay>(display, opcode);
}
