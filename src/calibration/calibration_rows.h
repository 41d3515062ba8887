#pragma once
// The rows of CalibrationTable as the calibration code sees them: two texts and two cell
// colours per row, and how numbers are read from those texts.

#include <string>
#include <string_view>
#include <vector>

namespace solvanti::calibration {

constexpr int kCalibrationRows = 15;
constexpr int kCountsColumn = 1;
constexpr int kWaterColumn = 2;

// Cell colours (0xRRGGBB). Validity is "exactly white": any other colour counts as invalid.
constexpr int kValidCell = 0xFFFFFF;
constexpr int kInvalidCell = 0xFF0000;

struct CalibrationRow {
    std::string counts;
    std::string water;
    int counts_colour = kValidCell;
    int water_colour = kValidCell;

    bool both_white() const { return counts_colour == kValidCell && water_colour == kValidCell; }
};

// Counts as "%d" reads them: leading white space, an optional sign, the leading digits;
// anything after is ignored. A text without a number reads as 0. Values beyond the 32-bit
// range are held at its ends.
int read_counts(std::string_view text);
// Water content as "%f" reads it (single precision, always with "." as decimal point,
// whatever the process locale says). A text without a number reads as 0.
float read_water(std::string_view text);

// Number of characters (UTF-8 code points) of text.
std::size_t text_length(std::string_view text);
// The first max_chars characters of text, cut at a character boundary.
std::string first_chars(std::string_view text, std::size_t max_chars);

// ---- the table (UI thread) ---------------------------------------------------------
// Reads all 15 rows of CalibrationTable on CalibrationPage. A cell that cannot be read
// gives an empty text and the colour 0 (invalid).
std::vector<CalibrationRow> read_table_rows();
// Reads one row (1..15).
CalibrationRow read_table_row(int row);
// Writes the two texts of a row (1..15); colours stay.
void write_row_texts(int row, const std::string& counts, const std::string& water);
// Sets both texts of all 15 rows to ""; colours stay.
void clear_table_texts();

}  // namespace solvanti::calibration
