/*
 * Computes the benchmark's figures from click times and /proc texts. Summarize turns one clicker's
 * press times into a ClickFigures by way of Intervals, the shared middle-value helper and
 * Percentile; CompareToGoals then sets two such summaries against the period and run length.
 * PressTimes, CpuTicks and StatusKb split their input with the same whitespace splitter and take
 * only exactly read whole numbers, returning nothing otherwise. Missing figures travel as empty
 * optionals through Ratio and the goal distances, and FormatMs turns them into a dash.
 */
#include "bench/click_stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

// n times give n − 1 differences, and none for fewer than two. The times are not sorted, so an
// out-of-order pair yields a negative interval.
std::vector<Micros> Intervals(std::span<const Micros> times)
{
    std::vector<Micros> result;
    for (std::size_t i = 1; i < times.size(); ++i)
        result.push_back(times[i] - times[i - 1]);
    return result;
}

namespace {

// Shared by both Median overloads, it sorts a copy so the caller's order is untouched. With {4, 1,
// 3, 2} the sorted middle pair is 2 and 3, giving 2.5.
template <typename Value>
std::optional<double> MiddleOf(std::span<const Value> values)
{
    if (values.empty())
        return std::nullopt;
    std::vector<Value> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    if (sorted.size() % 2 == 1)
        return static_cast<double>(sorted[mid]);
    return (static_cast<double>(sorted[mid - 1]) + static_cast<double>(sorted[mid])) / 2.0;
}

} // namespace

std::optional<double> Median(std::span<const Micros> values)
{
    return MiddleOf(values);
}

std::optional<double> Median(std::span<const double> values)
{
    return MiddleOf(values);
}

// Uses the nearest rank: the rank is percent × count / 100 rounded up, then the value at that
// 1-based rank of a sorted copy. A percent outside (0, 100], including NaN through the negated
// comparison, gives nothing.
std::optional<Micros> Percentile(std::span<const Micros> values, double percent)
{
    if (values.empty() || !(percent > 0.0) || percent > 100.0)
        return std::nullopt;
    std::vector<Micros> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    // A percent that is no binary fraction can put a whole rank a hair above
    // itself (2.2 % of 1500 is 33.000000000000007): do not round that up.
    const double exactRank = percent * static_cast<double>(sorted.size()) / 100.0;
    auto rank = static_cast<std::size_t>(std::ceil(exactRank - 1e-9));
    // The lower bound catches a percent so small that the tolerance pulls the rank to 0. The upper
    // bound keeps the rank within the list.
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

// Counts whole clicks only: 3000 ms at 7 ms is 428, since the partial click is not due. A run of 0
// or less also gives 0.
std::int64_t IdealClicks(std::int64_t runMs, std::int64_t periodMs)
{
    if (periodMs <= 0 || runMs <= 0)
        return 0;
    return runMs / periodMs;
}

// n presses give n − 1 intervals, so median and p99 are empty with fewer than two. First and last
// are measured from startUs and are empty with no press. With presses 6000, 11000, 16000, 24000,
// 26000 from start 1000, the median interval is 5000, p99 8000, first 5000 and last 25000.
ClickFigures Summarize(std::span<const Micros> pressTimes, Micros startUs, std::int64_t periodMs,
                       std::int64_t runMs)
{
    ClickFigures figures;
    figures.received = static_cast<std::int64_t>(pressTimes.size());
    figures.ideal = IdealClicks(runMs, periodMs);
    const std::vector<Micros> intervals = Intervals(pressTimes);
    figures.medianUs = Median(intervals);
    figures.p99Us = Percentile(intervals, 99.0);
    if (!pressTimes.empty()) {
        figures.firstUs = pressTimes.front() - startUs;
        figures.lastUs = pressTimes.back() - startUs;
    }
    return figures;
}

// For example, 597 of 600 gives 99.5, and more than due goes above 100.
std::optional<double> PercentOfIdeal(const ClickFigures& figures)
{
    if (figures.ideal <= 0)
        return std::nullopt;
    return 100.0 * static_cast<double>(figures.received) / static_cast<double>(figures.ideal);
}

std::optional<double> Ratio(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b || *b == 0.0)
        return std::nullopt;
    return *a / *b;
}

// For example, 340 ms over 2000 clicks gives 170.0. The click count must be positive, while a CPU
// time of 0 gives 0.
std::optional<double> CpuPerThousandClicks(std::int64_t cpuMs, std::int64_t clicks)
{
    if (clicks <= 0)
        return std::nullopt;
    return 1000.0 * static_cast<double>(cpuMs) / static_cast<double>(clicks);
}

namespace {

// Takes the absolute distance, so a figure below the goal counts as far off as one the same amount
// above it.
std::optional<double> Distance(std::optional<double> value, double goal)
{
    if (!value)
        return std::nullopt;
    return std::fabs(*value - goal);
}

std::optional<double> AsDouble(std::optional<Micros> value)
{
    if (!value)
        return std::nullopt;
    return static_cast<double>(*value);
}

// Ties count as at least as close, so equal distances favour mine.
bool AtLeastAsClose(std::optional<double> mine, std::optional<double> theirs)
{
    if (!mine)
        return false;
    return !theirs || *mine <= *theirs;
}

} // namespace

Closeness CompareToGoals(const ClickFigures& mine, const ClickFigures& theirs, std::int64_t periodMs,
                         std::int64_t runMs)
{
    // The goals are in ms and the figures in microseconds, so both goals are scaled by 1000 before
    // distances are taken.
    const double periodUs = static_cast<double>(periodMs) * 1000.0;
    const double runUs = static_cast<double>(runMs) * 1000.0;
    Closeness result;
    // Each clicker is measured against its own ideal count, and ties favour mine. 602 of 600
    // against 598 of 600 are both 2 off, so this is true.
    result.clicks = std::llabs(mine.received - mine.ideal) <= std::llabs(theirs.received - theirs.ideal);
    result.median = AtLeastAsClose(Distance(mine.medianUs, periodUs), Distance(theirs.medianUs, periodUs));
    result.p99 = AtLeastAsClose(Distance(AsDouble(mine.p99Us), periodUs), Distance(AsDouble(theirs.p99Us), periodUs));
    result.last = AtLeastAsClose(Distance(AsDouble(mine.lastUs), runUs), Distance(AsDouble(theirs.lastUs), runUs));
    return result;
}

namespace {

// Splits on spaces, tabs and carriage returns, so CRLF lines and runs of blanks give no empty
// words. The views point into `line` and stay valid only while the text they came from lives.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// from_chars must consume the whole text. A leading '+', surrounding blanks, trailing letters such
// as "12x" and values beyond 64 bits all give nothing.
std::optional<std::int64_t> WholeNumber(std::string_view text)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

// Splits on '\n' only, and the last line need not end with one. Lines with another first word are
// ignored without counting. A press line whose time column is missing, out of range or not a whole
// number is counted in `bad`.
std::vector<Micros> PressTimes(std::string_view log, std::string_view pressWord, int timeColumn, int* skipped)
{
    std::vector<Micros> times;
    int bad = 0;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        const std::string_view line = log.substr(0, end);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || words[0] != pressWord)
            continue;
        std::optional<std::int64_t> time;
        if (timeColumn >= 0 && static_cast<std::size_t>(timeColumn) < words.size())
            time = WholeNumber(words[static_cast<std::size_t>(timeColumn)]);
        if (time)
            times.push_back(*time);
        else
            ++bad;
    }
    if (skipped)
        *skipped = bad;
    return times;
}

std::optional<std::int64_t> CpuTicks(std::string_view procStat)
{
    // The name sits in parentheses and may contain both: the fields start
    // after the last ')'. utime and stime are the 14th and 15th fields, the
    // 12th and 13th after the name.
    const std::size_t close = procStat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::vector<std::string_view> fields = Words(procStat.substr(close + 1));
    if (fields.size() < 13)
        return std::nullopt;
    const auto utime = WholeNumber(fields[11]);
    const auto stime = WholeNumber(fields[12]);
    if (!utime || !stime)
        return std::nullopt;
    // For example, utime 250 and stime 31 give 281 ticks.
    return *utime + *stime;
}

// The name must match the line's start exactly and be followed directly by ':', so "Vm" does not
// match "VmPeak" and "VmHWMx" is passed over. The first matching line decides: if it is not shaped
// as a number followed by "kB", the result is nothing and no later line is tried.
std::optional<std::int64_t> StatusKb(std::string_view procStatus, std::string_view name)
{
    while (!procStatus.empty()) {
        const std::size_t end = procStatus.find('\n');
        const std::string_view line = procStatus.substr(0, end);
        procStatus = end == std::string_view::npos ? std::string_view() : procStatus.substr(end + 1);
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
            continue;
        const std::vector<std::string_view> words = Words(line.substr(name.size() + 1));
        if (words.size() != 2 || words[1] != "kB")
            return std::nullopt;
        return WholeNumber(words[0]);
    }
    return std::nullopt;
}

// Takes microseconds and prints milliseconds with printf rounding, so 3000456 at one decimal is
// "3000.5". A missing value gives the dash the report uses for empty cells.
std::string FormatMs(std::optional<double> micros, int decimals)
{
    if (!micros)
        return "–";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *micros / 1000.0);
    return text;
}

} // namespace bench
