// The Qt main window: its design on screen, its tab order, how user edits
// reach TForm1, and what a press of "Stat" does with good and bad fields.

#include <QCheckBox>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/qt/qt_error_display.h"
#include "platform/qt/qt_timer_host.h"
#include "ui/FormDesign.h"
#include "widget_fixture.h"

namespace {

using widget_fixture::AppTitle;
using widget_fixture::FakeWindowWorld;
using widget_fixture::MessageBoxCloser;
using widget_fixture::QtTimerWindowWorld;

// Reads the caption or content of the four control kinds the window uses; any other widget yields
// an empty string.
QString TextOf(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
    if (auto* box = qobject_cast<QCheckBox*>(control)) return box->text();
    return {};
}

// Names a widget's kind as the table spells it; "other" appears in no row, so an unexpected widget
// class fails the kind check.
const char* KindOf(QWidget* control)
{
    if (qobject_cast<QLabel*>(control)) return "label";
    if (qobject_cast<QLineEdit*>(control)) return "edit";
    if (qobject_cast<QPushButton*>(control)) return "button";
    if (qobject_cast<QCheckBox*>(control)) return "checkbox";
    return "other";
}

// Any UTF-16 code unit above 0x7F, including each half of a surrogate pair, makes the text
// non-ASCII and sends it through the input-method path of TypeInto.
bool IsAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// Replaces a field's text the way a user does: select all, then type.
// Text beyond ASCII comes from an input method, as it does on a desktop.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    // Nothing to type: Delete removes the selection and the field ends empty.
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    } else if (IsAscii(text)) {
        QTest::keyClicks(edit, text);
    } else {
        // A commit string replaces the selected text the way typed text would.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(edit, &event);
    }
}

// One expected control: object name, kind as KindOf names it, client-area geometry as x, y, width,
// height, and caption in UTF-8.
struct ControlRow {
    const char* name;
    const char* kind;
    QRect geometry;
    const char* text;
};

// The window as the user must see it: client-area pixels and captions.
const ControlRow ExpectedControls[] = {
    {"Label1", "label", {8, 16, 7, 13}, "X"},
    {"Label2", "label", {8, 40, 7, 13}, "Y"},
    {"Edit1", "edit", {24, 8, 41, 21}, "500"},
    {"Edit2", "edit", {24, 32, 41, 21}, "550"},
    {"Label3", "label", {72, 16, 52, 13}, "间隙时间"},
    {"Button1", "button", {112, 56, 75, 25}, "Stat"},
    {"Label4", "label", {72, 40, 52, 13}, "循环时间"},
    {"Edit5", "edit", {128, 8, 57, 21}, "5"},
    {"Edit6", "edit", {128, 32, 57, 21}, "9000"},
    {"CheckBox1", "checkbox", {8, 64, 97, 17}, "鼠标位置测试"},
};

TEST(Form1WindowDesign, EveryControlHasItsKindPlaceSizeAndText)
{
    FakeWindowWorld world;
    // Each control is looked up by object name and must be a direct child of the window, then
    // match the kind, geometry and caption of its row; the check box starts unticked.
    for (const ControlRow& row : ExpectedControls) {
        SCOPED_TRACE(row.name);
        QWidget* control = world.window.Control(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), &world.window);
        EXPECT_STREQ(KindOf(control), row.kind);
        EXPECT_EQ(control->geometry(), row.geometry);
        EXPECT_EQ(TextOf(control), QString::fromUtf8(row.text));
    }
    EXPECT_FALSE(world.Control<QCheckBox>("CheckBox1")->isChecked());
}

TEST(Form1WindowDesign, WindowHasCaptionPlaceOuterSizeAndStaysOnTop)
{
    FakeWindowWorld world;
    world.window.show();
    // Waiting for exposure lets the platform set the frame before the outer geometry is compared
    // with the design.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&world.window));
    const FormDesign& design = Form1Design();
    EXPECT_EQ(world.window.windowTitle(), QString::fromUtf8(design.caption));
    // The offscreen platform reports a thin frame of its own: the design's
    // size is the outer one, frame included.
    EXPECT_EQ(world.window.frameGeometry(), QRect(design.left, design.top, design.width, design.height));
    const Qt::WindowFlags flags = world.window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // No customised frame: the system's border, menu, minimise and maximise.
    EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::CustomizeWindowHint));
}

TEST(Form1WindowDesign, CaptionsUseA13PixelFontThatHasTheChineseCharacters)
{
    FakeWindowWorld world;
    for (const ControlRow& row : ExpectedControls) {
        SCOPED_TRACE(row.name);
        const QFont font = world.window.Control(row.name)->font();
        // Every control's font must be 13 pixels high, and each character of its caption must have
        // a glyph in that font, which matters for the Chinese captions.
        EXPECT_EQ(font.pixelSize(), 13);
        const QFontMetrics metrics(font);
        for (const QChar c : QString::fromUtf8(row.text))
            EXPECT_TRUE(metrics.inFont(c)) << "no glyph for U+" << std::hex << static_cast<int>(c.unicode()) << " in "
                                           << QFontInfo(font).family().toStdString();
    }
    // The window's font names SimSun among its families.
    EXPECT_TRUE(world.window.font().families().contains("SimSun"));
}

TEST(Form1WindowTabOrder, TabAndBacktabWalkTheDesignOrderAndSkipTheLabels)
{
    FakeWindowWorld world;
    world.window.show();
    world.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&world.window));
    // Only these six take focus; the labels are left out of the ring.
    const QStringList order{"Edit1", "Edit2", "Button1", "Edit5", "Edit6", "CheckBox1"};
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), order.first());

    QStringList forward;
    for (int i = 0; i < order.size(); ++i) {
        // Each Tab goes to whichever widget has focus now, so the walk follows the real focus
        // chain; six presses go round the ring and come back to Edit1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(forward, (QStringList{"Edit2", "Button1", "Edit5", "Edit6", "CheckBox1", "Edit1"}));

    QStringList backward;
    for (int i = 0; i < order.size(); ++i) {
        // Six Backtab presses walk the same ring in reverse and end on Edit1 again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(backward, (QStringList{"CheckBox1", "Edit6", "Edit5", "Button1", "Edit2", "Edit1"}));
}

struct EditCase {
    const char* field;
    QString typed;
    std::string expected; // UTF-8
};

TEST(Form1WindowEdits, TypingIntoAFieldReachesTheMatchingComponent)
{
    // Leading spaces, a hexadecimal prefix, an empty field and a full-width digit all reach the
    // component verbatim: typing validates nothing.
    const EditCase cases[] = {
        {"Edit1", "1919", "1919"},
        {"Edit2", " -7", " -7"},
        {"Edit5", "$1F", "$1F"},
        {"Edit6", "", ""},
        {"Edit1", QString::fromUtf8("５"), "\xEF\xBC\x95"}, // full-width digit stays as typed
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh window per case, so an earlier edit cannot spoil the check that the other fields
        // keep their design text.
        FakeWindowWorld world;
        TypeInto(world.Control<QLineEdit>(c.field), c.typed);
        EXPECT_EQ(world.form.FindEdit(c.field)->Text, c.expected);
        // The other fields keep their design values.
        for (const char* other : {"Edit1", "Edit2", "Edit5", "Edit6"}) {
            if (std::string(other) != c.field) {
                EXPECT_EQ(world.form.FindEdit(other)->Text, FindControlDesign(other)->text) << other;
            }
        }
    }
}

TEST(Form1WindowEdits, TextSetByTheProgramAlsoReachesTheComponent)
{
    FakeWindowWorld world;
    // Text set without any key events must still reach the component.
    world.Control<QLineEdit>("Edit6")->setText("1000");
    EXPECT_EQ(world.form.Edit6.Text, "1000");
}

TEST(Form1WindowEdits, TickingAndUntickingTheBoxReachesCheckBox1)
{
    FakeWindowWorld world;
    auto* box = world.Control<QCheckBox>("CheckBox1");
    // A mouse click ticks the box and Space on the focused box unticks it; both routes must reach
    // CheckBox1.Checked.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(world.form.CheckBox1.Checked);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(world.form.CheckBox1.Checked);
}

enum class Press { Mouse, SpaceKey };

// Presses Button1 by a mouse click or by Space on the focused button, so each test can check that
// both routes act alike.
void PressStat(FakeWindowWorld& world, Press how)
{
    auto* button = world.Control<QPushButton>("Button1");
    if (how == Press::Mouse) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
}

TEST(Form1WindowStat, WithTheBoxTickedAPressMovesTheCursorAndStartsNoTimer)
{
    for (const Press how : {Press::Mouse, Press::SpaceKey}) {
        SCOPED_TRACE(how == Press::Mouse ? "mouse" : "space key");
        FakeWindowWorld world;
        world.input.cursor = {0, 0};
        QTest::mouseClick(world.Control<QCheckBox>("CheckBox1"), Qt::LeftButton);
        PressStat(world, how);

        // One absolute move straight to (500, 550) on 1920 x 1080, nothing else.
        ASSERT_EQ(world.input.records.size(), 1u);
        EXPECT_EQ(world.input.records[0].dwFlags, MOUSE_MOVE | MOUSE_ABSOLUTE);
        // Absolute coordinates span 0 to 65535 across the screen and the system rounds down: 17067
        // * 1920 / 65536 = 500.009 gives pixel 500, while 17066 would give 499; likewise 33375 *
        // 1080 / 65536 = 550.003 gives 550.
        EXPECT_EQ(world.input.records[0].dx, 17067);
        EXPECT_EQ(world.input.records[0].dy, 33375);
        EXPECT_EQ(world.timers.starts, 0u);
        EXPECT_FALSE(world.form.Timer1.Enabled());
        EXPECT_FALSE(world.form.Timer2.Enabled());
        // A good press with the box ticked shows no message and arms neither timer.
        EXPECT_TRUE(world.display.shown.empty());
    }
}

TEST(Form1WindowStat, WithTheBoxUntickedAPressStartsTheRunFromTheFields)
{
    FakeWindowWorld world;
    // Edit5 becomes Timer1's period and Edit6 Timer2's, as the period checks below confirm.
    TypeInto(world.Control<QLineEdit>("Edit5"), "20");
    TypeInto(world.Control<QLineEdit>("Edit6"), "1000");
    PressStat(world, Press::Mouse);
    ASSERT_TRUE(world.timers.Running(world.form.Timer1));
    ASSERT_TRUE(world.timers.Running(world.form.Timer2));
    EXPECT_EQ(world.timers.Period(world.form.Timer1), 20u);
    EXPECT_EQ(world.timers.Period(world.form.Timer2), 1000u);
    world.timers.Advance(1000);
    // By 1000 ms the run has made 50 left clicks, one for each 20 ms period of Timer1, and Timer1
    // is no longer running when Timer2 first falls due.
    EXPECT_EQ(world.input.leftClickTimes.size(), 50u);
    EXPECT_FALSE(world.timers.Running(world.form.Timer1));
}

struct BadFieldCase {
    const char* edit1;
    const char* edit2;
    const char* edit5;
    const char* expectedText;
    bool cursorMoves; // a bad run field comes after the move
};

TEST(Form1WindowStat, ABadFieldShowsTheMessageAndChangesNothingElse)
{
    // The message quotes the offending text exactly as typed, a trailing space or an empty field
    // included, and each press shows a single message; a bad Edit5 is reported only after the
    // cursor has moved.
    const BadFieldCase cases[] = {
        {"abc", "550", "5", "'abc' is not a valid integer value.", false},
        {"500", "550 ", "5", "'550 ' is not a valid integer value.", false},
        {"500", "", "5", "'' is not a valid integer value.", false},
        {"x", "y", "5", "'y' is not a valid integer value.", false}, // Y is converted first
        {"500", "550", "5ms", "'5ms' is not a valid integer value.", true},
    };
    for (const BadFieldCase& c : cases) {
        SCOPED_TRACE(c.expectedText);
        FakeWindowWorld world;
        TypeInto(world.Control<QLineEdit>("Edit1"), c.edit1);
        TypeInto(world.Control<QLineEdit>("Edit2"), c.edit2);
        TypeInto(world.Control<QLineEdit>("Edit5"), c.edit5);
        PressStat(world, Press::Mouse);

        ASSERT_EQ(world.display.shown.size(), 1u);
        EXPECT_EQ(world.display.shown[0].title, AppTitle);
        EXPECT_EQ(world.display.shown[0].text, c.expectedText);
        // The cursor moves only when X and Y both convert.
        EXPECT_EQ(world.input.records.size(), c.cursorMoves ? 1u : 0u);
        EXPECT_EQ(world.timers.starts, 0u);
        EXPECT_FALSE(world.form.Timer1.Enabled());
        // Timer1 keeps its starting interval of 1000: a bad field changes no timer setting.
        EXPECT_EQ(world.form.Timer1.Interval(), 1000u);
        // The window keeps what the user typed.
        EXPECT_EQ(world.Control<QLineEdit>("Edit1")->text(), QString::fromUtf8(c.edit1));
        EXPECT_EQ(world.Control<QLineEdit>("Edit2")->text(), QString::fromUtf8(c.edit2));
        EXPECT_EQ(world.form.Edit1.Text, c.edit1);
        EXPECT_EQ(world.form.Edit2.Text, c.edit2);
    }
}

// The whole chain with the real message box: a critical box titled with the
// application title, the exact text, one OK button; afterwards the window
// carries on.
TEST(Form1WindowStat, ABadFieldOpensACriticalMessageBoxAndTheWindowCarriesOn)
{
    // Real Qt timers and the real error display, with the window as the display's parent before
    // anything is pressed.
    QtTimerWindowWorld<QtErrorDisplay> world;
    QtForm1Window& window = world.window;
    world.display.SetParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TypeInto(qobject_cast<QLineEdit*>(window.Control("Edit1")), "12a");
    // Created before the click, so that it is ready to record and close the box that appears
    // during the click.
    MessageBoxCloser closer;
    QTest::mouseClick(window.Control("Button1"), Qt::LeftButton);

    ASSERT_TRUE(closer.seen.has_value());
    EXPECT_EQ(closer.seen->title, QString("Project1"));
    EXPECT_EQ(closer.seen->text, QString("'12a' is not a valid integer value."));
    EXPECT_EQ(closer.seen->icon, QMessageBox::Critical);
    EXPECT_EQ(closer.seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The bad X ended the press before any cursor move.
    EXPECT_TRUE(world.input.records.empty());

    // Mended, the same window moves the cursor.
    TypeInto(qobject_cast<QLineEdit*>(window.Control("Edit1")), "12");
    // Ticking the box makes the next press a single cursor move, so exactly one record follows
    // once Edit1 is mended.
    QTest::mouseClick(window.Control("CheckBox1"), Qt::LeftButton);
    QTest::mouseClick(window.Control("Button1"), Qt::LeftButton);
    EXPECT_EQ(world.input.records.size(), 1u);
}

} // namespace
