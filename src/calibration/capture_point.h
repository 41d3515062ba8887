#pragma once
// Capturing a calibration point from readings: the statistics of the counts readings and the
// row a new point goes into so that the counts stay ascending.

#include <string>
#include <vector>

#include "calibration/calibration_rows.h"

namespace solvanti::calibration {

struct CaptureStats {
    double mean = 0;
    long minimum = 0, maximum = 0;
    double deviation = 0;  // standard deviation of the readings (population)
};
CaptureStats capture_stats(const std::vector<long>& readings);

// A counts reply as a reading: decimal digits only (the sensor's unsigned counts), at most 9.
bool read_counts_reply(const std::string& reply, long& counts);

// What is wrong with a reference water content typed for a captured point, or "" when it is a
// number from 0 to 100 (digits, at most one point or comma as decimal separator, blanks
// around it allowed): "abc" and 150 are refused before anything goes into the table.
std::string reference_water_problem(const std::string& typed);
// The text without the blanks and tabs around it.
std::string without_blanks_around(const std::string& text);

// Where a point with `counts` goes: before the first row whose counts are above it (equal
// counts go after), else into the row after the last one in use. A row is in use when either
// of its texts is not empty. Rows from there down to the first unused row below move down one
// to make room. 0 when there is no unused row at or below that place (a full table);
// `free_row` is the unused row that the move fills.
int capture_target_row(const std::vector<CalibrationRow>& rows, long counts, int& free_row);

}  // namespace solvanti::calibration
