#include "platform/x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>

#include "input/SIMouseKeyboard.h"
#include "platform/linux_clock.h"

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
            found = rect.width > 0 && rect.height > 0;
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeOutputInfo(info);
    return found;
}

bool RandrPrimaryMonitor(Display* display, MonitorRect& rect)
{
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr)
        return false;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    bool found = primary != 0 && OutputRect(display, resources, primary, rect);
    for (int i = 0; !found && i < resources->noutput; ++i)
        found = OutputRect(display, resources, resources->outputs[i], rect);
    XRRFreeScreenResources(resources);
    return found;
}

// Xlib's default handler ends the process on any protocol error. A monitor
// unplugged between two RandR requests, or an event the server refuses, must
// not end the tool: the request just yields nothing (and the monitor lookup
// falls back), as a refused injection on Windows is lost without a word.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

std::string DisplayName()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0' ? name : "";
}

} // namespace

X11InputServices::X11InputServices(Display* display) : display_(display)
{
    int eventBase = 0;
    int errorBase = 0;
    hasRandr_ = XRRQueryExtension(display_, &eventBase, &errorBase) != 0;
}

X11InputServices::~X11InputServices()
{
    XCloseDisplay(display_);
}

MonitorRect X11InputServices::PrimaryMonitor()
{
    MonitorRect rect;
    if (hasRandr_ && RandrPrimaryMonitor(display_, rect))
        return rect;
    const int screen = DefaultScreen(display_);
    return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

void X11InputServices::SendMouseInput(const MouseRecord& record)
{
    // Windows moves first and then acts on the buttons where the cursor
    // now stands.
    if ((record.dwFlags & MOUSE_MOVE) != 0)
        InjectMove(record);
    for (const ButtonFlag& b : ButtonFlags)
        if ((record.dwFlags & b.flag) != 0)
            InjectButton(b.button, b.press);
}

void X11InputServices::InjectMove(const MouseRecord& record)
{
    if ((record.dwFlags & MOUSE_ABSOLUTE) != 0) {
        const MonitorRect monitor = MonitorOfThisMove();
        const int x = monitor.x + PixelFromAbsolute(record.dx, monitor.width);
        const int y = monitor.y + PixelFromAbsolute(record.dy, monitor.height);
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    } else {
        XTestFakeRelativeMotionEvent(display_, record.dx, record.dy, CurrentTime);
    }
    XFlush(display_);
}

void X11InputServices::InjectButton(unsigned int button, bool press)
{
    XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
    XFlush(display_);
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
    // False when the pointer is on another screen of this display.
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return false;
    const MonitorRect monitor = MonitorOfThisMove();
    point = {rootX - monitor.x, rootY - monitor.y};
    return true;
}

// A move asks for the screen's size first, so the monitor is read from the
// server once per move (a resolution change is seen by the next move) and
// its steps cost no further round trips.
ScreenSize X11InputServices::GetPrimaryScreenSize()
{
    monitor_ = PrimaryMonitor();
    return {monitor_->width, monitor_->height};
}

MonitorRect X11InputServices::MonitorOfThisMove()
{
    if (!monitor_)
        monitor_ = PrimaryMonitor();
    return *monitor_;
}

std::uint32_t X11InputServices::GetTickCount()
{
    return MonotonicTickCount();
}

void X11InputServices::Sleep(std::uint32_t milliseconds)
{
    SleepMilliseconds(milliseconds);
}

std::unique_ptr<X11InputServices> OpenX11InputServices(std::string& reason)
{
    const std::string name = DisplayName();
    if (name.empty()) {
        reason = "no X display: DISPLAY is not set, so there is no screen to click on";
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        reason = "cannot open the X display \"" + name + "\"";
        return nullptr;
    }
    XSetErrorHandler(IgnoreXError);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        reason = "the X display \"" + name + "\" has no XTEST extension, which mouse input needs";
        return nullptr;
    }
    return std::make_unique<X11InputServices>(display);
}
