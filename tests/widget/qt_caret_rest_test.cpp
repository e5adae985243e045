// The caret rests after a while without input and blinks again at the next
// key or mouse press, at the platform's own period; the end of the rest
// keeper gives that period back.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/qt/qt_caret_rest.h"

namespace {

constexpr int RestMs = 50;
constexpr int WaitLimitMs = 5000;

TEST(QtCaretRest, RestsWithoutInputAndBlinksAgainAtAKeyOrAMousePress)
{
    const int platformFlash = QApplication::cursorFlashTime();
    ASSERT_GT(platformFlash, 0) << "the platform's caret does not blink: nothing to rest";
    QLineEdit edit;
    edit.show();
    edit.setFocus();
    {
        QtCaretRest caret(RestMs);
        EXPECT_EQ(QApplication::cursorFlashTime(), platformFlash) << "blinks until the rest";
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, WaitLimitMs));

        QTest::keyClick(&edit, Qt::Key_5);
        EXPECT_EQ(QApplication::cursorFlashTime(), platformFlash) << "a key";
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, WaitLimitMs));

        QTest::mouseClick(&edit, Qt::LeftButton);
        EXPECT_EQ(QApplication::cursorFlashTime(), platformFlash) << "a mouse press";
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, WaitLimitMs));
    }
    EXPECT_EQ(QApplication::cursorFlashTime(), platformFlash) << "given back at the end";
}

} // namespace
