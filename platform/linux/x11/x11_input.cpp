#include "platform/linux/x11/x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/linux_clock.h"

namespace {

// X button numbers: 1 left, 2 middle, 3 right.
constexpr unsigned int XButtonLeft = 1;
constexpr unsigned int XButtonMiddle = 2;
constexpr unsigned int XButtonRight = 3;

struct ButtonFlag {
    std::uint32_t flag;
    unsigned int button;
    bool press;
};

// In the order Windows acts on the flags of one record.
constexpr ButtonFlag ButtonFlags[] = {
    {MOUSE_LEFTDOWN, XButtonLeft, true},     {MOUSE_LEFTUP, XButtonLeft, false},
    {MOUSE_RIGHTDOWN, XButtonRight, true},   {MOUSE_RIGHTUP, XButtonRight, false},
    {MOUSE_MIDDLEDOWN, XButtonMiddle, true}, {MOUSE_MIDDLEUP, XButtonMiddle, false},
};

// Puts the services' X error handler in place while it lives. Xlib has one
// handler for the whole process (Qt sets its own when it starts) and reads a
// connection's errors only inside calls on that connection, so with every
// call of the services inside a scope, every error of their requests reaches
// their log, however late it is read; none ends the process, as Xlib's
// default handler would. Errors of other connections go to the handler that
// was there before. Nested scopes leave the outer one in charge.
class XErrorScope {
public:
    XErrorScope(Display* display, X11ErrorLog& log) : display_(display), log_(log)
    {
        if (active_ != nullptr)
            return;
        previous_ = XSetErrorHandler(Handle);
        active_ = this;
    }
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

X11InputServices::X11InputServices(Display* display, int injectionOpcode) : display_(display)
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

X11InputServices::~X11InputServices()
{
    // Closing reads the answers still on their way.
    XErrorScope scope(display_, errors_);
    XCloseDisplay(display_);
}

bool X11InputServices::Answered(unsigned long first)
{
    XSync(display_, False);
    return !errors_.FailedSince(first);
}

bool X11InputServices::RandrMonitors(X11Desk& desk)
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

bool X11InputServices::RandrOutputs(X11Desk& desk)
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
X11Desk X11InputServices::ReadDesk()
{
    XErrorScope scope(display_, errors_);
    X11Desk desk;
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

void X11InputServices::SendMouseInput(const MouseRecord& record)
{
    XErrorScope scope(display_, errors_);
    TakeInAnswers();
    // Windows moves first and then acts on the buttons where the cursor now
    // stands; a record it refuses is lost whole. So a move that buttons
    // follow waits for the server's answer (one round trip), and a refused
    // move sends none of them. The buttons of one record go out together,
    // unanswered: the server refuses a button for its number alone, so a
    // wait between them would cost a round trip a click and change nothing.
    bool anyButton = false;
    for (const ButtonFlag& b : ButtonFlags)
        anyButton = anyButton || (record.dwFlags & b.flag) != 0;
    if ((record.dwFlags & MOUSE_MOVE) != 0) {
        const unsigned long first = NextRequest(display_);
        if (!InjectMove(record) || (anyButton && !Answered(first)))
            return;
    }
    for (const ButtonFlag& b : ButtonFlags)
        if ((record.dwFlags & b.flag) != 0)
            XTestFakeButtonEvent(display_, b.button, b.press ? True : False, CurrentTime);
    XFlush(display_);
}

// The mouse module sends absolute moves only.
bool X11InputServices::InjectMove(const MouseRecord& record)
{
    if ((record.dwFlags & MOUSE_ABSOLUTE) == 0)
        return false;
    const X11Desk& desk = DeskOfThisMove();
    MonitorRect area = desk.primary;
    if ((record.dwFlags & MOUSE_VIRTUALDESK) != 0) {
        const ScreenRect box = GetVirtualScreen();
        area = {desk.primary.x + box.x, desk.primary.y + box.y, box.width, box.height};
    }
    const int x = area.x + PixelFromAbsolute(record.dx, area.width);
    const int y = area.y + PixelFromAbsolute(record.dy, area.height);
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
    return true;
}

void X11InputServices::SendButton(unsigned int button, bool press)
{
    XErrorScope scope(display_, errors_);
    TakeInAnswers();
    XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
    XFlush(display_);
}

// The connection asks for no events, so what the server says to injections
// that nobody waits for is errors alone, which Xlib takes in only when
// something reads the connection. Every so many injections it is read,
// without waiting, so that a stream of refusals cannot pile up unread;
// reading at every one would cost a system call a click.
void X11InputServices::TakeInAnswers()
{
    if (++unreadInjections_ < InjectionsBetweenReads)
        return;
    unreadInjections_ = 0;
    XEventsQueued(display_, QueuedAfterReading);
}

unsigned long X11InputServices::RefusedInjections()
{
    XErrorScope scope(display_, errors_);
    XSync(display_, False);
    return errors_.refusedInjections;
}

bool X11InputServices::GetCursorPos(ScreenPoint& point)
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    XErrorScope scope(display_, errors_);
    // False when the pointer is on another screen of this display.
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return false;
    const MonitorRect& primary = DeskOfThisMove().primary;
    point = {rootX - primary.x, rootY - primary.y};
    return true;
}

// A move asks for the screen's size first, so the monitors are read from the
// server once per move (a change of layout is seen by the next move) and
// its steps cost no further round trips.
ScreenSize X11InputServices::GetPrimaryScreenSize()
{
    desk_ = ReadDesk();
    return {desk_->primary.width, desk_->primary.height};
}

std::vector<ScreenRect> X11InputServices::GetMonitors()
{
    return MonitorsFromPrimary(DeskOfThisMove());
}

ScreenRect X11InputServices::GetVirtualScreen()
{
    return VirtualScreenOf(DeskOfThisMove());
}

const X11Desk& X11InputServices::DeskOfThisMove()
{
    if (!desk_)
        desk_ = ReadDesk();
    return *desk_;
}

std::uint32_t X11InputServices::GetTickCount()
{
    return MonotonicTickCount();
}

void X11InputServices::Sleep(std::uint32_t milliseconds)
{
    SleepMilliseconds(milliseconds);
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

std::unique_ptr<X11InputServices> OpenX11InputServices(std::string& reason)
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
    return std::make_unique<X11InputServices>(display, opcode);
}
