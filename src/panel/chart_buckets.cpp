#include "panel/chart_buckets.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace solvanti::panel {

namespace {

// Exactly `count` digits at text[at...]; -1 when they are not all digits.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
long days_from_civil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The running minimum and maximum of one stretch of a column, with where each came. Ties keep
// the earliest row, whether rows are taken one by one or a block at a time.
struct Extremes {
    ChartStretch s;
    void take(std::size_t i, std::span<const float> v) {
        if (!s.any || v[i] < v[s.min_at]) s.min_at = i;
        if (!s.any || v[i] > v[s.max_at]) s.max_at = i;
        s.any = true;
    }
    void merge(const ChartStretch& other, std::span<const float> v) {
        if (!other.any) return;
        if (!s.any || v[other.min_at] < v[s.min_at]) s.min_at = other.min_at;
        if (!s.any || v[other.max_at] > v[s.max_at]) s.max_at = other.max_at;
        s.any = true;
    }
    void emit(std::span<const double> t, std::span<const float> v,
              std::vector<ChartPoint>& out) const {
        if (!s.any) return;
        const std::size_t first = std::min(s.min_at, s.max_at);
        const std::size_t second = std::max(s.min_at, s.max_at);
        out.push_back({t[first], v[first]});
        if (second != first) out.push_back({t[second], v[second]});
    }
};

// One column's rows as they are taken in: the stretch before its first failure, whether one
// came, and the stretch after it.
struct Column {
    Extremes before, after;
    bool failed = false;
    void take(std::size_t i, std::span<const float> v) {
        if (std::isnan(v[i])) {
            failed = true;
        } else {
            (failed ? after : before).take(i, v);
        }
    }
    void take(const ChartBlock& block, std::span<const float> v) {
        if (!failed) {
            before.merge(block.before, v);
        } else {
            after.merge(block.before, v);
        }
        if (block.failed) failed = true;
        after.merge(block.after, v);
    }
};

void add_gap(double t_s, std::vector<ChartPoint>& out) {
    if (!out.empty() && std::isnan(out.back().value)) return;
    out.push_back({t_s, kChartGap});
}

}  // namespace

std::optional<double> chart_row_time(std::string_view date, std::string_view time) {
    if (date.size() != 10 || date[2] != '.' || date[5] != '.') return std::nullopt;
    if (time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
    const int day = digits(date, 0, 2), month = digits(date, 3, 2), year = digits(date, 6, 4);
    const int hours = digits(time, 0, 2), minutes = digits(time, 3, 2),
              seconds = digits(time, 6, 2);
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return std::nullopt;
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 60)
        return std::nullopt;
    return static_cast<double>(days_from_civil(year, month, day)) * 86400.0 + hours * 3600.0 +
           minutes * 60.0 + seconds;
}

double chart_value(std::string_view text) {
    if (text.empty()) return kChartGap;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return kChartGap;
    return value;
}

void extend_chart_blocks(std::span<const float> values, std::vector<ChartBlock>& blocks) {
    while ((blocks.size() + 1) * kChartBlockRows <= values.size()) {
        Column column;
        const std::size_t first = blocks.size() * kChartBlockRows;
        for (std::size_t i = first; i < first + kChartBlockRows; ++i) column.take(i, values);
        blocks.push_back({column.before.s, column.after.s, column.failed});
    }
}

std::vector<ChartPoint> bucket_min_max(std::span<const double> times_s,
                                       std::span<const float> values, double t0_s, double t1_s,
                                       int columns) {
    return bucket_min_max(times_s, values, {}, t0_s, t1_s, columns);
}

std::vector<ChartPoint> bucket_min_max(std::span<const double> times_s,
                                       std::span<const float> values,
                                       std::span<const ChartBlock> blocks, double t0_s, double t1_s,
                                       int columns) {
    std::vector<ChartPoint> out;
    const std::size_t n = std::min(times_s.size(), values.size());
    if (columns <= 0 || !(t1_s > t0_s) || n == 0) return out;
    const auto times = times_s.first(n);
    const std::size_t begin = static_cast<std::size_t>(
        std::lower_bound(times.begin(), times.end(), t0_s) - times.begin());
    const std::size_t end = static_cast<std::size_t>(
        std::lower_bound(times.begin(), times.end(), t1_s) - times.begin());
    const double per_column = (t1_s - t0_s) / columns;
    out.reserve(std::min<std::size_t>(end - begin, static_cast<std::size_t>(columns) * 6));

    std::size_t i = begin;
    while (i < end) {
        const long column_index =
            std::min<long>(columns - 1, static_cast<long>((times[i] - t0_s) / per_column));
        const bool last = column_index == columns - 1;
        const double column_end = t0_s + static_cast<double>(column_index + 1) * per_column;
        Column column;
        // The column's first sample is its own even where rounding puts it at column_end (a
        // time on a column's edge, far from zero): a column that took nothing would never move
        // on.
        const std::size_t first = i;
        while (i < end && (last || i == first || times[i] < column_end)) {
            const std::size_t block = i / kChartBlockRows;
            const std::size_t block_end = (block + 1) * kChartBlockRows;
            if (i % kChartBlockRows == 0 && block < blocks.size() && block_end <= end &&
                (last || times[block_end - 1] < column_end)) {
                column.take(blocks[block], values);
                i = block_end;
            } else {
                column.take(i, values);
                ++i;
            }
        }
        column.before.emit(times, values, out);
        if (column.failed) {
            // One gap however many failures: the line must not bridge a failed reading.
            add_gap(times[i - 1], out);
            column.after.emit(times, values, out);
            // A column that ends on a failure must not be joined to the next column either.
            if (std::isnan(values[i - 1])) add_gap(times[i - 1], out);
        }
    }
    return out;
}

}  // namespace solvanti::panel
