#include "platform/qt/qt_caret_rest.h"

#include <QApplication>
#include <QEvent>

QtCaretRest::QtCaretRest(int restMs, QObject* parent) : QObject(parent), flashMs_(QApplication::cursorFlashTime())
{
    rest_.setSingleShot(true);
    rest_.setInterval(restMs);
    connect(&rest_, &QTimer::timeout, this, &QtCaretRest::Rest);
    qApp->installEventFilter(this);
    rest_.start();
}

QtCaretRest::~QtCaretRest()
{
    qApp->removeEventFilter(this);
    QApplication::setCursorFlashTime(flashMs_);
}

bool QtCaretRest::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        // Every input event passes here once per object it reaches: only
        // the first one after a rest changes anything.
        if (QApplication::cursorFlashTime() != flashMs_)
            QApplication::setCursorFlashTime(flashMs_);
        rest_.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void QtCaretRest::Rest()
{
    QApplication::setCursorFlashTime(0);
}
