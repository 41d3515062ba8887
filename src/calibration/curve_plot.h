#pragma once
// The redraw of CalibrationGraph from CalibrationTable, in the three forms its callers need.

#include <utility>
#include <vector>

#include "calibration/calibration_rows.h"

namespace solvanti::calibration {

// Who redraws, which sets how long a text must be to count and how many points it takes
// before the x axis follows the curve.
enum class PlotForm {
    kTableCommit,  // after a cell edit: texts of 1 to 9 characters; range from 2 points on
    kSensorRead,   // after "GetCPs!": texts of 1 to 19 characters; range from 1 point on
    kFileLoad,     // after a file load: texts of 2 to 99 characters; range from 1 point on
};

struct CurvePlan {
    std::vector<std::pair<double, double>> points;  // (counts, water content), table order
    bool set_range = false;  // x axis from the first point's counts to the last point's
};

// The points of the rows, in table order: a row counts when both cells are white and both
// texts have the form's minimum length. A text longer than the form's reading limit (9, 19
// or 99 characters) is not taken for a number: its row is left out.
CurvePlan plan_curve(const std::vector<CalibrationRow>& rows, PlotForm form);

// Removes every plot of CalibrationGraph and draws the table's curve as a blue solid line.
// With enough points, sets the x axis to manual scaling over the curve and writes its ends
// into GraphXMin and GraphXMax; otherwise both stay. No point: the graph stays empty.
void plot_calibration_curve(PlotForm form);

// Applies GraphXMin..GraphXMax to the x axis when the maximum is above the minimum.
void apply_x_range();

// At start: the curve of the table the panel state brought back (as a table commit draws it),
// over the x range it brought back in GraphXMin..GraphXMax (apply_x_range), which the curve
// does not change. So the graph shows what the user left, not an empty axis of the panel
// file's range beside inputs that say another.
void plot_restored_curve();

}  // namespace solvanti::calibration
