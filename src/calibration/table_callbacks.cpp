// The callbacks of the table and of the x-range inputs.
#include "calibration/calibration_callbacks.h"
#include "calibration/curve_plot.h"
#include "calibration/row_check.h"
#include "ui/ui.h"

using namespace solvanti::calibration;

int CalibrationTable_Callback(int, int, int event, void*, int eventData1, int) {
    if (event == EVENT_VAL_CHANGED) {
        // eventData1 is taken as the row; check_table_row ignores one outside the table.
        check_table_row(eventData1);
    } else if (event == EVENT_COMMIT) {
        // Plotting waits for the commit, so a mere change of value checks the row without
        // redrawing the curve.
        plot_calibration_curve(PlotForm::kTableCommit);
    }
    return 0;
}

int modify_x_min_max_value(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) apply_x_range();
    return 0;
}
