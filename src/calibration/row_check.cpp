/*
 * Takes the edited row through read_table_row and check_row, then puts the texts and colours that
 * check_row returned back into the table.
 */
#include "calibration/row_check.h"

#include "calibration/calibration_rows.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace solvanti::calibration {

void check_table_row(int row) {
    // Rows count from 1; another number is dropped before the table is read or written.
    if (row < 1 || row > kCalibrationRows) return;
    const CalibrationRow typed = read_table_row(row);
    const RowCheckResult checked = check_row(typed.counts, typed.water);
    write_row_texts(row, checked.counts, checked.water);
    SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(kCountsColumn, row),
                          ATTR_TEXT_BGCOLOR, checked.counts_colour);
    SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(kWaterColumn, row),
                          ATTR_TEXT_BGCOLOR, checked.water_colour);
}

}  // namespace solvanti::calibration
