#pragma once
// Reading a calibration file as the window loads one into its table.

#include <string>
#include <vector>

#include "sensor/calibration_points.h"

namespace solvanti::calibration {

enum class CalibrationFileRead {
    kRead,        // every line up to the 15th or the end of the file was read
    kCannotOpen,  // the file could not be opened: `rows` untouched
    kReadError,   // a line could not be read: the rows before it are in `rows`
};

// Reads up to kCalibrationRows lines, each through kFileLineChars characters, and splits each
// with parse_calibration_line: only a line's position gives its row. `rows` becomes
// kCalibrationRows rows with white cells; rows after the file's last line (or after a read
// error) are empty.
CalibrationFileRead read_calibration_file(const std::string& path,
                                          std::vector<CalibrationRow>& rows);

}  // namespace solvanti::calibration
