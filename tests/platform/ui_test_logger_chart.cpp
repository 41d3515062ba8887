// The logger chart as the technician reads it: the time span it shows, gaps where rows are
// missing, titles with units, and series colours that read on light and dark themes.
#include <QApplication>
#include <QCheckBox>
#include <QPalette>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "panel/logger_chart.h"
#include "ui_fixture.h"

namespace {

using solvanti::panel::LoggerChart;

// The row texts of second `s` of 5 March 2017 from 14:00:00 on.
std::array<std::string, 5> row_at(int s, const std::string& counts = "812") {
    // Second 900 gives 900 / 60 % 60 = 15 minutes and no seconds, so "14:15:00". The date is
    // fixed, so s has to stay below ten hours.
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", 14 + s / 3600, s / 60 % 60, s % 60);
    return {"05.03.2017", time, counts, "23.45", "21.5"};
}

// Each test gets a chart of its own, feeds it rows through add() and judges what the chart reports
// of itself.
class LoggerChartView : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::InitUi();
        chart_ = std::make_unique<LoggerChart>();
        chart_->resize(800, 400);
    }
    void add(int s, double interval_s, const std::string& counts = "812") {
        const auto texts = row_at(s, counts);
        chart_->addRow(texts, interval_s);
    }
    // Where the water content's line breaks: the times of the points just before each gap.
    std::vector<double> gap_times() {
        // A gap is a point whose value is not a number. Just the first such point after a number
        // counts, so a run of them is one gap, and one at the very start is none.
        std::vector<double> at;
        const auto drawn = chart_->drawn();
        const auto& points = drawn[1].points;
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (std::isnan(points[i].value) && !std::isnan(points[i - 1].value)) {
                at.push_back(points[i - 1].t_s);
            }
        }
        return at;
    }
    std::unique_ptr<LoggerChart> chart_;  // made once the application is there
};

TEST_F(LoggerChartView, ALogShorterThanTheWindowFillsTheChartFromItsFirstRow) {
    for (int s = 0; s <= 60; ++s) add(s, 1.0);
    double t0 = 0, t1 = 0;
    ASSERT_TRUE(chart_->timeSpan(t0, t1));
    // Rows 0 to 60 lie 60 s apart from first to last; the expected 61 adds the one-second interval
    // of the last row. Likewise rows 0 to 900 give 901 once all are shown.
    EXPECT_EQ(t1 - t0, 61) << "one minute of rows in 'Last 10 min' spans that minute";
    // Once the log is longer than the window, the window slides.
    for (int s = 61; s <= 900; ++s) add(s, 1.0);
    ASSERT_TRUE(chart_->timeSpan(t0, t1));
    EXPECT_EQ(t1 - t0, 600);
    chart_->setWindowChoice(3);  // all
    ASSERT_TRUE(chart_->timeSpan(t0, t1));
    EXPECT_EQ(t1 - t0, 901);
}

TEST_F(LoggerChartView, AStretchWithoutRowsLongerThanTwoIntervalsIsAGap) {
    struct Case {
        const char* name;
        double interval_s;
        std::vector<int> seconds;
        std::size_t gaps;
    };
    // Twice the interval must be passed, not just met: at 1 s, rows 1 and 3 lie exactly 2 s apart
    // and stay joined, while 2 and 12 do not. At 5 s, the steps from 10 to 40 and from 45 to 90
    // both pass 10 s. With interval 0 there is nothing to judge by, so the line stays whole.
    const Case cases[] = {
        {"on time", 1.0, {0, 1, 2, 3, 4, 5}, 0},
        {"one late tick (2 s)", 1.0, {0, 1, 3, 4}, 0},
        {"10 s silent", 1.0, {0, 1, 2, 12, 13, 14}, 1},
        {"two stretches", 5.0, {0, 5, 10, 40, 45, 90}, 2},
        {"interval not known", 0.0, {0, 1, 2, 12, 13}, 0},
    };
    for (const Case& c : cases) {
        chart_->clear();
        chart_->setWindowChoice(3);
        for (int s : c.seconds) add(s, c.interval_s);
        EXPECT_EQ(gap_times().size(), c.gaps) << c.name;
        EXPECT_EQ(chart_->rowCount(), c.seconds.size()) << c.name << ": gaps are not rows";
    }
    // The line breaks after the last row before the silence, not earlier.
    chart_->clear();
    for (int s : {0, 1, 2, 12, 13}) add(s, 1.0);
    const std::vector<double> at = gap_times();
    ASSERT_EQ(at.size(), 1u);
    // Point times count seconds with whole days as multiples of 86400, so the remainder is the
    // time of day: 14:00:02 is 50402.
    const double row2 = 14 * 3600 + 2;
    EXPECT_DOUBLE_EQ(std::fmod(at[0], 86400.0), row2);
}

TEST_F(LoggerChartView, EachSeriesIsTitledWithItsUnit) {
    add(0, 1.0);
    // A second count makes the summary give a range for the counts, while water content and
    // temperature, the same in both rows, are given as one value.
    add(1, 1.0, "815");
    const auto drawn = chart_->drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].title, "Counts");
    EXPECT_EQ(drawn[1].title, "Water content (%)");
    EXPECT_EQ(drawn[2].title, "Temperature (\u00B0C)");
    EXPECT_EQ(chart_->spokenSummary().toStdString(),
              "2 rows; Counts 812 to 815; Water content 23.45 %; Temperature 21.5 \u00B0C");
}

// WCAG's contrast ratio, written out here from its definition rather than taken from the chart.
double contrast(QRgb a, QRgb b) {
    // Relative luminance runs from 0 for black to 1 for white, so contrast() runs from 1 for equal
    // colours to 1.05 / 0.05 = 21. Larger over smaller makes the order of the two colours
    // irrelevant.
    auto lum = [](QRgb c) {
        auto ch = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(qRed(c)) + 0.7152 * ch(qGreen(c)) + 0.0722 * ch(qBlue(c));
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(LoggerChartView, SeriesColoursReadOnLightAndDarkThemes) {
    struct Theme {
        const char* name;
        QColor window, base, text;
    };
    // QColor ignores the alpha byte of a QRgb, so these colours are opaque although that byte is
    // zero.
    const Theme themes[] = {
        {"light (Fusion)", QColor(QRgb{0xEFEFEF}), QColor(QRgb{0xFFFFFF}), QColor(QRgb{0x000000})},
        {"dark (Adwaita-dark)", QColor(QRgb{0x353535}), QColor(QRgb{0x2D2D2D}),
         QColor(QRgb{0xFFFFFF})},
        {"dark grey", QColor(QRgb{0x202020}), QColor(QRgb{0x121212}), QColor(QRgb{0xE0E0E0})},
    };
    add(0, 1.0);
    for (const Theme& theme : themes) {
        QPalette palette;
        palette.setColor(QPalette::Window, theme.window);
        palette.setColor(QPalette::Base, theme.base);
        palette.setColor(QPalette::Text, theme.text);
        palette.setColor(QPalette::WindowText, theme.text);
        chart_->setPalette(palette);
        // The series are asked for again under each palette, because their colours have to suit
        // the background now set. 4.5 is the WCAG level AA minimum for normal text.
        for (const auto& series : chart_->drawn()) {
            EXPECT_GE(contrast(series.colour, theme.base.rgb()), 4.5)
                << theme.name << ": " << series.name;
        }
        for (QCheckBox* box : chart_->findChildren<QCheckBox*>()) {
            const QPalette& own = box->palette();
            EXPECT_GE(
                contrast(own.color(QPalette::WindowText).rgb(), own.color(QPalette::Window).rgb()),
                4.5)
                << theme.name << ": " << box->text().toStdString();
        }
    }
}

}  // namespace
