#include "platform/qt/qt_error_display.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QString>

namespace {

// What a Windows message box puts on the clipboard on Ctrl+C: its title,
// text and button between lines of dashes. Users paste error boxes into
// reports; Qt's own boxes do this on Windows only.
QString BoxCopy(const QString& title, const QString& text)
{
    const QString rule = QStringLiteral("---------------------------\n");
    return rule + title + QLatin1Char('\n') + rule + text + QLatin1Char('\n') + rule + QStringLiteral("OK\n") + rule;
}

} // namespace

void QtErrorDisplay::ShowError(const std::string& title, const std::string& text)
{
    const QString boxTitle = QString::fromStdString(title);
    const QString boxText = QString::fromStdString(text);
    QMessageBox box(QMessageBox::Critical, boxTitle, boxText, QMessageBox::Ok, parent_.data());
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(&copy, &QShortcut::activated, &box,
                     [&boxTitle, &boxText] { QGuiApplication::clipboard()->setText(BoxCopy(boxTitle, boxText)); });
    box.exec();
}
