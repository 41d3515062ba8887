// The table, the graph and the x range through the real widgets: cells typed as a user types
// them, the curve redrawn on each commit, the range inputs.
#include <string>
#include <vector>

#include "calibration/calibration_callbacks.h"
#include "calibration_fixture.h"
#include "panel/panel_contract.h"
#include "row_check_cases.h"
#include "ui/ui.h"

namespace {

using caltest::CalibrationPageTest;
using caltest::kRed;
using caltest::kWhite;
using caltest::Points;
using caltest::table_of;

TEST_F(CalibrationPageTest, TypedTextIsCheckedInTheCell) {
    int row = 0;
    for (const caltest::TypedCase& c : caltest::typed_cases()) {
        row = row % 15 + 1;
        set_row(row, "", "");
        type_cell(c.column, row, c.typed);
        EXPECT_EQ(cell(CalibrationPage, CalibrationTable, c.column, row), c.shown) << c.typed;
        EXPECT_EQ(colour(c.column, row), c.colour) << c.typed;
        EXPECT_EQ(colour(3 - c.column, row), kWhite) << c.typed;
    }
}

TEST_F(CalibrationPageTest, EditingOneCellChecksBothAndEmptyingMakesWhite) {
    // A water text loaded from a file is judged when the user edits the counts beside it.
    set_row(1, "", "12,5");
    type_cell(1, 1, "2500");
    EXPECT_EQ(table()[0], (caltest::RowTexts{"2500", "12.5"}));

    type_cell(1, 2, "12a");
    ASSERT_EQ(colour(1, 2), kRed);
    type_cell(1, 2, "");
    EXPECT_EQ(cell(CalibrationPage, CalibrationTable, 1, 2), "");
    EXPECT_EQ(colour(1, 2), kWhite);
}

TEST_F(CalibrationPageTest, CommitRedrawsTheCurveInTableOrderWithItsRange) {
    set_row(1, "5000", "10");
    set_row(2, "3000", "20");
    set_row(4, "2000", "");  // incomplete: no point
    type_cell(1, 3, "1000");
    type_cell(2, 3, "30");
    EXPECT_EQ(curve(), (Points{{5000, 10}, {3000, 20}, {1000, 30}}));
    // Falling counts: the range runs from the first row's counts to the last row's.
    EXPECT_EQ(x_inputs(), std::make_pair(5000.0, 1000.0));
    EXPECT_EQ(x_axis(), std::make_pair(1000.0, 5000.0));

    // A red water cell leaves its row out, even with white counts beside it.
    type_cell(2, 2, "1.2.3");
    EXPECT_EQ(colour(1, 2), kWhite);
    EXPECT_EQ(curve(), (Points{{5000, 10}, {1000, 30}}));
    // 12a in the counts: the row drops out at this commit.
    type_cell(1, 1, "12a");
    EXPECT_EQ(curve(), (Points{{1000, 30}}));
}

TEST_F(CalibrationPageTest, OnePointOnCommitLeavesTheRange) {
    set_x_range(100.0, 9000.0);
    type_cell(1, 1, "812");
    EXPECT_EQ(curve(), Points{}) << "a row with one empty cell is no point";
    type_cell(2, 1, "3.5");
    EXPECT_EQ(curve(), (Points{{812, 3.5}}));
    EXPECT_EQ(x_inputs(), std::make_pair(100.0, 9000.0));
    EXPECT_EQ(x_axis(), std::make_pair(100.0, 9000.0));

    type_cell(1, 2, "2500");
    type_cell(2, 2, "20.5");
    EXPECT_EQ(curve(), (Points{{812, 3.5}, {2500, 20.5}}));
    EXPECT_EQ(x_inputs(), std::make_pair(812.0, 2500.0));
    EXPECT_EQ(x_axis(), std::make_pair(812.0, 2500.0));
}

TEST_F(CalibrationPageTest, NoPointLeavesAnEmptyGraphAndTheRange) {
    set_row(1, "812", "3.5");
    set_row(2, "900", "4.0");
    type_cell(2, 3, "7");  // a commit draws rows 1 and 2
    ASSERT_EQ(curve().size(), 2u);
    set_x_range(300.0, 700.0);
    set_row(1, "", "");
    set_row(2, "", "");
    type_cell(2, 3, "");
    EXPECT_EQ(curve(), Points{});
    EXPECT_EQ(x_inputs(), std::make_pair(300.0, 700.0));
    EXPECT_EQ(x_axis(), std::make_pair(300.0, 700.0));
}

TEST_F(CalibrationPageTest, CommitReadsTextsOfAtMostNineCharacters) {
    // Only a file or the sensor can put such texts there.
    set_row(1, "123456789", "1");
    set_row(2, "1234567890", "2");
    set_row(3, "812", "3.5");
    type_cell(2, 4, "9");
    EXPECT_EQ(curve(), (Points{{123456789, 1}, {812, 3.5}}));
}

TEST_F(CalibrationPageTest, RangeInputAppliesOnlyARisingRange) {
    struct Case {
        double min_before, max_before;
        int control;
        const char* typed;
        std::pair<double, double> axis;
    };
    const std::vector<Case> cases = {
        {0, 100, GraphXMin, "500", {0, 50000}},  // 500 .. 100: nothing
        {0, 700, GraphXMin, "700", {0, 50000}},  // equal: nothing
        {100, 0, GraphXMax, "100", {0, 50000}},   {100, 0, GraphXMax, "2000", {100, 2000}},
        {0, 9000, GraphXMin, "250", {250, 9000}},
    };
    for (const Case& c : cases) {
        set_x_range(0, 50000);
        ASSERT_EQ(SetCtrlVal(CalibrationPage, GraphXMin, c.min_before), 0);
        ASSERT_EQ(SetCtrlVal(CalibrationPage, GraphXMax, c.max_before), 0);
        type_range(c.control, c.typed);
        EXPECT_EQ(x_axis(), c.axis) << c.typed;
        EXPECT_TRUE(popups.empty()) << "a refused range shows nothing";
    }
}

TEST_F(CalibrationPageTest, EventsOtherThanTheirOwnChangeNothing) {
    set_row(1, "-7", "12,5");
    set_row(2, "9", "9");
    std::vector<CtrlCallbackPtr> callbacks = {CalibrationTable_Callback,
                                              modify_x_min_max_value,
                                              read_calibration_curve_from_Solvanti,
                                              program_calibration_curve_to_Solvanti,
                                              save_calibration_table_to_file,
                                              read_calibration_file_to_table};
    const caltest::Table before = table();
    for (CtrlCallbackPtr callback : callbacks) {
        for (int event : {3, 4, 6, 11})
            EXPECT_EQ(callback(CalibrationPage, 3, event, nullptr, 1, 1), 0);
    }
    // Value change reaches only the table's callback; the others act on commit alone.
    for (CtrlCallbackPtr callback : callbacks) {
        if (callback != CalibrationTable_Callback) {
            callback(CalibrationPage, 3, EVENT_VAL_CHANGED, nullptr, 1, 1);
        }
    }
    EXPECT_EQ(table(), before);
    EXPECT_EQ(colour(1, 1), kWhite);
    EXPECT_EQ(curve(), Points{});
    EXPECT_EQ(x_axis(), std::make_pair(0.0, 50000.0));
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(file_popup_titles.empty());
    EXPECT_TRUE(zeta_commands().empty());
    EXPECT_EQ(comm_log(), "");
    EXPECT_EQ(table_of({{"-7", "12,5"}, {"9", "9"}}), before);
}

}  // namespace
