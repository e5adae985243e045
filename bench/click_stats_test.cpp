// The benchmark's arithmetic on inputs whose answers are known by hand.

#include "bench/click_stats.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <vector>

namespace bench {
namespace {

// Gives the values 1 to n in order, so the nearest-rank percentile of OneTo(n) equals its rank and
// expected values can be worked by hand.
std::vector<Micros> OneTo(int n)
{
    std::vector<Micros> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 1);
    return values;
}

// Covers both sizes that have no interval and a zero difference from a repeated time, which must
// be kept, not dropped.
TEST(Intervals, AreDifferencesOfNeighboursInTheOrderGiven)
{
    EXPECT_TRUE(Intervals(std::vector<Micros>{}).empty());
    EXPECT_TRUE(Intervals(std::vector<Micros>{42}).empty());
    EXPECT_EQ(Intervals(std::vector<Micros>{100, 105, 111, 111}), (std::vector<Micros>{5, 6, 0}));
    // Out-of-order times are not hidden by sorting.
    EXPECT_EQ(Intervals(std::vector<Micros>{10, 7}), (std::vector<Micros>{-3}));
}

// Holds one median case: the input values, in any order, and the expected middle.
struct MedianCase {
    std::vector<Micros> values;
    double median;
};

// Names a parameter case in gtest output by its values, so a failing case can be told apart from
// the others.
void PrintTo(const MedianCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.values);
}

class MedianTest : public ::testing::TestWithParam<MedianCase> {};

TEST_P(MedianTest, IsTheMiddleOfTheSortedValues)
{
    // has_value is asserted first so the dereference never runs on an empty result.
    const auto result = Median(GetParam().values);
    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(*result, GetParam().median);
}

// In the outlier case the median of {5000, 5000, 9000} stays at 5000, where a mean would be about
// 6333.
INSTANTIATE_TEST_SUITE_P(Cases, MedianTest,
                         ::testing::Values(MedianCase{{7}, 7.0},                 //
                                           MedianCase{{9, 1, 5}, 5.0},           // unsorted, odd
                                           MedianCase{{4, 1, 3, 2}, 2.5},        // even: mean of 2 and 3
                                           MedianCase{{5000, 5000, 9000}, 5000}, // an outlier does not pull it
                                           MedianCase{{-2, -4}, -3.0}));

// Both overloads share one helper, so both must return nothing for empty input.
TEST(Median, OfNothingIsNone)
{
    EXPECT_FALSE(Median(std::vector<Micros>{}).has_value());
    EXPECT_FALSE(Median(std::vector<double>{}).has_value());
}

// Ratios of rounds are fractions: they keep them.
TEST(Median, OfFractionsIsTheMiddleFraction)
{
    // Sorted, {0.9, 1.1, 1.4} has 1.1 in the middle, and {0.5, 1.25} averages to 0.875.
    EXPECT_DOUBLE_EQ(*Median(std::vector<double>{1.4, 0.9, 1.1}), 1.1);
    EXPECT_DOUBLE_EQ(*Median(std::vector<double>{0.5, 1.25}), 0.875);
}

TEST(CpuPerThousandClicks, ScalesToAThousandAndNeedsClicks)
{
    // 340 ms per 2000 clicks scales to 170. 10 per 3 shows the result is not rounded to a whole
    // number.
    EXPECT_DOUBLE_EQ(*CpuPerThousandClicks(340, 2000), 170.0);
    EXPECT_DOUBLE_EQ(*CpuPerThousandClicks(10, 3), 10000.0 / 3.0);
    EXPECT_DOUBLE_EQ(*CpuPerThousandClicks(0, 1998), 0.0);
    EXPECT_FALSE(CpuPerThousandClicks(120, 0).has_value());
}

// The percent is a double so that fractional percents such as 2.2 can be tested.
struct PercentileCase {
    std::vector<Micros> values;
    double percent;
    Micros expected;
};

// Printing only the percent and the count keeps the output short for the long generated inputs.
void PrintTo(const PercentileCase& c, std::ostream* out)
{
    *out << "p" << c.percent << " of " << c.values.size() << " values";
}

class PercentileTest : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(PercentileTest, IsTheNearestRank)
{
    const auto result = Percentile(GetParam().values, GetParam().percent);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, GetParam().expected);
}

// Traced: 99 % of 200 is rank 198, and of 1000 rank 990. For {5, 5, 5, 30} the rank 3.96 rounds up
// to 4, the 30. With a hundred values, rank 99 is still a 5, since the 30 sits at rank 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentileTest,
    ::testing::Values(PercentileCase{OneTo(100), 99, 99},  // rank exactly 99, not rounded up to 100
                      PercentileCase{OneTo(200), 99, 198}, //
                      PercentileCase{OneTo(10), 99, 10},   // rank 9.9 rounds up
                      PercentileCase{OneTo(1000), 99, 990},
                      PercentileCase{OneTo(1500), 2.2, 33}, // 2.2 * 1500 / 100 is a hair above 33 in binary
                      PercentileCase{{8}, 99, 8},
                      PercentileCase{{4, 3, 2, 1}, 50, 2},   // unsorted input
                      PercentileCase{{4, 3, 2, 1}, 100, 4},  //
                      PercentileCase{{4, 3, 2, 1}, 0.1, 1},  // the smallest rank is 1
                      PercentileCase{{5, 5, 5, 30}, 99, 30}, // one late click in four is the p99
                      PercentileCase{{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                      5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                      5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                      5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 30},
                                     99, 5})); // one late click in a hundred is not

// Zero and negative percents fail the greater-than-zero test and 100.5 fails the upper bound. Each
// gives nothing instead of a clamped rank.
TEST(Percentile, HasNoValueForNothingOrAPercentOutsideTheRange)
{
    EXPECT_FALSE(Percentile(std::vector<Micros>{}, 99).has_value());
    EXPECT_FALSE(Percentile(std::vector<Micros>{1, 2}, 0).has_value());
    EXPECT_FALSE(Percentile(std::vector<Micros>{1, 2}, -5).has_value());
    EXPECT_FALSE(Percentile(std::vector<Micros>{1, 2}, 100.5).has_value());
}

// The cases include a run shorter than one period (4 ms at 5 gives 0), a run of 0, and periods of
// 0 or less, all of which leave no clicks due.
TEST(IdealClicks, AreTheWholePeriodsInTheRun)
{
    struct Case {
        std::int64_t run, period, ideal;
    };
    const Case cases[] = {
        {3000, 5, 600}, {9000, 5, 1800}, {3000, 1, 3000}, {3000, 7, 428}, // 428.57: the part click is not due
        {3000, 50, 60}, {4, 5, 0},       {3000, 0, 0},    {3000, -5, 0},  {0, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdealClicks(c.run, c.period), c.ideal) << c.run << " / " << c.period;
}

TEST(Summarize, GivesCountIntervalsAndTimesFromTheStart)
{
    // Started at 1000 us; clicks every 5 ms with one late by 3 ms.
    const std::vector<Micros> presses{6000, 11000, 16000, 24000, 26000};
    // The period is 5 ms over a 25 ms run, so ideal is 25 / 5 = 5. The p99 of the sorted intervals
    // 2000, 5000, 5000, 8000 is rank ceil(3.96) = 4, the 8000. First is 6000 − 1000.
    const ClickFigures figures = Summarize(presses, 1000, 5, 25);
    EXPECT_EQ(figures.received, 5);
    EXPECT_EQ(figures.ideal, 5);
    ASSERT_TRUE(figures.medianUs && figures.p99Us && figures.firstUs && figures.lastUs);
    EXPECT_DOUBLE_EQ(*figures.medianUs, 5000.0); // intervals 5000 5000 8000 2000
    EXPECT_EQ(*figures.p99Us, 8000);
    EXPECT_EQ(*figures.firstUs, 5000);
    EXPECT_EQ(*figures.lastUs, 25000);
}

TEST(Summarize, OfOneOrNoClickHasNoIntervals)
{
    // One press gives a count and times from the start (7000 − 2000 = 5000) but no interval. No
    // press still has the ideal of 3000 / 5 = 600.
    const ClickFigures one = Summarize(std::vector<Micros>{7000}, 2000, 5, 3000);
    EXPECT_EQ(one.received, 1);
    EXPECT_FALSE(one.medianUs.has_value());
    EXPECT_FALSE(one.p99Us.has_value());
    EXPECT_EQ(one.lastUs, 5000);

    const ClickFigures none = Summarize(std::vector<Micros>{}, 2000, 5, 3000);
    EXPECT_EQ(none.received, 0);
    EXPECT_EQ(none.ideal, 600);
    EXPECT_FALSE(none.firstUs.has_value());
    EXPECT_FALSE(none.lastUs.has_value());
}

// 597 / 600 is 99.5 % and 603 / 600 is 100.5 %. An ideal of 0 gives nothing instead of dividing by
// zero.
TEST(PercentOfIdeal, IsReceivedOverIdeal)
{
    ClickFigures figures;
    figures.received = 597;
    figures.ideal = 600;
    EXPECT_DOUBLE_EQ(*PercentOfIdeal(figures), 99.5);
    figures.received = 603; // more than due is shown as such
    EXPECT_DOUBLE_EQ(*PercentOfIdeal(figures), 100.5);
    figures.ideal = 0;
    EXPECT_FALSE(PercentOfIdeal(figures).has_value());
}

// A zero numerator is a value, while a zero denominator gives none.
TEST(Ratio, DividesOnlyWhatIsThere)
{
    EXPECT_DOUBLE_EQ(*Ratio(5.0, 4.0), 1.25);
    EXPECT_DOUBLE_EQ(*Ratio(0.0, 4.0), 0.0);
    EXPECT_FALSE(Ratio(5.0, 0.0).has_value());
    EXPECT_FALSE(Ratio(std::nullopt, 4.0).has_value());
    EXPECT_FALSE(Ratio(5.0, std::nullopt).has_value());
}

// Builds figures for the comparison cases. firstUs stays empty because CompareToGoals does not
// read it.
ClickFigures Figures(std::int64_t received, std::int64_t ideal, std::optional<double> median,
                     std::optional<Micros> p99, std::optional<Micros> last)
{
    ClickFigures figures;
    figures.received = received;
    figures.ideal = ideal;
    figures.medianUs = median;
    figures.p99Us = p99;
    figures.lastUs = last;
    return figures;
}

// Holds one comparison case with the expected verdict for each of the four figures.
struct CloseCase {
    const char* what;
    ClickFigures mine, theirs;
    bool clicks, median, p99, last;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.what;
}

class CompareToGoalsTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CompareToGoalsTest, JudgesEachFigureByItsDistanceToTheGoal)
{
    const CloseCase& c = GetParam();
    // Goals: 600 clicks, 5 ms intervals, the last click at 3000 ms.
    const Closeness result = CompareToGoals(c.mine, c.theirs, 5, 3000);
    EXPECT_EQ(result.clicks, c.clicks) << c.what;
    EXPECT_EQ(result.median, c.median) << c.what;
    EXPECT_EQ(result.p99, c.p99) << c.what;
    EXPECT_EQ(result.last, c.last) << c.what;
    EXPECT_EQ(result.All(), c.clicks && c.median && c.p99 && c.last) << c.what;
}

// Traced second case: mine is 10 clicks off against 2, 200 us against 100 on the median, 1000
// against 500 on p99, and 100 ms against 50 ms on the last click. So each figure loses, although
// every one of mine is smaller. In "nothing received", 600 off loses to 599, and every figure mine
// lacks loses.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareToGoalsTest,
    ::testing::Values(
        CloseCase{"closer on all", Figures(600, 600, 5000, 5400, 3000500), Figures(566, 600, 5300, 6100, 3180000),
                  true, true, true, true},
        CloseCase{"a smaller value is not closer when below the goal", Figures(590, 600, 4800, 4000, 2900000),
                  Figures(598, 600, 5100, 5500, 3050000), false, false, false, false},
        CloseCase{"too many clicks is as far off as too few", Figures(602, 600, 5000, 5000, 3000000),
                  Figures(598, 600, 5000, 5000, 3000000), true, true, true, true},
        CloseCase{"nothing received is never closer", Figures(0, 600, {}, {}, {}),
                  Figures(1, 600, {}, {}, 5000), false, false, false, false},
        CloseCase{"their missing figures lose", Figures(2, 600, 5000, 5000, 5000), Figures(0, 600, {}, {}, {}),
                  true, true, true, true},
        CloseCase{"worse p99 only", Figures(600, 600, 5000, 9000, 3000000), Figures(600, 600, 5000, 6000, 3000000),
                  true, true, false, true}));

TEST(PressTimes, TakesTheTimeColumnOfPressLinesOnly)
{
    // The two skipped lines are the non-number "12x" and the short "press 1". The "pressed" line
    // is passed over without counting, since its first word differs.
    const char* log = "press 1 500 550 1000\n"
                      "release 1 500 550 1100\n"
                      "\n"
                      "press 1 500 550 2000\r\n" // CRLF endings
                      "  press   1 500 550   3000\n"
                      "pressed 1 500 550 3500\n" // another word
                      "press 1 500 550 12x\n"    // not a number
                      "press 1\n"                // no time column
                      "press 1 500 550 4000";    // no final newline
    int skipped = -1;
    EXPECT_EQ(PressTimes(log, "press", 4, &skipped), (std::vector<Micros>{1000, 2000, 3000, 4000}));
    EXPECT_EQ(skipped, 2);
    // With the release word, the same column yields the one release time, and the skipped count
    // may be left out.
    EXPECT_EQ(PressTimes(log, "release", 4), (std::vector<Micros>{1100}));
    // An empty log has no lines at all, so nothing is found.
    EXPECT_TRUE(PressTimes("", "press", 0).empty());
}

TEST(CpuTicks, AddsUserAndSystemTimeAfterTheName)
{
    // Fields 14 and 15 (utime 250, stime 31) of a real-looking line.
    const char* plain = "4242 (Project1) S 1 4242 4242 0 -1 4194560 1500 0 0 0 250 31 0 0 20 0 3 0 9000 "
                        "400000000 9000 18446744073709551615";
    // After the last ')', positions 11 and 12 hold the two times, whose sum is 281.
    EXPECT_EQ(CpuTicks(plain), 281);
    // A name with spaces and a ')' of its own must not shift the fields.
    const char* odd = "7 (a) b (c)) R 1 7 7 0 -1 0 0 0 0 0 12 3 0 0 20 0 1 0 5";
    // rfind takes the ')' that closes "(c))", after which 12 and 3 sit at positions 11 and 12,
    // giving 15.
    EXPECT_EQ(CpuTicks(odd), 15);
    // Only four fields follow the name, fewer than the 13 needed.
    EXPECT_FALSE(CpuTicks("4242 (Project1) S 1 2 3").has_value());
    EXPECT_FALSE(CpuTicks("no name here").has_value());
}

TEST(StatusKb, ReadsTheNamedFieldOnly)
{
    const char* status = "Name:\tProject1\n"
                         "VmPeak:\t  412000 kB\n"
                         "VmHWM:\t   51234 kB\n"
                         "VmRSS:\t   50000 kB\n";
    EXPECT_EQ(StatusKb(status, "VmHWM"), 51234);
    EXPECT_EQ(StatusKb(status, "VmRSS"), 50000);
    // In "VmPeak" the character after "Vm" is 'P', not ':', so no line matches.
    EXPECT_FALSE(StatusKb(status, "Vm").has_value()); // a prefix of a name is not that name
    // The first line starts with the name but continues with 'x', so the second line gives the
    // value.
    EXPECT_EQ(StatusKb("VmHWMx:\t 5 kB\nVmHWM:\t 7 kB\n", "VmHWM"), 7);
    EXPECT_FALSE(StatusKb(status, "VmSwap").has_value());
    // A value that is not a whole number gives nothing.
    EXPECT_FALSE(StatusKb("VmHWM:\tlots kB\n", "VmHWM").has_value());
}

TEST(FormatMs, PrintsMillisecondsOrADash)
{
    // 5123 us is 5.123 ms, printed as 5.12 at two places. Negative values keep their sign.
    EXPECT_EQ(FormatMs(5123.0, 2), "5.12");
    EXPECT_EQ(FormatMs(3000456.0, 1), "3000.5");
    EXPECT_EQ(FormatMs(-1500.0, 1), "-1.5");
    EXPECT_EQ(FormatMs(std::nullopt, 2), "–");
}

} // namespace
} // namespace bench
