#include "sensor/calibration_file_format.h"

namespace solvanti::calibration {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string format_calibration_file(const std::vector<CalibrationRow>& rows) {
    std::string content;
    for (int i = 0; i < kCalibrationRows; ++i) {
        content += "Line " + std::to_string(i + 1) + ":";
        if (static_cast<std::size_t>(i) < rows.size()) {
            content += rows[static_cast<std::size_t>(i)].counts;
            content += ';';
            content += rows[static_cast<std::size_t>(i)].water;
        } else {
            content += ';';
        }
        content += "\r\n";
    }
    return content;
}

FileFields parse_calibration_line(std::string_view line) {
    FileFields fields;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fields;
    std::string_view rest = line.substr(colon + 1);
    const std::size_t semicolon = rest.find(';');
    fields.counts = first_chars(trim_blanks(rest.substr(0, semicolon)), kFileFieldChars);
    if (semicolon == std::string_view::npos) return fields;
    std::string_view water = rest.substr(semicolon + 1);
    while (!water.empty() && is_blank(water.front())) water.remove_prefix(1);
    std::size_t end = 0;
    while (end < water.size() && !is_space(water[end])) ++end;
    fields.water = first_chars(water.substr(0, end), kFileFieldChars);
    return fields;
}

}  // namespace solvanti::calibration
