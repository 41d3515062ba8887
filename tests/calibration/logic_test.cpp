// The curve's points on plain texts: which rows the graph draws in each of its three forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calibration/curve_plot.h"
#include "calibration_row_cases.h"

namespace {

using namespace solvanti::calibration;
using calibtest::row;
using calibtest::rows15;
using Points = std::vector<std::pair<double, double>>;

// Feeds rows of cell texts and colours to plan_curve and checks its plan, without widgets or a
// sensor. The plan holds the points to draw and a flag for setting the x range from them. The
// first test takes one mixed table through the commit form and shows that dropped rows leave the
// others in order. The second runs small tables through the three forms, which differ in the text
// lengths they accept and in how many points set the range.
TEST(CurvePlan, RowsBecomePointsInTableOrder) {
    const auto rows =
        rows15({row("5000", "10"), row("", ""), row("3000", "20"), row("1000", ""),  // incomplete
                row("800", "1.2.3", kValidCell, kInvalidCell),                       // red water
                row("700", "5", 0x00FF00),  // not white: invalid too
                row("100", "30")});
    const CurvePlan plan = plan_curve(rows, PlotForm::kTableCommit);
    EXPECT_EQ(plan.points, (Points{{5000, 10}, {3000, 20}, {100, 30}}));
    EXPECT_TRUE(plan.set_range);
}

TEST(CurvePlan, EachFormHasItsLengthsAndRangeThreshold) {
    struct Case {
        PlotForm form;
        std::vector<CalibrationRow> rows;
        Points points;
        bool set_range;
    };
    const std::string nine = "123456789";
    const std::string ten = "1234567890";
    const std::string nineteen(19, '1');
    // One digit and 98 zeros make 99 characters. The "0" appended below makes 100, which a file
    // load drops, just as a sensor read drops the 20 characters of nineteen + "1".
    const std::string ninety_nine = "2" + std::string(98, '0');
    // A file load also drops texts of one character: 5/10 fails on its counts, 10/2 on its water
    // content, and 20/30 stays. A commit takes 5/1 as it is.
    const std::vector<Case> cases = {
        {PlotForm::kTableCommit, {row("812", "3.5")}, {{812, 3.5}}, false},  // one point: no range
        {PlotForm::kSensorRead, {row("812", "3.5")}, {{812, 3.5}}, true},
        {PlotForm::kFileLoad, {row("812", "3.5")}, {{812, 3.5}}, true},
        {PlotForm::kTableCommit, {row("5", "1"), row("10", "2")}, {{5, 1}, {10, 2}}, true},
        {PlotForm::kFileLoad, {row("5", "10"), row("10", "2"), row("20", "30")}, {{20, 30}}, true},
        {PlotForm::kTableCommit, {row(nine, "1")}, {{123456789, 1}}, false},
        {PlotForm::kTableCommit, {row(ten, "1"), row("7", "2")}, {{7, 2}}, false},
        {PlotForm::kSensorRead, {row(ten, "1")}, {{1234567890, 1}}, true},
        {PlotForm::kSensorRead, {row(nineteen + "1", "1")}, {}, false},
        {PlotForm::kFileLoad, {row("15", ninety_nine + "0")}, {}, false},
        {PlotForm::kFileLoad, {row("", "")}, {}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CurvePlan plan = plan_curve(rows15(cases[i].rows), cases[i].form);
        EXPECT_EQ(plan.points, cases[i].points) << "case " << i;
        EXPECT_EQ(plan.set_range, cases[i].set_range) << "case " << i;
    }
}

}  // namespace
