#pragma once
// What Qt's own X connection is told about, and what it knows but tells no
// widget (a root window's property, a window's frame extents). Each event
// it hears wakes Qt's event thread and then the main one: at a click every
// few milliseconds, events that come with every click cost more than the
// click itself.
//
// Qt asks XKB for every change of the keyboard state, the pointer buttons'
// state among them, and reads only the modifiers and the group from it.

#include <functional>
#include <memory>
#include <string>

#include <QAbstractNativeEventFilter>

// On the xcb platform: leaves the pointer buttons out of the XKB state
// changes that Qt's connection hears of. Does nothing on other platforms.
void QuietQtPointerButtonState();

// Qt hears of every property change on the root windows, and keeps two
// root properties: the work area and the window manager's list of what it
// supports. A window manager rewrites its stacking list on the root window
// each time it raises the clicked window, that is at every click. While
// `quiet`, Qt's connection does not hear of root properties; when the quiet
// ends it hears of them again and is told to read those two afresh, in case
// they changed meanwhile. Does nothing on other platforms than xcb.
void QuietQtRootProperties(bool quiet);

// On the xcb platform: the text of the first root window's property `name`
// (a string or UTF-8 string), as Qt's own connection reads it; empty when
// there is none, and on other platforms.
std::string QtRootWindowText(const char* name);

// On the xcb platform: calls `changed` from the event loop, after Qt has
// handled the event, each time the window manager rewrites the frame
// extents (_NET_FRAME_EXTENTS) of X window `window`; Qt hears of them, but
// tells no widget. Nothing on other platforms. Watches as long as the
// returned filter lives.
std::unique_ptr<QAbstractNativeEventFilter> WatchFrameExtents(unsigned long window, std::function<void()> changed);
