#include "calibration/calibration_rows.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "platform/panel_contract.h"
#include "platform/ui.h"

namespace solvanti::calibration {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skip_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    return text.substr(i);
}

}  // namespace

int read_counts(std::string_view text) {
    text = skip_space(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Held at a bound once past it, so a long run of digits cannot overflow.
        if (value <= static_cast<std::int64_t>(INT_MAX) + 1) value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

float read_water(std::string_view text) {
    text = skip_space(text);
    // from_chars takes a minus sign but no plus sign; "%f" takes either, once.
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) return 0.0f;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data()) return 0.0f;  // no number at all
    if (error == std::errc::result_out_of_range) {
        // Beyond even a double: tiny when its exponent is negative, else infinite.
        const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
        const bool tiny = number.find("e-") != std::string_view::npos ||
                          number.find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    }
    if (value > FLT_MAX) value = HUGE_VAL;  // out of float range reads as infinity, as strtof
    const float single = static_cast<float>(value);
    return negative ? -single : single;
}

std::size_t text_length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == max_chars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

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
