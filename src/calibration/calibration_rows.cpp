#include "calibration/calibration_rows.h"

#include "platform/panel_contract.h"
#include "platform/ui.h"

namespace solvanti::calibration {

CalibrationRow read_table_row(int row) {
    CalibrationRow r;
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

void clear_table_texts() {
    for (int row = 1; row <= kCalibrationRows; ++row) write_row_texts(row, "", "");
}

}  // namespace solvanti::calibration
