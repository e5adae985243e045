// The event-loop timer alone, with no X and no clicks: how regularly a Qt
// precise timer ticks at a given period, and how regularly a kernel timerfd
// watched by the same Qt event loop does. Both run on the one GUI thread,
// as a message-loop timer does. It writes the tick times in the form of the
// click targets' logs, so that bench_report prints them as table rows:
//
//   qt_timer_check PERIOD_MS RUN_MS QT_LOG TIMERFD_LOG
//
// Each log starts with "start TIME"; each tick is "press 1 0 0 TIME"
// (CLOCK_MONOTONIC microseconds).

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// One tick per wake-up, however many periods the kernel counted: missed
// periods are merged, as a message-loop timer merges them.
Ticks RunTimerfd(int periodMs, long long runUs)
{
    Ticks ticks;
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        std::perror("qt_timer_check: timerfd_create");
        std::exit(2);
    }
    itimerspec period{};
    period.it_interval.tv_sec = periodMs / 1000;
    period.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    period.it_value = period.it_interval;
    ticks.start = NowUs();
    timerfd_settime(fd, 0, &period, nullptr);
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        std::uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) != sizeof expirations)
            return;
        const long long now = NowUs();
        if (now - ticks.start > runUs) {
            QCoreApplication::quit();
            return;
        }
        ticks.times.push_back(now);
    });
    QCoreApplication::exec();
    close(fd);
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
    const Ticks fd = RunTimerfd(periodMs, runUs + 500);
    if (!WriteLog(argv[3], qt) || !WriteLog(argv[4], fd)) {
        std::fprintf(stderr, "qt_timer_check: cannot write the logs\n");
        return 2;
    }
    return 0;
}
