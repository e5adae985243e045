#pragma once
// The central error display on Qt: a critical message box with one OK
// button, modal to the main window. Its own event loop keeps timers ticking.

#include <QPointer>
#include <QWidget>

#include "ui/Errors.h"

class QtErrorDisplay : public ErrorDisplay {
public:
    // The window the box is centred on and modal to; may be null.
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowError(const std::string& title, const std::string& text) override;

private:
    QPointer<QWidget> parent_;
};
