#include "calibration/row_check.h"

#include <algorithm>

#include "calibration/calibration_rows.h"
#include "platform/panel_contract.h"
#include "platform/ui.h"

namespace solvanti::calibration {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool valid_counts_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_digit);
}

bool valid_water_text(std::string_view text) {
    int points = 0;
    for (char c : text) {
        if (c == '.') {
            if (++points > 1) return false;
        } else if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

RowCheckResult check_row(std::string_view counts_typed, std::string_view water_typed) {
    RowCheckResult r;
    r.counts = first_chars(counts_typed, kTypedTextChars);
    r.water = first_chars(water_typed, kTypedTextChars);
    std::replace(r.water.begin(), r.water.end(), ',', '.');

    // Judged before the range corrections below: a typed "-7" is wrong even though "0" is not.
    r.counts_colour = valid_counts_text(r.counts) ? kValidCell : kInvalidCell;
    r.water_colour = valid_water_text(r.water) ? kValidCell : kInvalidCell;

    if (read_counts(r.counts) < 0) r.counts = "0";
    const float water = read_water(r.water);
    if (water < 0.0f) {
        r.water = "0.0";
    } else if (water > 100.0f) {
        r.water = "100.0";
    }
    return r;
}

void check_table_row(int row) {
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
