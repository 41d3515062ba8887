/*
 * Reads, measures and checks the texts of calibration cells. The two readers skip leading white
 * space, take one sign and stop at the first character that does not fit; a text without a number
 * reads as 0, so they report no error. Lengths and cuts go by UTF-8 characters instead of bytes.
 * check_row builds on all of this: it cuts the typed texts, judges their colours and only then
 * corrects values out of range.
 */
#include "sensor/calibration_points.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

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
    // Sixty-four bits leave room for one more digit after the bound is passed. The bound lies one
    // above INT_MAX so that "-2147483648" is still read exactly.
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
        // Without this test from_chars would accept the second minus of "--5", and the negation at
        // the end would turn it into 5.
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
        // from_chars leaves value unchanged on this error, so the result is set here: "1e400"
        // becomes infinity and "1e-400" becomes 0.
        value = tiny ? 0.0 : HUGE_VAL;
    }
    if (value > FLT_MAX) value = HUGE_VAL;  // out of float range reads as infinity, as strtof
    const float single = static_cast<float>(value);
    return negative ? -single : single;
}

std::size_t text_length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte
        // letter counts as one character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut falls where the next character starts, so no UTF-8 sequence is split.
            if (chars == max_chars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool valid_counts_text(std::string_view text) {
    // True for an empty text too, so an empty cell is not marked as wrong. A sign is not a digit
    // and makes the text invalid.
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
    // Must come before the check and the reading, which know only the point: "20,5" is kept as
    // "20.5" and is valid.
    std::replace(r.water.begin(), r.water.end(), ',', '.');

    // Judged before the range corrections below: a typed "-7" is wrong even though "0" is not.
    r.counts_colour = valid_counts_text(r.counts) ? kValidCell : kInvalidCell;
    r.water_colour = valid_water_text(r.water) ? kValidCell : kInvalidCell;

    if (read_counts(r.counts) < 0) r.counts = "0";
    // A typed "120" keeps the valid colour and becomes "100.0". A text such as "abc" reads as 0,
    // so it stays as typed and only its colour shows the mistake.
    const float water = read_water(r.water);
    if (water < 0.0f) {
        r.water = "0.0";
    } else if (water > 100.0f) {
        r.water = "100.0";
    }
    return r;
}

}  // namespace solvanti::calibration
