#pragma once
// The Qt window over the fake input services: what a widget test drives.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "platform/qt/qt_form1_window.h"
#include "platform/qt/qt_timer_host.h"
#include "tests/fake/form_rig.h"

namespace widget_fixture {

using ::AppTitle;

// The Qt window on the unit tests' form rig, with fake input and fake
// (virtual-clock) timers: every injected record and every timer start is
// visible to the test.
struct FakeWindowWorld : FormRig {
    QtForm1Window window{form, display, AppTitle};

    template <typename T>
    T* Control(const std::string& name)
    {
        return qobject_cast<T*>(window.Control(name));
    }
};

// The same window on Qt's own timers and event loop, as the program runs,
// with fake input (clicks reach no system) and the error display `Display`
// (the real message box, or a fake one that keeps what it shows).
template <typename Display>
struct QtTimerWindowWorld {
    VirtualClock clock;
    FakeInputServices input{clock};
    MouseModuleBinding mouse{input};
    Display display;
    QtTimerHost timers{display, AppTitle};
    TForm1 form{timers};
    QtForm1Window window{form, display, AppTitle};
};

// What a message box showed while it was open.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Watches for the next modal message box, notes what it shows, runs
// `whileOpen` (if any) and closes it with OK, as a user would. Call before
// the action that opens the box: the box blocks in its own event loop.
class MessageBoxCloser {
public:
    explicit MessageBoxCloser(std::function<void()> whileOpen = {}) : whileOpen_(std::move(whileOpen))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { CloseIfOpen(); });
        poll_.start(20);
    }
    std::optional<SeenBox> seen;

private:
    void CloseIfOpen()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || seen)
            return;
        seen = SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        if (whileOpen_)
            whileOpen_();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject(); // a box without OK must not hang the test
        poll_.stop();
    }
    std::function<void()> whileOpen_;
    QTimer poll_;
};

} // namespace widget_fixture
