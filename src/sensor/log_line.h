#pragma once
// The texts of one logged row and the line it becomes in the log file. Pure functions.
//
// File line: the six cell texts separated by ";", no separator at the end, no quoting. Each
// field is cut to kLogFieldMaxChars; in fields 5 and 6 (water content, temperature) the first
// "." becomes "," so that the file carries a decimal comma; the counts field keeps its point.
// The whole line is cut to kLogLineMaxChars (without its line end).

#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t kLogFieldMaxChars = 99;
constexpr std::size_t kLogLineMaxChars = 999;

// What a reading shows in the table and the file when both tries failed.
constexpr const char* kLogReadingError = "Error";

// The header block's text, written with WriteLine: its own line feed plus WriteLine's line end
// give the header line followed by an empty line.
constexpr const char* kLogFileHeader = "Index;Date;Time;Counts;WaterContent;Temperature\n";

struct LogRow {
    std::string index;
    std::string date;
    std::string time;
    std::string counts;
    std::string water_content;
    std::string temperature;
};

// "05.03.2017": day, month, year.
std::string format_log_date(int day, int month, int year);
// "14:02:07": hours 0..23, minutes, seconds.
std::string format_log_time(int hours, int minutes, int seconds);
// The text with its first "." (if any) turned into ",".
std::string with_decimal_comma(std::string_view text);
// The line of the log file for this row, without its line end.
std::string build_log_line(const LogRow& row);
