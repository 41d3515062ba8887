#pragma once
// What the logger chart draws, as plain values: logged rows turned into samples, and the samples
// of a time window reduced to a few points per pixel column. No widgets here, so the reduction is
// tested on its own.

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace solvanti::panel {

// A point to draw; a NaN value ends the line there (the next point starts a new one).
struct ChartPoint {
    double t_s;
    double value;
    // Two gaps at the same time are the same point.
    bool operator==(const ChartPoint& o) const {
        return t_s == o.t_s && (value == o.value || (value != value && o.value != o.value));
    }
};

constexpr double kChartGap = std::numeric_limits<double>::quiet_NaN();

// The time of a logged row from its date ("dd.mm.yyyy") and time ("hh:mm:ss") texts, or nothing
// when either text is not of that form.
std::optional<double> chart_row_time(std::string_view date, std::string_view time);

// A logged value text as a number: the whole text must be a decimal number ("812", "23.45",
// "-3.5"); anything else, "Error" above all, is NaN, a gap. A reply is shown as received in the
// table, so a text with a unit or a blank is not guessed at here either.
double chart_value(std::string_view text);

// Times are seconds on the PC's local clock, counted from 1970-01-01 00:00:00 as if that clock
// had no time zone; a series is its times and, index for index, its values (NaN for a failed
// reading).
//
// The samples with t0_s <= t < t1_s, drawn across `columns` pixel columns: each column's time
// span keeps the minimum and the maximum of its values, in the order they came, so a spike of a
// single row survives however many rows share its column. A failed reading in a column splits
// it: the values before the first failure, a gap, then those after it; so a column yields at most
// four points and two gaps (the second when it ends on a failure). A column without samples yields
// nothing (the line runs on across it). Times must come in non-decreasing time; those outside the
// window are skipped by a binary search, so the cost is that of the samples inside it.
std::vector<ChartPoint> bucket_min_max(std::span<const double> times_s,
                                       std::span<const float> values, double t0_s, double t1_s,
                                       int columns);

// The same result in a fraction of the time for a long series: what each full block of
// kChartBlockRows values holds (its extremes before and after its first failure) is kept, so a
// column that spans whole blocks takes them from here instead of reading every row. The
// chart keeps these up to date as rows arrive (extend_chart_blocks).
constexpr std::size_t kChartBlockRows = 256;
struct ChartStretch {
    std::size_t min_at = 0, max_at = 0;
    bool any = false;
};
struct ChartBlock {
    ChartStretch before, after;  // values before the block's first failure, and after it
    bool failed = false;
};
// Adds the summaries of the blocks of `values` that are full and not yet summarised.
void extend_chart_blocks(std::span<const float> values, std::vector<ChartBlock>& blocks);
std::vector<ChartPoint> bucket_min_max(std::span<const double> times_s,
                                       std::span<const float> values,
                                       std::span<const ChartBlock> blocks, double t0_s, double t1_s,
                                       int columns);

}  // namespace solvanti::panel
