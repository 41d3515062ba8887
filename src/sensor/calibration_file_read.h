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

// Reads at most kFileMaxBytes of the file (only a regular file is opened: a device, FIFO or
// folder gives kCannotOpen at once), takes up to kCalibrationRows lines as
// split_calibration_file does (UTF-16/UTF-32 with a byte-order mark read as text) and splits
// each with parse_calibration_line: only a line's position gives its row. `rows` becomes
// kCalibrationRows rows with white cells; rows after the file's last line (or after a read
// error), and rows of lines that could not be read, are empty. *unreadable (when given) is
// the number of lines that could not be read (control characters, not text, too long).
CalibrationFileRead read_calibration_file(const std::string& path,
                                          std::vector<CalibrationRow>& rows,
                                          int* unreadable = nullptr);

}  // namespace solvanti::calibration
