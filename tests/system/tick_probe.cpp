// Preloaded into the program by the system tests (LD_PRELOAD, with
// TICK_PROBE_LOG naming a file): logs what the program's timers did, so that
// a test can hold the clicks that arrived against the ticks the program gave.
// The program's timers are timerfds, and a late event loop reads the periods
// it missed as one expiry count (one tick); a test sees those from outside
// only as a gap, like a click lost on its way. Lines:
//   start PID FD INTERVAL_MS          (timerfd_settime)
//   tick PID FD INTERVAL_MS PERIODS   (a read of the count: one tick)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFds = 4096;
// The interval in ms of each fd's timer, 0 for none.
long intervals[kFds];

void Log(const char* line, int length)
{
    const char* path = std::getenv("TICK_PROBE_LOG");
    if (path == nullptr || length <= 0)
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write with O_APPEND: lines of processes writing at once stay whole.
    [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<size_t>(length));
    ::close(fd);
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Seen(int fd, const void* buffer, ssize_t got)
{
    if (fd < 0 || fd >= kFds || intervals[fd] == 0 || got != static_cast<ssize_t>(sizeof(unsigned long long)))
        return;
    char line[128];
    Log(line, std::snprintf(line, sizeof line, "tick %d %d %ld %llu\n", static_cast<int>(getpid()), fd, intervals[fd],
                            *static_cast<const unsigned long long*>(buffer)));
}

} // namespace

extern "C" int timerfd_settime(int fd, int flags, const itimerspec* value, itimerspec* old)
{
    static const auto next = Next<int (*)(int, int, const itimerspec*, itimerspec*)>("timerfd_settime");
    const int result = next(fd, flags, value, old);
    if (result == 0 && fd >= 0 && fd < kFds && value != nullptr) {
        const timespec& i = value->it_interval;
        intervals[fd] = i.tv_sec * 1000 + i.tv_nsec / 1000000;
        char line[128];
        Log(line, std::snprintf(line, sizeof line, "start %d %d %ld\n", static_cast<int>(getpid()), fd, intervals[fd]));
    }
    return result;
}

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t got = next(fd, buffer, count);
    Seen(fd, buffer, got);
    return got;
}

extern "C" ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size)
{
    static const auto next = Next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
    const ssize_t got = next(fd, buffer, count, size);
    Seen(fd, buffer, got);
    return got;
}

extern "C" int close(int fd)
{
    static const auto next = Next<int (*)(int)>("close");
    if (fd >= 0 && fd < kFds)
        intervals[fd] = 0;
    return next(fd);
}
