#pragma once
// Building table rows for the tests of the calibration rules and the curve's points.

#include <string>
#include <utility>
#include <vector>

#include "sensor/calibration_points.h"

namespace calibtest {

using solvanti::calibration::CalibrationRow;

inline CalibrationRow row(std::string counts, std::string water,
                          int counts_colour = solvanti::calibration::kValidCell,
                          int water_colour = solvanti::calibration::kValidCell) {
    return {std::move(counts), std::move(water), counts_colour, water_colour};
}

// The given rows first, then empty white rows up to the table's 15.
inline std::vector<CalibrationRow> rows15(std::vector<CalibrationRow> first) {
    first.resize(solvanti::calibration::kCalibrationRows);
    return first;
}

}  // namespace calibtest
