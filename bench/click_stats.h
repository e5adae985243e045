#pragma once
// The arithmetic of the benchmark: what a list of click times says about a
// clicker (how many clicks, how regular, when the last one came), how two
// clickers compare, and the few /proc figures the benchmark reads. Times are
// CLOCK_MONOTONIC microseconds, as the click targets and probes print them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Micros = std::int64_t;

// Differences of consecutive times, in the order given.
std::vector<Micros> Intervals(std::span<const Micros> times);

// The middle value; the mean of the two middle values for an even count.
// Empty input has none.
std::optional<double> Median(std::span<const Micros> values);
std::optional<double> Median(std::span<const double> values);

// Nearest-rank percentile: the smallest value with at least `percent` of
// the values at or below it. `percent` in (0, 100]; empty input has none.
std::optional<Micros> Percentile(std::span<const Micros> values, double percent);

// Clicks a perfect clicker gives in `runMs` at one click per `periodMs`:
// run / period, whole clicks; none for a period of 0 or less.
std::int64_t IdealClicks(std::int64_t runMs, std::int64_t periodMs);

// What one run of a clicker gave, all times in microseconds.
struct ClickFigures {
    std::int64_t received = 0;           // presses seen by the target
    std::int64_t ideal = 0;              // IdealClicks(run, period)
    std::optional<double> medianUs;      // press-to-press interval
    std::optional<Micros> p99Us;         // press-to-press interval
    std::optional<Micros> firstUs;       // first press, after the start
    std::optional<Micros> lastUs;        // last press, after the start
};

// Figures of the presses at `pressTimes` of a run started at `startUs` with
// the given period and run length.
ClickFigures Summarize(std::span<const Micros> pressTimes, Micros startUs, std::int64_t periodMs,
                       std::int64_t runMs);

// received / ideal as a percentage; none when nothing was due.
std::optional<double> PercentOfIdeal(const ClickFigures& figures);

// a / b; none when either is missing or b is 0.
std::optional<double> Ratio(std::optional<double> a, std::optional<double> b);

// CPU time per 1000 clicks, in ms (the same number as microseconds per
// click); none without clicks.
std::optional<double> CpuPerThousandClicks(std::int64_t cpuMs, std::int64_t clicks);

// Which figures of `mine` are at least as close to their goals as those of
// `theirs`: clicks to the ideal count, median and p99 to the period, the last
// click to the run length. A figure that `mine` lacks is never closer; one
// that only `theirs` lacks is.
struct Closeness {
    bool clicks = false;
    bool median = false;
    bool p99 = false;
    bool last = false;
    bool All() const { return clicks && median && p99 && last; }
};
Closeness CompareToGoals(const ClickFigures& mine, const ClickFigures& theirs, std::int64_t periodMs,
                         std::int64_t runMs);

// The presses in a click target's log: the times of the lines whose first
// word is `pressWord`, taking the time from the column `timeColumn` (0 is the
// first word). Lines that do not fit are skipped and counted in `skipped`.
std::vector<Micros> PressTimes(std::string_view log, std::string_view pressWord, int timeColumn,
                               int* skipped = nullptr);

// utime + stime of a /proc/PID/stat line, in clock ticks; none if the line
// cannot be read. The command name may hold spaces and parentheses.
std::optional<std::int64_t> CpuTicks(std::string_view procStat);

// A "Name:  value kB" field of /proc/PID/status (VmHWM, VmRSS), in kB.
std::optional<std::int64_t> StatusKb(std::string_view procStatus, std::string_view name);

// Milliseconds with `decimals` places, or "–" when there is no value.
std::string FormatMs(std::optional<double> micros, int decimals);

} // namespace bench
