#pragma once
// A way in that records what the Linux input core asks of it, over a desk
// the test sets.

#include <string>
#include <vector>

#include "platform/linux/linux_pointer.h"

class RecordingWay : public PointerWay {
public:
    DeskLayout desk;
    // Where the pointer is, for a way that can tell.
    bool readsPointer = false;
    int pointerX = 0;
    int pointerY = 0;
    bool refuseMoves = false;
    bool refuseButtons = false;
    // The pointer takes this many more events, then stops serving (a device
    // paused): as a way does then, the event waits, first, with those that
    // follow, until Resume. Negative: it always serves.
    int servesFor = -1;
    int deskReads = 0;
    std::vector<std::string>* calls = nullptr;

    explicit RecordingWay(std::vector<std::string>& log) : calls(&log) {}

    // What a way does while its session is renewed, for the test to call.
    using PointerWay::KeepAgain;
    using PointerWay::Lost;
    using PointerWay::Renew;
    using PointerWay::Resume;

    DeskLayout ReadDesk() override
    {
        ++deskReads;
        return desk;
    }
    bool MoveTo(const PointerTarget& t) override
    {
        if (Paused({PointerEvent::Kind::Move, t}))
            return true;
        calls->push_back("move " + std::to_string(t.x) + " " + std::to_string(t.y) + " in " + Rect(t.area) + (t.wholeDesk ? " whole desk" : ""));
        return !refuseMoves;
    }
    bool Button(std::uint32_t code, bool press) override
    {
        if (Paused({PointerEvent::Kind::Button, {}, code, press}))
            return true;
        calls->push_back((press ? "press " : "release ") + std::to_string(code));
        return !refuseButtons;
    }
    bool PointerAt(int& x, int& y) override
    {
        x = pointerX;
        y = pointerY;
        return readsPointer;
    }
    void BeginRecord() override { calls->push_back("begin"); }
    void SendQueued() override { calls->push_back("send"); }

    bool Paused(const PointerEvent& event)
    {
        if (servesFor != 0) {
            servesFor -= servesFor > 0 ? 1 : 0;
            return false;
        }
        Renew();
        KeepAgain(event);
        return true;
    }

    static std::string Rect(const MonitorRect& r)
    {
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
    }
};
