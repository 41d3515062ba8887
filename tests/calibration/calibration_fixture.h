#pragma once
// The real window on CalibrationPage, reset before every test: empty white table, no plot, a
// known x range, empty CommLog. Cells are edited the way a user edits them (double-click,
// type, Enter) or, where a test needs a starting state, written from code as restored state
// would be.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/app_harness.h"

namespace caltest {

constexpr int kWhite = 0xFFFFFF;
constexpr int kRed = 0xFF0000;

struct RowTexts {
    std::string counts;
    std::string water;
    bool operator==(const RowTexts&) const = default;
};
inline void PrintTo(const RowTexts& r, std::ostream* os) {
    *os << '"' << r.counts << "\" / \"" << r.water << '"';
}
using Table = std::vector<RowTexts>;  // always 15 rows
using Points = std::vector<std::pair<double, double>>;

// 15 rows: the given ones first, the rest empty.
Table table_of(std::vector<RowTexts> first_rows);

class CalibrationPageTest : public harness::AppHarness {
  protected:
    void SetUp() override;

    // ---- user side: the real widgets ----
    // Double-clicks the cell, replaces its text with `text` and presses Enter.
    void type_cell(int column, int row, const std::string& text);
    // Selects all of the spin box's text, types `text` and presses Enter.
    void type_range(int control, const std::string& text);
    // Clicks a button of CalibrationPage by its object name ("ReadCurveButton", ...).
    void press(const char* button_name);

    // ---- state set from code (no events) ----
    void set_row(int row, const std::string& counts, const std::string& water,
                 int counts_colour = kWhite, int water_colour = kWhite);
    void set_x_range(double min, double max);  // axis and both inputs

    // ---- what the user sees ----
    Table table();
    int colour(int column, int row);
    // The points of every plot; the test fails unless there is at most one, blue.
    Points curve();
    std::pair<double, double> x_axis();
    std::pair<double, double> x_inputs();
    std::string comm_log();
};

}  // namespace caltest
