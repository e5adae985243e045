// The benchmark's figures from the logs its runs leave behind, as Markdown
// table rows.
//
//   bench_report header
//   bench_report clicks PERIOD RUN MINE_LOG MINE_START THEIRS_LOG THEIRS_START
//   bench_report single NAME PERIOD RUN LOG START
//   bench_report samples FILE                 median, min, max of microseconds
//   bench_report cpu-ms STAT_BEFORE STAT_AFTER  (texts of /proc/PID/stat)
//   bench_report cost MINE THEIRS [OTHER...] FILE
//       CPU per 1000 clicks of two clickers, round by round, and the ratio;
//       each line of FILE is one round: "MINE_MS MINE_CLICKS THEIRS_MS
//       THEIRS_CLICKS", then two more for each OTHER named (a server, a
//       compositor, the portal): its CPU ms during MINE's clicks and during
//       THEIRS'
//   bench_report per-1000 CPU_MS CLICKS          CPU ms per 1000 clicks
//   bench_report status-kb NAME STATUS_TEXT    (text of /proc/PID/status)
//
// Logs are click-target logs: one line per event, a press as "press BUTTON X
// Y TIME" with the time in microseconds (the X click target's form, which the
// Win32 click recorder writes too with --times). BENCH_MINE names the clicker
// in the rows. A start is a CLOCK_MONOTONIC time in microseconds, or a file
// holding one.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/click_stats.h"

namespace {

using namespace bench;

// Every refusal in the tool ends here. The message goes to standard error with the tool's prefix
// and the process exits with status 2, so a calling script can tell a bad argument or unreadable
// input from success (0). Nothing after a call runs.
[[noreturn]] void Fail(const std::string& message)
{
    std::cerr << "bench_report: " << message << "\n";
    std::exit(2);
}

// Reads the whole file into one string. A path that cannot be opened ends the tool through Fail
// instead of giving an empty text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        Fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses base 10 with strtoll, then lets trailing spaces and newlines pass, so a file's final
// newline is accepted. Any other trailing character, or empty text, fails with the name given in
// `what`. For example "3000\n" gives 3000, while "3000ms" fails.
std::int64_t Number(const std::string& text, const char* what)
{
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    while (end && (*end == '\n' || *end == ' '))
        ++end;
    if (text.empty() || !end || *end != '\0')
        Fail(std::string("not a whole number for ") + what + ": '" + text + "'");
    return value;
}

// A start given as a number or as a file that holds one.
Micros StartTime(const std::string& arg)
{
    // An argument made only of digits and '-' is read as the number itself, and anything else is
    // taken as a path whose content is parsed. So "1234567" is a time, while "/tmp/start" is read
    // from disk.
    if (!arg.empty() && arg.find_first_not_of("0123456789-") == std::string::npos)
        return Number(arg, "start");
    return Number(ReadFile(arg), "start");
}

// Unset and set-but-empty both give the fallback, so an empty variable cannot leave the clicker's
// name blank in the rows.
std::string EnvOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Gives the press times of a log in file order. Press lines without a readable time are reported
// on standard error and left out instead of failing the run, so the received count holds only
// timed presses.
std::vector<Micros> LogPresses(const std::string& path)
{
    // "press BUTTON X Y TIME": the time is column 4, counted from 0.
    int skipped = 0;
    std::vector<Micros> times = PressTimes(ReadFile(path), "press", 4, &skipped);
    if (skipped > 0)
        std::cerr << "bench_report: " << path << ": " << skipped << " press lines without a time, skipped\n";
    return times;
}

// Gives a percentage with one decimal, e.g. 99.5 gives "99.5%". A missing value prints the dash
// used for every empty cell.
std::string Percent(std::optional<double> value)
{
    if (!value)
        return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", *value);
    return text;
}

std::string Plain(std::optional<double> value, int decimals)
{
    if (!value)
        return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

// Gives how far the last press came after the nominal end of the run, in microseconds; runMs is
// scaled by 1000 to match. With the last press at 3000500 us and a 3000 ms run this gives 500,
// which the row prints as 0.5 ms. A negative value means the clicks stopped early.
std::optional<double> Late(const ClickFigures& figures, std::int64_t runMs)
{
    if (!figures.lastUs)
        return std::nullopt;
    return static_cast<double>(*figures.lastUs - runMs * 1000);
}

std::optional<double> AsDouble(std::optional<Micros> value)
{
    return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
}

// Prints one Markdown row in the column order Header prints. The final cell stays empty because
// the verdict is only given on the ratio row.
void PrintRow(const std::string& name, std::int64_t periodMs, std::int64_t runMs, const ClickFigures& f)
{
    std::cout << "| " << periodMs << " | " << runMs << " | " << name << " | " << f.received << " / " << f.ideal
              << " | " << Percent(PercentOfIdeal(f)) << " | " << FormatMs(f.medianUs, 3) << " | "
              << FormatMs(AsDouble(f.p99Us), 3) << " | " << FormatMs(AsDouble(f.firstUs), 1) << " | "
              << FormatMs(AsDouble(f.lastUs), 1) << " | " << FormatMs(Late(f, runMs), 1) << " | |\n";
}

// Lists the figures where `mine` was not at least as close, in the fixed order clicks, median,
// p99, last. For instance, a worse median and p99 give "no (median, p99)".
std::string Verdict(const Closeness& c)
{
    if (c.All())
        return "yes";
    std::string missed;
    for (const auto& [ok, name] : {std::pair{c.clicks, "clicks"}, std::pair{c.median, "median"},
                                   std::pair{c.p99, "p99"}, std::pair{c.last, "last"}})
        if (!ok)
            missed += missed.empty() ? name : std::string(", ") + name;
    return "no (" + missed + ")";
}

// Each cell divides mine by theirs, so a value below 1 means fewer clicks or shorter times for
// mine. The of-ideal and last-minus-run cells are left blank, and a missing figure or a zero
// divisor prints the dash.
void PrintRatioRow(std::int64_t periodMs, std::int64_t runMs, const ClickFigures& mine, const ClickFigures& theirs)
{
    std::cout << "| " << periodMs << " | " << runMs << " | ratio | "
              << Plain(Ratio(static_cast<double>(mine.received), static_cast<double>(theirs.received)), 3)
              << " | | " << Plain(Ratio(mine.medianUs, theirs.medianUs), 3) << " | "
              << Plain(Ratio(AsDouble(mine.p99Us), AsDouble(theirs.p99Us)), 3) << " | "
              << Plain(Ratio(AsDouble(mine.firstUs), AsDouble(theirs.firstUs)), 3) << " | "
              << Plain(Ratio(AsDouble(mine.lastUs), AsDouble(theirs.lastUs)), 3) << " | | "
              << Verdict(CompareToGoals(mine, theirs, periodMs, runMs)) << " |\n";
}

// Prints the header and alignment row for the rows that clicks and single print; both must keep
// the same eleven columns.
int Header()
{
    std::cout << "| period ms | run ms | clicker | clicks / ideal | of ideal | median interval ms | "
                 "p99 interval ms | first click ms | last click ms | last − run ms | closer to every goal |\n"
              << "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
    return 0;
}

// Takes the period, the run, then a log and a start for each clicker. Both logs are read before
// the starts, and any failure ends the tool before a row is printed. The second clicker's row
// always carries the fixed name written here.
int Clicks(const std::vector<std::string>& a)
{
    if (a.size() != 6)
        Fail("clicks PERIOD RUN MINE_LOG MINE_START THEIRS_LOG THEIRS_START");
    const std::int64_t period = Number(a[0], "period");
    const std::int64_t run = Number(a[1], "run");
    const std::vector<Micros> mineTimes = LogPresses(a[2]);
    const std::vector<Micros> theirTimes = LogPresses(a[4]);
    const ClickFigures mine = Summarize(mineTimes, StartTime(a[3]), period, run);
    const ClickFigures theirs = Summarize(theirTimes, StartTime(a[5]), period, run);
    PrintRow(EnvOr("BENCH_MINE", "Project1"), period, run, mine);
    PrintRow("xdotool", period, run, theirs);
    PrintRatioRow(period, run, mine, theirs);
    return 0;
}

// Prints the same row for one clicker, with its name given on the command line and no ratio or
// verdict.
int Single(const std::vector<std::string>& a)
{
    if (a.size() != 5)
        Fail("single NAME PERIOD RUN LOG START");
    const std::int64_t period = Number(a[1], "period");
    const std::int64_t run = Number(a[2], "run");
    const std::vector<Micros> times = LogPresses(a[3]);
    PrintRow(a[0], period, run, Summarize(times, StartTime(a[4]), period, run));
    return 0;
}

// Prints the median, minimum and maximum of the samples as milliseconds with one decimal, then the
// count. Blank lines are ignored; any other line must be a whole number of microseconds.
int Samples(const std::vector<std::string>& a)
{
    if (a.size() != 1)
        Fail("samples FILE");
    std::istringstream in(ReadFile(a[0]));
    std::vector<Micros> values;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            values.push_back(Number(line, "sample"));
    if (values.empty())
        Fail("no samples in " + a[0]);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::cout << FormatMs(Median(values), 1) << " " << FormatMs(static_cast<double>(*low), 1) << " "
              << FormatMs(static_cast<double>(*high), 1) << " " << values.size() << "\n";
    return 0;
}

// Takes the two stat texts themselves, not paths. The tick difference becomes milliseconds through
// the system's clock-tick rate with integer division, so at 100 ticks per second, 31 ticks give
// 310 ms.
int CpuMs(const std::vector<std::string>& a)
{
    if (a.size() != 2)
        Fail("cpu-ms STAT_BEFORE STAT_AFTER");
    const auto before = CpuTicks(a[0]);
    const auto after = CpuTicks(a[1]);
    if (!before || !after)
        Fail("not a /proc/PID/stat line");
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::cout << (*after - *before) * 1000 / ticksPerSecond << "\n";
    return 0;
}

// The first argument names the field and the second is the status text itself. The value is
// printed in kB as found.
int StatusField(const std::vector<std::string>& a)
{
    if (a.size() != 2)
        Fail("status-kb NAME STATUS_TEXT");
    const auto kb = StatusKb(a[1], a[0]);
    if (!kb)
        Fail("no " + a[0] + " in the status text");
    std::cout << *kb << "\n";
    return 0;
}

// "median (min–max)" of what the rounds gave.
std::string Spread(const std::vector<double>& values, int decimals)
{
    // Rounds that gave no value were never added, so a list can be shorter than the round count,
    // and a list with nothing in it prints a dash.
    if (values.empty())
        return "–";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return Plain(Median(values), decimals) + " (" + Plain(*low, decimals) + "–" + Plain(*high, decimals) + ")";
}

// The arguments are MINE, THEIRS, any number of OTHER names, and the file last. So each round line
// must hold 4 numbers plus 2 per other, e.g. 8 with two others. Blank lines are skipped, and a
// line of any other length fails.
int Cost(const std::vector<std::string>& a)
{
    if (a.size() < 3)
        Fail("cost MINE THEIRS [OTHER...] FILE");
    const std::string& mine = a[0];
    const std::string& theirs = a[1];
    const std::vector<std::string> others(a.begin() + 2, a.end() - 1);
    const std::size_t want = 4 + 2 * others.size();
    std::istringstream in(ReadFile(a.back()));
    std::cout << "| round | " << mine << " CPU ms | clicks | " << mine << " per 1000 clicks | " << theirs
              << " CPU ms | clicks | " << theirs << " per 1000 clicks | ratio |";
    for (const auto& other : others)
        std::cout << " " << other << " per 1000 clicks of " << mine << " | of " << theirs << " |";
    // The alignment row has the eight fixed columns, then two per other, matching the header just
    // written.
    std::cout << "\n|---:|---:|---:|---:|---:|---:|---:|---:|";
    for (std::size_t i = 0; i < others.size(); ++i)
        std::cout << "---:|---:|";
    std::cout << "\n";
    std::vector<double> minePer, theirPer, ratios;
    // Keeps two lists per other. Index 2k holds OTHER k's cost per 1000 of MINE's clicks, and 2k+1
    // its cost per 1000 of THEIRS'.
    std::vector<std::vector<double>> otherPer(2 * others.size());
    int round = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::int64_t> n;
        for (std::string word; words >> word;)
            n.push_back(Number(word, "a round's figure"));
        if (n.empty())
            continue;
        if (n.size() != want)
            Fail("a round wants " + std::to_string(want) + " numbers: '" + line + "'");
        // Worked example with one other, line "340 2000 500 1900 20 25": mine gives 170.0, theirs
        // 263.2 and the ratio 0.646. The other's 20 ms over 2000 clicks gives 10.0, and 25 ms over
        // 1900 gives 13.2.
        const auto m = CpuPerThousandClicks(n[0], n[1]);
        const auto t = CpuPerThousandClicks(n[2], n[3]);
        const auto r = Ratio(m, t);
        std::cout << "| " << ++round << " | " << n[0] << " | " << n[1] << " | " << Plain(m, 1) << " | " << n[2]
                  << " | " << n[3] << " | " << Plain(t, 1) << " | " << Plain(r, 3) << " |";
        // A round whose cost or ratio has no value (no clicks) prints a dash above and stays out
        // of the summary lists.
        for (const auto& [value, list] : {std::pair{m, &minePer}, std::pair{t, &theirPer}, std::pair{r, &ratios}})
            if (value)
                list->push_back(*value);
        for (std::size_t i = 0; i < otherPer.size(); ++i) {
            // The other's CPU in the span of MINE (even columns) or THEIRS (odd).
            const auto per = CpuPerThousandClicks(n[4 + i], n[i % 2 ? 3 : 1]);
            std::cout << " " << Plain(per, 1) << " |";
            if (per)
                otherPer[i].push_back(*per);
        }
        std::cout << "\n";
    }
    // Only lines holding numbers count as rounds, so a file of blank lines fails here.
    if (round == 0)
        Fail("no rounds in " + a.back());
    // The summary row puts each spread under the per-1000 column it summarises, leaving the raw
    // CPU and click columns empty.
    std::cout << "| median (min–max) of " << round << " | | | " << Spread(minePer, 1) << " | | | " << Spread(theirPer, 1)
              << " | " << Spread(ratios, 3) << " |";
    for (const auto& values : otherPer)
        std::cout << " " << Spread(values, 1) << " |";
    std::cout << "\n";
    return 0;
}

} // namespace

// Dispatches on the first argument and passes the rest on. A missing or unknown command goes
// through Fail, so exit status 2 marks a usage error. per-1000 is handled inline since it only
// formats one figure.
int main(int argc, char** argv)
{
    if (argc < 2)
        Fail("usage: bench_report header|clicks|single|samples|cpu-ms|cost|per-1000|status-kb ...");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "header")
        return Header();
    if (command == "clicks")
        return Clicks(args);
    if (command == "single")
        return Single(args);
    if (command == "samples")
        return Samples(args);
    if (command == "cpu-ms")
        return CpuMs(args);
    if (command == "cost")
        return Cost(args);
    if (command == "per-1000") {
        if (args.size() != 2)
            Fail("per-1000 CPU_MS CLICKS");
        std::cout << Plain(CpuPerThousandClicks(Number(args[0], "CPU ms"), Number(args[1], "clicks")), 1) << "\n";
        return 0;
    }
    if (command == "status-kb")
        return StatusField(args);
    Fail("unknown command " + command);
}
