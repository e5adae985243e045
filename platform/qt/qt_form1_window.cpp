#include "platform/qt/qt_form1_window.h"

#include <QCheckBox>
#include <QDrag>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <utility>

#include "platform/qt/qt_x11_events.h"
#include "ui/WindowPlacement.h"

namespace {

// The first request may come before the manager shows the window (sway
// maps an X window's view only once its surface has contents, and refuses
// a command on a window it does not show): a refused one is asked again,
// every 100 ms for up to 5 s. A manager that does not answer is not asked
// again.
constexpr int kFloatAttempts = 50;
constexpr int kFloatRetryMs = 100;

// How long a window shown for a dialog is waited for to be mapped and drawn:
// a desktop that has not mapped it by then gets the dialog without it. Qt
// tells no signal for it: it is looked at as often as a frame is drawn.
constexpr int kShownForDialogMs = 5000;
constexpr int kShownForDialogCheckMs = 10;

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QWidget* NewControlOfKind(const ControlDesign& design, QWidget* parent)
{
    switch (design.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(Utf8(design.text), parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Edit: return new QLineEdit(Utf8(design.text), parent);
    case ControlKind::Button: return new QPushButton(Utf8(design.text), parent);
    case ControlKind::CheckBox: return new QCheckBox(Utf8(design.text), parent);
    }
    return nullptr;
}

} // namespace

QtForm1Window::QtForm1Window(TForm1& form, ErrorDisplay& display, std::string title, QWidget* parent)
    : QWidget(parent, Qt::Window), form_(form), display_(display), title_(std::move(title))
{
    const FormDesign& design = Form1Design();
    setObjectName("Form1");
    setWindowTitle(QString::fromStdString(form_.Caption));
    // The window stays above every window that is not itself kept on top;
    // the border, system menu, minimise and maximise buttons stay the
    // system's defaults.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFont(DesignFont(design));
    for (const ControlDesign& control : design.controls)
        controls_[control.name] = CreateControl(control);
    ApplyTabOrder();
    // Until the window manager reports its frame, the outer size is taken
    // as the inner one; FitOuterSize corrects it once the frame is known.
    move(DesignPlace(style()->pixelMetric(QStyle::PM_TitleBarHeight)));
    resize(design.width, design.height);
    WatchMonitors();
    // Only a window of a real window system is the manager's to place.
    const QString platform = QGuiApplication::platformName();
    if (platform == "xcb" || platform == "wayland") {
        const std::string socket =
            WindowManagerSocket(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), QtRootWindowText("I3_SOCKET_PATH"));
        if (!socket.empty()) {
            tilingManager_.emplace(socket);
            floatRetry_.setSingleShot(true);
            floatRetry_.setInterval(kFloatRetryMs);
            connect(&floatRetry_, &QTimer::timeout, this, &QtForm1Window::FloatOnTilingManager);
        }
    }
}

// The design position is from the primary monitor's corner, which on X11
// need not be the root window's.
QPoint QtForm1Window::DesignPlace(int titleBarHeight) const
{
    const FormDesign& design = Form1Design();
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    if (primaryScreen == nullptr)
        return {design.left, design.top};
    const QPoint corner = primaryScreen->geometry().topLeft();
    return PlaceOnDesk(QRect(corner + QPoint(design.left, design.top), QSize(design.width, design.height)), titleBarHeight);
}

QPoint QtForm1Window::PlaceOnDesk(const QRect& outer, int titleBarHeight) const
{
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    if (primaryScreen == nullptr)
        return outer.topLeft();
    const QRect primary = primaryScreen->geometry();
    const auto fromPrimary = [&primary](const QRect& r) {
        return ScreenRect{r.x() - primary.x(), r.y() - primary.y(), r.width(), r.height()};
    };
    std::vector<ScreenRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back(fromPrimary(screen->geometry()));
    const ScreenPoint place = PlaceWindow(fromPrimary(outer), titleBarHeight, {primary.width(), primary.height()},
                                          fromPrimary(primaryScreen->availableGeometry()), monitors);
    return primary.topLeft() + QPoint(place.x, place.y);
}

void QtForm1Window::WatchMonitors()
{
    monitorsChanged_.setSingleShot(true);
    monitorsChanged_.setInterval(0);
    connect(&monitorsChanged_, &QTimer::timeout, this, &QtForm1Window::KeepTitleBarOnTheDesk);
    const auto changed = [this] { monitorsChanged_.start(); };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, changed](QScreen* screen) {
        WatchScreen(screen);
        changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
    for (QScreen* screen : QGuiApplication::screens())
        WatchScreen(screen);
}

void QtForm1Window::WatchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, &monitorsChanged_, qOverload<>(&QTimer::start));
    connect(screen, &QScreen::availableGeometryChanged, &monitorsChanged_, qOverload<>(&QTimer::start));
}

void QtForm1Window::KeepTitleBarOnTheDesk()
{
    if (!isVisible())
        return;
    if (tilingManager_) {
        KeepManagedTitleBarOnTheDesk();
        return;
    }
    const QRect outer = frameGeometry();
    const QPoint place = PlaceOnDesk(outer, geometry().top() - outer.top());
    if (place != outer.topLeft())
        move(place);
}

ManagedWindow QtForm1Window::AsManaged() const
{
    ManagedWindow window;
    if (QGuiApplication::platformName() == "xcb")
        window.x11Window = static_cast<std::uint32_t>(winId());
    window.pid = ::getpid();
    window.title = windowTitle().toStdString();
    return window;
}

// Floating, the window keeps its border and title bar, and the user may
// resize it; its outer size and place are the design's, as on any other
// desktop.
void QtForm1Window::FloatOnTilingManager()
{
    ++floatAttempts_;
    const FormDesign& design = Form1Design();
    const QPoint place = DesignPlace(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const std::string commands = "floating enable, resize set " + std::to_string(design.width) + " px " +
                                 std::to_string(design.height) + " px, move absolute position " +
                                 std::to_string(place.x()) + " " + std::to_string(place.y());
    if (tilingManager_->Run(AsManaged(), commands) == CommandOutcome::Refused && floatAttempts_ < kFloatAttempts)
        floatRetry_.start();
}

// The manager takes no place from the window itself (sway centres a
// floating X window that asks to move): it is asked to move the window, to
// where the rule puts the frame that its tree shows.
void QtForm1Window::KeepManagedTitleBarOnTheDesk()
{
    const std::optional<ManagedFrame> frame = tilingManager_->FrameOf(AsManaged());
    if (!frame)
        return;
    const QRect outer(frame->outer.x, frame->outer.y, frame->outer.width, frame->outer.height);
    const QPoint place = PlaceOnDesk(outer, frame->titleBarHeight);
    if (place != outer.topLeft())
        tilingManager_->Run(AsManaged(),
                            "move absolute position " + std::to_string(place.x()) + " " + std::to_string(place.y()));
}

QFont QtForm1Window::DesignFont(const FormDesign& design)
{
    QStringList families{Utf8(design.fontFallbackFace), Utf8(design.fontFace)};
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!chinese.isEmpty())
        families << chinese.first();
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(design.fontPixelHeight);
    return font;
}

QWidget* QtForm1Window::Control(const std::string& name) const
{
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

QWidget* QtForm1Window::CreateControl(const ControlDesign& design)
{
    QWidget* control = NewControlOfKind(design, this);
    control->setObjectName(Utf8(design.name));
    control->setGeometry(design.left, design.top, design.width, design.height);
    if (design.tabOrder < 0)
        control->setFocusPolicy(Qt::NoFocus);
    ConnectControl(design, control);
    return control;
}

void QtForm1Window::ConnectControl(const ControlDesign& design, QWidget* control)
{
    const ControlDesign* row = &design;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // textChanged covers typing, pasting, undo and setText alike.
        connect(edit, &QLineEdit::textChanged, this, [this, row](const QString& text) {
            Dispatch([this, row, text] { BoundComponent<TEdit>(form_, *row)->Text = text.toStdString(); });
        });
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        connect(box, &QCheckBox::toggled, this, [this, row](bool checked) {
            Dispatch([this, row, checked] { BoundComponent<TCheckBox>(form_, *row)->Checked = checked; });
        });
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        if (row->onClick != nullptr)
            connect(button, &QPushButton::clicked, this, [this, row] { Dispatch([this, row] { (form_.*row->onClick)(); }); });
    }
}

void QtForm1Window::ApplyTabOrder()
{
    const ControlDesign* first = nullptr;
    const ControlDesign* previous = nullptr;
    for (const ControlDesign* row : Form1Design().tabOrder) {
        if (row->tabOrder < 0)
            break; // the rest are no tab stops
        if (previous != nullptr)
            setTabOrder(Control(previous->name), Control(row->name));
        else
            first = row;
        previous = row;
    }
    if (first != nullptr)
        Control(first->name)->setFocus();
}

// At start-up the window is shown here, when the desktop's way in is about
// to ask; the name is told from the event loop once the window system has
// mapped the window and it has drawn itself. Afterwards it is shown already.
void QtForm1Window::WhenShownAsDialogParent(std::function<void(const std::string& parent)> ready)
{
    const auto name = [this]() -> std::string {
        if (QGuiApplication::platformName() != "xcb")
            return {};
        return "x11:" + QString::number(static_cast<qulonglong>(winId()), 16).toStdString();
    };
    const auto exposed = [this] { return windowHandle() != nullptr && windowHandle()->isExposed(); };
    if (!isVisible())
        show();
    if (exposed()) {
        ready(name());
        return;
    }
    auto* check = new QTimer(this);
    QElapsedTimer waited;
    waited.start();
    connect(check, &QTimer::timeout, this, [check, waited, ready = std::move(ready), name, exposed] {
        if (!exposed() && waited.elapsed() < kShownForDialogMs)
            return;
        check->stop();
        check->deleteLater();
        ready(name());
    });
    check->start(kShownForDialogCheckMs);
}

void QtForm1Window::PostButton1Click()
{
    QMetaObject::invokeMethod(this, [this] { Dispatch([this] { form_.Button1Click(); }); }, Qt::QueuedConnection);
}

void QtForm1Window::PostInputLost(const std::string& reason)
{
    QMetaObject::invokeMethod(this, [this, reason] { Dispatch([this, reason] { form_.InputLost(reason); }); }, Qt::QueuedConnection);
}

void QtForm1Window::Dispatch(const std::function<void()>& handler)
{
    DispatchEvent(display_, title_, handler);
}

// The design's size is the outer one, frame included. The frame is the
// window manager's and known only after mapping, so the inner size is set
// once it is: the outer size then matches as far as the manager allows.
// A manager may tell its frame late (Mutter 48 sets the frame extents
// after Qt has measured a frame that counts its invisible borders): when
// the frame changes under a window still of the fitted size, the size is
// fitted again, the outer corner kept where it stood.
void QtForm1Window::FitOuterSize()
{
    if (!isVisible() || windowHandle() == nullptr)
        return;
    // The window's own margins: the widget keeps an older copy until it
    // moves or is resized.
    const QMargins margins = windowHandle()->frameMargins();
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (frame.isNull())
        return; // not framed yet, or no window manager at all
    const QPoint offset(margins.left(), margins.top());
    const FormDesign& design = Form1Design();
    if (!outerSizeFitted_) {
        outerSizeFitted_ = true;
        fittedFrame_ = frame;
        fittedInner_ = QSize(design.width, design.height) - frame;
        fittedOffset_ = offset;
        resize(fittedInner_);
        move(DesignPlace(offset.y()));
        if (QGuiApplication::platformName() == "xcb")
            frameExtentsWatch_ = WatchFrameExtents(winId(), [this] { FitOuterSize(); });
        return;
    }
    if (frame == fittedFrame_ || size() != fittedInner_)
        return;
    const QPoint corner = geometry().topLeft() - fittedOffset_;
    fittedFrame_ = frame;
    fittedInner_ = QSize(design.width, design.height) - frame;
    fittedOffset_ = offset;
    resize(fittedInner_);
    windowHandle()->setFramePosition(corner);
}

void QtForm1Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    FitOuterSize();
}

void QtForm1Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FitOuterSize();
    if (tilingManager_ && windowHandle() != nullptr)
        windowHandle()->installEventFilter(this);
}

// The manager is asked to float the window once it is first exposed: a
// manager that maps a window only once it manages it (i3) knows it then.
bool QtForm1Window::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && floatAttempts_ == 0 &&
        windowHandle()->isExposed())
        FloatOnTilingManager();
    return QWidget::eventFilter(watched, event);
}

void QtForm1Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitOuterSize();
}

// A press of the left button on the bare surface starts a drag gesture that
// no one accepts: the window offers nothing to drop.
void QtForm1Window::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr)
        Dispatch([this] { StartDragGesture(); });
}

void QtForm1Window::StartDragGesture()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(new QMimeData);
    drag->exec(Qt::MoveAction);
}
