// The event-loop timer alone, with no X and no clicks: how regularly a Qt
// precise timer ticks at a given period, and how regularly the program's
// timer host (QtTimerHost: a kernel timerfd watched by the same Qt event
// loop) does. Both run on the one GUI thread, as a message-loop timer does.
// It writes the tick times in the form of the click targets' logs, so that
// bench_report prints them as table rows:
//
//   qt_timer_check PERIOD_MS RUN_MS QT_LOG TIMERFD_LOG
//
// Each log starts with "start TIME"; each tick is "press 1 0 0 TIME"
// (CLOCK_MONOTONIC microseconds).

#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/qt_timer_host.h"
#include "ui/Errors.h"
#include "ui/Timer.h"

namespace {

long long NowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Ticks {
    long long start = 0;
    std::vector<long long> times;
};

bool WriteLog(const char* path, const Ticks& ticks)
{
    std::FILE* out = std::fopen(path, "w");
    if (!out)
        return false;
    std::fprintf(out, "start %lld\n", ticks.start);
    for (long long t : ticks.times)
        std::fprintf(out, "press 1 0 0 %lld\n", t);
    return std::fclose(out) == 0;
}

class QtTicker : public QObject {
public:
    QtTicker(int periodMs, long long runUs) : runUs_(runUs)
    {
        ticks.start = NowUs();
        id_ = startTimer(periodMs, Qt::PreciseTimer);
    }
    Ticks ticks;

protected:
    void timerEvent(QTimerEvent*) override
    {
        const long long now = NowUs();
        if (now - ticks.start > runUs_) {
            killTimer(id_);
            QCoreApplication::quit();
            return;
        }
        ticks.times.push_back(now);
    }

private:
    long long runUs_;
    int id_ = 0;
};

Ticks RunQtTimer(int periodMs, long long runUs)
{
    QtTicker ticker(periodMs, runUs);
    QCoreApplication::exec();
    return ticker.ticks;
}

// Stops the run on an error, which a tick here never raises.
class StderrDisplay : public ErrorDisplay {
public:
    void ShowError(const std::string& title, const std::string& text) override
    {
        std::fprintf(stderr, "qt_timer_check: %s: %s\n", title.c_str(), text.c_str());
        std::exit(2);
    }
};

// The program's own timer host: a timerfd watched by Qt's loop, one tick per
// wake-up however many periods the kernel counted.
Ticks RunTimerHost(int periodMs, long long runUs)
{
    StderrDisplay display;
    QtTimerHost host(display, "qt_timer_check");
    Ticks ticks;
    TTimer* self = nullptr;
    TTimer timer(host, [&] {
        const long long now = NowUs();
        if (now - ticks.start > runUs) {
            self->SetEnabled(false);
            QCoreApplication::quit();
            return;
        }
        ticks.times.push_back(now);
    });
    self = &timer;
    timer.SetInterval(static_cast<std::uint32_t>(periodMs));
    ticks.start = NowUs();
    timer.SetEnabled(true);
    QCoreApplication::exec();
    return ticks;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: qt_timer_check PERIOD_MS RUN_MS QT_LOG TIMERFD_LOG\n");
        return 2;
    }
    const int periodMs = std::atoi(argv[1]);
    const long long runUs = std::atoll(argv[2]) * 1000;
    if (periodMs <= 0 || runUs <= 0) {
        std::fprintf(stderr, "qt_timer_check: the period and the run length must be positive\n");
        return 2;
    }
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    // The run ends at the first tick after the run length: a tick exactly
    // at the end counts, as the clicker's last click does.
    const Ticks qt = RunQtTimer(periodMs, runUs + 500);
    const Ticks fd = RunTimerHost(periodMs, runUs + 500);
    if (!WriteLog(argv[3], qt) || !WriteLog(argv[4], fd)) {
        std::fprintf(stderr, "qt_timer_check: cannot write the logs\n");
        return 2;
    }
    return 0;
}
