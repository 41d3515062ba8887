#pragma once
// The check of a row the user has just edited in CalibrationTable (the rule itself, check_row,
// is in sensor/calibration_points.h).

#include "sensor/calibration_points.h"

namespace solvanti::calibration {

// Runs the check on row (1..15) of CalibrationTable and writes its texts and colours.
void check_table_row(int row);

}  // namespace solvanti::calibration
