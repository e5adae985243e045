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

// Catches the X errors of the requests made while it lives, so that a
// refused request is seen by its caller instead of ending the process (what
// Xlib's default handler does): a monitor unplugged between two RandR
// requests only sends the look-up to its fallback. Errors of other
// connections still go to the handler that was there before.
class XErrorTrap {
public:
    // Every other request on this connection waits for its reply, so no
    // error of an earlier request can still be on its way.
    explicit XErrorTrap(Display* display) : display_(display)
    {
        previous_ = XSetErrorHandler(Handle);
        active_ = this;
    }
    ~XErrorTrap()
    {
        if (!answered_)
            XSync(display_, False);
        active_ = nullptr;
        XSetErrorHandler(previous_);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether any request made so far failed; waits for the server to
    // answer them all. One round trip per trap, for an injection too.
    bool Failed()
    {
        XSync(display_, False);
        answered_ = true;
        return failed_;
    }

private:
    static int Handle(Display* display, XErrorEvent* error)
    {
        if (active_ != nullptr && display == active_->display_) {
            active_->failed_ = true;
            return 0;
        }
        return active_ != nullptr && active_->previous_ != nullptr ? active_->previous_(display, error) : 0;
    }

    static inline XErrorTrap* active_ = nullptr;
    Display* display_;
    XErrorHandler previous_ = nullptr;
    bool failed_ = false;
    bool answered_ = false;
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

X11PointerWay::X11PointerWay(Display* display) : display_(display)
{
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
    XCloseDisplay(display_);
}

bool X11PointerWay::RandrMonitors(DeskLayout& desk)
{
    XErrorTrap trap(display_);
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
    return !trap.Failed() && !desk.monitors.empty();
}

bool X11PointerWay::RandrOutputs(DeskLayout& desk)
{
    XErrorTrap trap(display_);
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
    return !trap.Failed() && !desk.monitors.empty();
}

DeskLayout X11PointerWay::ReadDesk()
{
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

bool X11PointerWay::MoveTo(const PointerTarget& target)
{
    XErrorTrap trap(display_);
    XTestFakeMotionEvent(display_, -1, target.x, target.y, CurrentTime);
    return !trap.Failed();
}

bool X11PointerWay::Button(std::uint32_t code, bool press)
{
    XErrorTrap trap(display_);
    XTestFakeButtonEvent(display_, XButtonOf(code), press ? True : False, CurrentTime);
    return !trap.Failed();
}

bool X11PointerWay::PointerAt(int& x, int& y)
{
    Window root = 0;
    Window child = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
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
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        reason = "the X display \"" + name + "\" has no XTEST extension, which mouse input needs";
        return nullptr;
    }
    return std::make_unique<X11PointerWay>(display);
}
