#pragma once
// The way into the system's input stream, where a platform can lose it while
// the program runs: a Linux desktop may end its remote-desktop session or
// withdraw the protocol the injections go through, and every later injection
// would then vanish as if it had worked. Windows and X11 keep their way for
// the program's whole life and offer none of this.

#include <string>

class InputConnection {
public:
    virtual ~InputConnection() = default;
    // Whether the way was lost since it was last opened.
    virtual bool Lost() const = 0;
    // Opens a way in again (on some desktops that asks the user again). On
    // failure returns false with one line, fit to show, in `reason`.
    virtual bool Reopen(std::string& reason) = 0;
    // Whether a press must wait: a way may open in the background, and
    // before the desktop has told its monitors (the first, after the user
    // declined the desktop's dialog at start) no move can be placed. The
    // platform makes the press again once the way serves.
    virtual bool PressWaits() { return false; }
};
