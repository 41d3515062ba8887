/*
 * Moves texts and background colours between CalibrationTable and CalibrationRow values. Reading
 * goes cell by cell through read_table_row, while a whole-table write gathers the texts first and
 * hands them over in one call. Neither write touches a colour.
 */
#include "calibration/calibration_rows.h"

#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace solvanti::calibration {

CalibrationRow read_table_row(int row) {
    CalibrationRow r;
    // Set before the reads, so a colour that cannot be fetched stays 0.
    r.counts_colour = 0;
    r.water_colour = 0;
    GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(kCountsColumn, row), r.counts);
    GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(kWaterColumn, row), r.water);
    GetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(kCountsColumn, row),
                          ATTR_TEXT_BGCOLOR, r.counts_colour);
    GetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(kWaterColumn, row),
                          ATTR_TEXT_BGCOLOR, r.water_colour);
    return r;
}

std::vector<CalibrationRow> read_table_rows() {
    std::vector<CalibrationRow> rows;
    rows.reserve(kCalibrationRows);
    for (int row = 1; row <= kCalibrationRows; ++row) rows.push_back(read_table_row(row));
    return rows;
}

void write_row_texts(int row, const std::string& counts, const std::string& water) {
    SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(kCountsColumn, row),
                    counts.c_str());
    SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(kWaterColumn, row), water.c_str());
}

void write_table_texts(const std::vector<std::pair<std::string, std::string>>& rows) {
    // Thirty empty texts to start with, two per row, so rows past the last pair are cleared rather
    // than left with old values. The third pair (i = 2) fills texts 4 and 5, which land in row 3.
    std::vector<std::string> texts(2 * static_cast<std::size_t>(kCalibrationRows));
    for (std::size_t i = 0; i < rows.size() && i < static_cast<std::size_t>(kCalibrationRows);
         ++i) {
        texts[2 * i] = rows[i].first;
        texts[2 * i + 1] = rows[i].second;
    }
    SetTableCellTexts(CalibrationPage, CalibrationTable, MakePoint(kCountsColumn, 1), 2, texts);
}

}  // namespace solvanti::calibration
