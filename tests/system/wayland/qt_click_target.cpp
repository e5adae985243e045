// A Qt Widgets window that reports the whole-pixel point its widget gets
// for each press and release, as a Qt program sees it (Qt rounds the
// compositor's position to whole pixels), one line each, flushed at once:
//
//   ready WIDTH HEIGHT              the window is shown at this size
//   enter X Y                       the pointer came onto the window
//   press|release BUTTON X Y        BUTTON 1 left, 2 middle, 3 right
//
//   qt_click_target --output FILE [--fullscreen] [--screen NAME]
//
// Qt asks for full screen on the window's own screen, which is the primary
// unless --screen names another (an output's name, as QScreen::name()):
// a compositor gives the window the output it asks for.
//
// Run it with QT_QPA_PLATFORM=wayland to see what a native Qt window sees.
// Exits on SIGTERM.

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

int XButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

class Target : public QWidget {
public:
    explicit Target(std::FILE* out) : out_(out) {}

protected:
    void enterEvent(QEnterEvent* event) override
    {
        const QPoint p = event->position().toPoint();
        std::fprintf(out_, "enter %d %d\n", p.x(), p.y());
        std::fflush(out_);
    }
    void mousePressEvent(QMouseEvent* event) override { Report("press", event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Report("release", event); }
    void resizeEvent(QResizeEvent*) override
    {
        std::fprintf(out_, "ready %d %d\n", width(), height());
        std::fflush(out_);
    }

private:
    void Report(const char* what, QMouseEvent* event)
    {
        const QPoint p = event->pos();
        std::fprintf(out_, "%s %d %d %d\n", what, XButton(event->button()), p.x(), p.y());
        std::fflush(out_);
    }

    std::FILE* out_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const char* output = nullptr;
    bool fullscreen = false;
    const char* screen = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--fullscreen") == 0)
            fullscreen = true;
        else if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc)
            screen = argv[++i];
    }
    std::FILE* out = output != nullptr ? std::fopen(output, "w") : stdout;
    if (out == nullptr) {
        std::fprintf(stderr, "qt_click_target: cannot write %s\n", output);
        return 2;
    }
    Target target(out);
    target.setWindowTitle(QStringLiteral("qt_click_target"));
    if (screen != nullptr) {
        QScreen* found = nullptr;
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == QString::fromLocal8Bit(screen))
                found = s;
        if (found == nullptr) {
            std::fprintf(stderr, "qt_click_target: no screen named %s\n", screen);
            return 2;
        }
        // On the native window: QWidget::setScreen before the window
        // exists leaves Qt 6.4's full-screen request on the primary.
        target.winId();
        target.windowHandle()->setScreen(found);
    }
    if (fullscreen)
        target.showFullScreen();
    else
        target.show();
    return QApplication::exec();
}
