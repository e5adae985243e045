#include "platform/qt/qt_error_display.h"

#include <QMessageBox>
#include <QString>

void QtErrorDisplay::ShowError(const std::string& title, const std::string& text)
{
    QMessageBox::critical(parent_.data(), QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
}
