#pragma once
// The points of the calibration curve as texts: a table row's two texts and cell colours, how
// numbers are read from those texts, and the check of a row the user has just edited (texts
// cut and corrected, each cell judged valid, white, or invalid, red).

#include <cstddef>
#include <string>
#include <string_view>

namespace solvanti::calibration {

constexpr int kCalibrationRows = 15;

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

}  // namespace solvanti::calibration
