// The logger chart's reduction of rows to points: how many points a large log gives, that the
// extremes of every column survive, and that failed readings break the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "panel/chart_buckets.h"

namespace solvanti::panel {
void PrintTo(const ChartPoint& p, std::ostream* os) {
    *os << "(" << p.t_s << ", " << p.value << ")";
}
}  // namespace solvanti::panel

namespace {

using solvanti::panel::bucket_min_max;
using solvanti::panel::chart_row_time;
using solvanti::panel::chart_value;
using solvanti::panel::ChartPoint;

constexpr float kError = std::numeric_limits<float>::quiet_NaN();

struct Series {
    std::vector<double> t;
    std::vector<float> v;
    void add(double time, float value) {
        t.push_back(time);
        v.push_back(value);
    }
};

std::size_t gaps(const std::vector<ChartPoint>& points) {
    std::size_t n = 0;
    for (const ChartPoint& p : points) n += std::isnan(p.value) ? 1 : 0;
    return n;
}

TEST(ChartBuckets, AMillionRowsGiveAFewPointsPerPixelAndKeepEveryColumnsExtremes) {
    Series s;
    constexpr int kRows = 1'000'000;
    constexpr int kColumns = 800;
    for (int i = 0; i < kRows; ++i) s.add(i, static_cast<float>(1000 + i % 97));
    // One spike up and one down, each a single row, deep inside a column.
    s.v[123'457] = 50000;
    s.v[876'543] = 3;
    const auto points = bucket_min_max(s.t, s.v, 0, kRows, kColumns);
    EXPECT_LE(points.size(), 2u * kColumns);
    EXPECT_GE(points.size(), static_cast<std::size_t>(kColumns));
    EXPECT_EQ(gaps(points), 0u);

    const double per_column = static_cast<double>(kRows) / kColumns;
    std::vector<float> lo(kColumns, 1e9f), hi(kColumns, -1e9f);
    for (int i = 0; i < kRows; ++i) {
        const int c = static_cast<int>(i / per_column);
        lo[c] = std::min(lo[c], s.v[i]);
        hi[c] = std::max(hi[c], s.v[i]);
    }
    std::vector<float> got_lo(kColumns, 1e9f), got_hi(kColumns, -1e9f);
    for (const ChartPoint& p : points) {
        const int c = static_cast<int>(p.t_s / per_column);
        got_lo[c] = std::min(got_lo[c], static_cast<float>(p.value));
        got_hi[c] = std::max(got_hi[c], static_cast<float>(p.value));
    }
    EXPECT_EQ(got_lo, lo);
    EXPECT_EQ(got_hi, hi);
    // The spikes are drawn at the rows they came from.
    EXPECT_NE(std::find(points.begin(), points.end(), ChartPoint{123'457, 50000}), points.end());
    EXPECT_NE(std::find(points.begin(), points.end(), ChartPoint{876'543, 3}), points.end());
}

TEST(ChartBuckets, MinAndMaxOfAColumnComeInTheOrderTheyWereLogged) {
    Series s;
    for (float v : {5.f, 9.f, 1.f, 4.f}) s.add(static_cast<double>(s.t.size()), v);
    EXPECT_EQ(bucket_min_max(s.t, s.v, 0, 4, 1), (std::vector<ChartPoint>{{1, 9}, {2, 1}}));
    // Fewer rows than columns: every row is a point of its own.
    EXPECT_EQ(bucket_min_max(s.t, s.v, 0, 4, 100),
              (std::vector<ChartPoint>{{0, 5}, {1, 9}, {2, 1}, {3, 4}}));
}

TEST(ChartBuckets, FailedReadingsAreGapsNotZeros) {
    Series s;
    for (float v : {10.f, 11.f, kError, kError, 12.f, kError, 13.f}) {
        s.add(static_cast<double>(s.t.size()), v);
    }
    const auto points = bucket_min_max(s.t, s.v, 0, 7, 100);
    std::vector<ChartPoint> finite;
    for (const ChartPoint& p : points) {
        if (!std::isnan(p.value)) finite.push_back(p);
    }
    EXPECT_EQ(finite, (std::vector<ChartPoint>{{0, 10}, {1, 11}, {4, 12}, {6, 13}}));
    // 11 and 12 are not joined, nor 12 and 13; no failure is drawn as a value.
    ASSERT_EQ(points.size(), 6u);
    EXPECT_TRUE(std::isnan(points[2].value));
    EXPECT_TRUE(std::isnan(points[4].value));

    // Squeezed into one column, the failure still splits the line.
    const auto one = bucket_min_max(s.t, s.v, 0, 7, 1);
    EXPECT_EQ(gaps(one), 1u);
    EXPECT_EQ(one.front(), (ChartPoint{0, 10}));
    EXPECT_TRUE(std::isnan(one[2].value));

    // A week of rows with every tenth reading failed stays bounded.
    Series week;
    for (int i = 0; i < 604'800; ++i) week.add(i, i % 10 == 0 ? kError : static_cast<float>(i % 7));
    const auto drawn = bucket_min_max(week.t, week.v, 0, 604'800, 1000);
    EXPECT_LE(drawn.size(), 6u * 1000);
}

TEST(ChartBuckets, OnlyTheWindowIsDrawn) {
    Series s;
    for (int i = 0; i < 100; ++i) s.add(i, static_cast<float>(i));
    const auto points = bucket_min_max(s.t, s.v, 40, 50, 1000);
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points.front(), (ChartPoint{40, 40}));
    EXPECT_EQ(points.back(), (ChartPoint{49, 49}));
    EXPECT_TRUE(bucket_min_max(s.t, s.v, 200, 300, 10).empty());
    EXPECT_TRUE(bucket_min_max(s.t, s.v, 0, 100, 0).empty());
}

TEST(ChartRows, TimeAndValueTextsAsTheLoggerWritesThem) {
    EXPECT_EQ(chart_row_time("01.01.1970", "00:00:00"), 0.0);
    EXPECT_EQ(chart_row_time("05.03.2017", "14:02:07"), 1488722527.0);
    EXPECT_EQ(*chart_row_time("01.03.2016", "00:00:00") - *chart_row_time("29.02.2016", "00:00:00"),
              86400.0);
    EXPECT_FALSE(chart_row_time("5.3.2017", "14:02:07"));
    EXPECT_FALSE(chart_row_time("05.03.2017", "25:00:00"));

    EXPECT_EQ(chart_value("812"), 812.0);
    EXPECT_EQ(chart_value("23.45"), 23.45);
    EXPECT_EQ(chart_value("-3.25"), -3.25);
    for (const char* not_a_number : {"Error", "", "12a", " 5", "1.234.5", "8;12", "nan", "inf"}) {
        EXPECT_TRUE(std::isnan(chart_value(not_a_number))) << not_a_number;
    }
}

}  // namespace

namespace {

// The block summaries are only a shortcut: on rows with failures, ties and runs of every
// length, in windows that cut blocks anywhere, they must give exactly the row-by-row result.
TEST(ChartBuckets, BlockSummariesGiveExactlyTheRowByRowPoints) {
    using solvanti::panel::ChartBlock;
    using solvanti::panel::extend_chart_blocks;
    std::vector<double> t;
    std::vector<float> v;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 200'000; ++i) {
        t.push_back(i * 0.5 + (next() % 3 == 0 ? 0.25 : 0.0));
        const unsigned r = next();
        v.push_back(r % 50 == 0 ? kError : static_cast<float>(r % 13));
        if (i > 150'000 && i < 151'000) v.back() = kError;  // a long failure
    }
    std::vector<ChartBlock> blocks;
    extend_chart_blocks(std::span<const float>(v).first(1000), blocks);
    extend_chart_blocks(v, blocks);  // growing as the chart grows it
    ASSERT_EQ(blocks.size(), v.size() / solvanti::panel::kChartBlockRows);
    const struct {
        double t0, t1;
        int columns;
    } windows[] = {{0, 100'000, 800},      {0, 100'000, 3},     {1234.6, 98'765.4, 1000},
                   {70'000, 80'000, 5000}, {74'900, 75'800, 7}, {-10, 1e6, 1}};
    for (const auto& w : windows) {
        EXPECT_EQ(bucket_min_max(t, v, blocks, w.t0, w.t1, w.columns),
                  bucket_min_max(t, v, w.t0, w.t1, w.columns))
            << w.t0 << ".." << w.t1 << " over " << w.columns;
    }
}

}  // namespace

// Samples that fall on a column's edge at times of today's clock (seconds since 1970): the
// division may put such a sample in the column before, whose end rounds to the sample's time.
// Every sample is still drawn once, in time order, and the call returns.
TEST(ChartBuckets, SamplesOnAColumnsEdgeFarFromZeroAreEachTakenOnce) {
    Series s;
    const double t0 = 1798972600.0;
    for (int k = 0; k < 7200; ++k) s.add(t0 + 0.5 * k, static_cast<float>(k % 2));
    const auto points = bucket_min_max(s.t, s.v, t0, t0 + 3600, 700);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().t_s, t0);
    EXPECT_GE(points.back().t_s, t0 + 3600 - 3600.0 / 700);  // the last column drawn too
    EXPECT_TRUE(
        std::is_sorted(points.begin(), points.end(),
                       [](const ChartPoint& a, const ChartPoint& b) { return a.t_s < b.t_s; }));
    EXPECT_LE(points.size(), 700u * 4);
}
