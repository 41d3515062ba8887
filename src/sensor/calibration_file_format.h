#pragma once
// The calibration file: 15 lines "Line i:counts;water" with CR LF, one for each table row.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sensor/calibration_points.h"

namespace solvanti::calibration {

// A line is read through this many characters (the rest of a longer line is skipped), and
// each of its fields is kept to kFileFieldChars.
constexpr int kFileLineChars = 999;
constexpr std::size_t kFileFieldChars = 99;

// The whole file for these rows (texts as the cells hold them, colours not stored).
std::string format_calibration_file(const std::vector<CalibrationRow>& rows);

struct FileFields {
    std::string counts;  // field 2: after the first ":" up to the next ";" (or the line's end)
    std::string water;   // field 3: after that ";" up to the first white space (or the end)
};

// Splits one line (without its line end). The label before the colon is ignored; a line
// without colon gives two empty fields. Blanks at the start of a field and before the ";" are
// dropped, so a hand-edited "Line 1: 100 ; 20.5" reads as a file the program wrote. Each field
// is kept to its first 99 characters.
FileFields parse_calibration_line(std::string_view line);

}  // namespace solvanti::calibration
