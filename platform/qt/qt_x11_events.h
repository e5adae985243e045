#pragma once
// What Qt's own X connection is told about (and one root property it is
// asked for). Each event it hears wakes Qt's
// event thread and then the main one: at a click every few milliseconds,
// events that come with every click cost more than the click itself.
//
// Qt asks XKB for every change of the keyboard state, the pointer buttons'
// state among them, and reads only the modifiers and the group from it.

#include <string>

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
