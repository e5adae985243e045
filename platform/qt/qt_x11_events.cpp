#include "platform/qt/qt_x11_events.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include <xcb/xcb.h>
// The XKB header names a member "explicit", a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

xcb_connection_t* QtConnection()
{
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t ExistingAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

// Tells Qt's connection, through a window of its own, that the root
// window's property `atom` changed: Qt reads it again.
void TellOfRootProperty(xcb_connection_t* connection, xcb_window_t own, xcb_window_t root, const char* name)
{
    const xcb_atom_t atom = ExistingAtom(connection, name);
    if (atom == XCB_ATOM_NONE)
        return;
    xcb_property_notify_event_t event{};
    event.response_type = XCB_PROPERTY_NOTIFY;
    event.window = root;
    event.atom = atom;
    event.time = XCB_CURRENT_TIME;
    event.state = XCB_PROPERTY_NEW_VALUE;
    // With no event mask, the event goes to the client that made the
    // window alone.
    char wire[32]{};
    std::memcpy(wire, &event, sizeof event);
    xcb_send_event(connection, 0, own, XCB_EVENT_MASK_NO_EVENT, wire);
}

class FrameExtentsWatch : public QAbstractNativeEventFilter {
public:
    FrameExtentsWatch(xcb_window_t window, xcb_atom_t atom, std::function<void()> changed)
        : window_(window), atom_(atom), changed_(std::move(changed))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FrameExtentsWatch() override
    {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->window == window_ && property->atom == atom_)
            QTimer::singleShot(0, QCoreApplication::instance(), changed_);
        return false; // Qt reads the new extents itself
    }

private:
    xcb_window_t window_;
    xcb_atom_t atom_;
    std::function<void()> changed_;
};

} // namespace

std::unique_ptr<QAbstractNativeEventFilter> WatchFrameExtents(unsigned long window, std::function<void()> changed)
{
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr)
        return nullptr;
    const xcb_atom_t atom = ExistingAtom(connection, "_NET_FRAME_EXTENTS");
    if (atom == XCB_ATOM_NONE)
        return nullptr;
    return std::make_unique<FrameExtentsWatch>(static_cast<xcb_window_t>(window), atom, std::move(changed));
}

void QuietQtPointerButtonState()
{
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr)
        return;
    // Only the bits of `affectState` change, to those of `stateDetails`:
    // every other part of the state Qt chose to hear of stays chosen. The
    // device is the one Qt chose (the core keyboard); the map notifications
    // are not touched, as StateNotify alone is named.
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_POINTER_BUTTONS;
    details.stateDetails = 0;
    xcb_xkb_select_events_aux(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0,
                              &details);
    xcb_flush(connection);
}

void QuietQtRootProperties(bool quiet)
{
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr)
        return;
    xcb_window_t own = XCB_WINDOW_NONE;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() != nullptr)
            own = static_cast<xcb_window_t>(window->winId());
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem > 0; xcb_screen_next(&screen)) {
        const xcb_window_t root = screen.data->root;
        // Only the property bit changes: the rest of what Qt chose to hear
        // of on the root window stays chosen.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
        if (attributes == nullptr)
            continue;
        const std::uint32_t mask = quiet ? attributes->your_event_mask & ~std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE}
                                         : attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        if (!quiet && own != XCB_WINDOW_NONE) {
            TellOfRootProperty(connection, own, root, "_NET_WORKAREA");
            TellOfRootProperty(connection, own, root, "_NET_SUPPORTED");
        }
    }
    xcb_flush(connection);
}

std::string QtRootWindowText(const char* name)
{
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr)
        return {};
    const xcb_atom_t atom = ExistingAtom(connection, name);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (atom == XCB_ATOM_NONE || screen.rem == 0)
        return {};
    // A path is short: 4096 bytes (1024 four-byte units) hold any.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen.data->root, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string text;
    if (reply != nullptr && reply->format == 8)
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}
