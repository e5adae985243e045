#pragma once
// What Qt's own X connection is told about. Qt asks XKB for every change of
// the keyboard state, the pointer buttons' state among them, and reads only
// the modifiers and the group from it: each press and release of any button,
// the program's own clicks included, would wake Qt's connection and its
// event thread for nothing.

// On the xcb platform: leaves the pointer buttons out of the XKB state
// changes that Qt's connection hears of. Does nothing on other platforms.
void QuietQtPointerButtonState();
