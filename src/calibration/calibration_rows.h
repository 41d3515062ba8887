#pragma once
// CalibrationTable as the calibration code reads and writes it. A row's texts, colours and how
// numbers are read from them are in sensor/calibration_points.h.

#include <string>
#include <utility>
#include <vector>

#include "sensor/calibration_points.h"

namespace solvanti::calibration {

constexpr int kCountsColumn = 1;
constexpr int kWaterColumn = 2;

// ---- the table (UI thread) ---------------------------------------------------------
// Reads all 15 rows of CalibrationTable on CalibrationPage. A cell that cannot be read
// gives an empty text and the colour 0 (invalid).
std::vector<CalibrationRow> read_table_rows();
// Reads one row (1..15).
CalibrationRow read_table_row(int row);
// Writes the two texts of a row (1..15); colours stay.
void write_row_texts(int row, const std::string& counts, const std::string& water);
// Sets the texts of all 15 rows in one call: row k (from 1) gets the k-th pair (counts,
// water content), the rows after the last pair get "" in both cells; pairs after the
// fifteenth are dropped. Colours stay.
void write_table_texts(const std::vector<std::pair<std::string, std::string>>& rows);

}  // namespace solvanti::calibration
