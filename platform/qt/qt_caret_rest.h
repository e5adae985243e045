#pragma once
// The text caret stops blinking once the user has left the window alone for
// a while, as Windows' caret does: a focused field's blink would otherwise
// wake the program twice a second, for hours, while it only waits or clicks.
// A key or a mouse press makes it blink again.

#include <QObject>
#include <QTimer>

class QtCaretRest : public QObject {
public:
    // Watches the whole application's input; `restMs` without any lets the
    // caret rest.
    explicit QtCaretRest(int restMs = DefaultRestMs, QObject* parent = nullptr);
    ~QtCaretRest() override;
    QtCaretRest(const QtCaretRest&) = delete;
    QtCaretRest& operator=(const QtCaretRest&) = delete;

    static constexpr int DefaultRestMs = 5000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rest();

    // The blink period the platform gave, restored at the next input.
    int flashMs_;
    QTimer rest_;
};
