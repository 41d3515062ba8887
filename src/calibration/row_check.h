#pragma once
// The check of a row the user has just edited in CalibrationTable: texts cut and corrected,
// each cell judged valid (white) or invalid (red).

#include <string>
#include <string_view>

namespace solvanti::calibration {

// A typed text is kept to this many characters.
constexpr std::size_t kTypedTextChars = 5;

struct RowCheckResult {
    std::string counts;  // the text to write into the counts cell
    std::string water;   // the text to write into the water-content cell
    int counts_colour;   // kValidCell or kInvalidCell
    int water_colour;
};

// Checks a row from the two texts the user left in it:
// - each text is cut to its first 5 characters; in the water content every "," becomes ".";
// - counts below 0 become "0"; water content below 0 becomes "0.0", above 100 "100.0"
//   (0 and 100 themselves stay as typed);
// - the counts cell is valid when its (cut) text is empty or all digits 0-9; the water-content
//   cell when its text is empty or digits with at most one ".". Colours are judged on the texts
//   before the corrections of the range, so a typed -7 becomes "0" and stays red.
RowCheckResult check_row(std::string_view counts, std::string_view water);

// Runs the check on row (1..15) of CalibrationTable and writes its texts and colours.
void check_table_row(int row);

}  // namespace solvanti::calibration
