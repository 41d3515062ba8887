/*
 * Turns cell texts into one semicolon-separated line, cutting each field before its decimal point
 * is swapped; the date and time formatters stand apart and share no state.
 */
#include "sensor/log_line.h"

#include <cstdio>

#include "platform/files.h"

namespace {

std::string_view field(std::string_view text) {
    return text.substr(0, kLogFieldMaxChars);
}

}  // namespace

std::string format_log_date(int day, int month, int year) {
    // The widths are minimums and nothing is range-checked: year 17 gives "0017".
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return text;
}

std::string format_log_time(int hours, int minutes, int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

std::string with_decimal_comma(std::string_view text) {
    std::string result(text);
    const int point = FindPattern(result.c_str(), 0, -1, ".", 0, 0);
    // A negative position means no point was found, and the text stays as it is.
    if (point >= 0) {
        result[static_cast<std::size_t>(point)] = ',';
    }
    return result;
}

std::string build_log_line(const LogRow& row) {
    std::string line;
    line.reserve(6 * (kLogFieldMaxChars + 1));
    line += field(row.index);
    for (const std::string* text : {&row.date, &row.time, &row.counts}) {
        line += ';';
        line += field(*text);
    }
    // Cut first, then the comma: a point beyond the cut is not in the field at all.
    for (const std::string* text : {&row.water_content, &row.temperature}) {
        line += ';';
        line += with_decimal_comma(field(*text));
    }
    // Six fields of 99 and five separators make at most 599 characters, so this bound matters once
    // the limits grow.
    if (line.size() > kLogLineMaxChars) {
        line.resize(kLogLineMaxChars);
    }
    return line;
}
