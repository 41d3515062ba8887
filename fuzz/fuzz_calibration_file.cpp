// Fuzzes the calibration file reader on hand-edited lines, and the writer against it. The first
// input byte chooses: a line split into its fields (never a crash; fields kept to 99
// characters, the counts without ";", the water content without white space), or rows made of
// the input's texts written as a file and read back line by line (texts without ":", ";" or
// white space come back as they went in, in their rows), or the input as a whole file split
// into the lines the table takes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line_schedule.h"
#include "sensor/calibration_file_format.h"
#include "sensor/calibration_points.h"

namespace {

using namespace solvanti::calibration;

bool is_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void fuzz_line(std::string_view line) {
    const FileFields f = parse_calibration_line(line);
    fuzz::check(text_length(f.counts) <= kFileFieldChars, "counts field over 99 characters");
    fuzz::check(text_length(f.water) <= kFileFieldChars, "water field over 99 characters");
    fuzz::check(f.counts.find(';') == std::string::npos, "a semicolon in the counts field");
    for (char c : f.water) fuzz::check(!is_blank(c), "white space in the water field");
    if (line.find(':') == std::string_view::npos) {
        fuzz::check(f.counts.empty() && f.water.empty(), "fields from a line without colon");
    }
}

// Texts the file keeps exactly: short, and free of its separators and of white space.
std::string clean(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ':' && c != ';' && !is_blank(c) && out.size() < 20) out += c;
    }
    return out;
}

void fuzz_round_trip(std::string_view input) {
    std::vector<CalibrationRow> rows(kCalibrationRows);
    std::size_t start = 0;
    for (int i = 0; i < 2 * kCalibrationRows && start <= input.size(); ++i) {
        const std::size_t end = input.find('\n', start);
        const std::string_view piece = input.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        (i % 2 == 0 ? rows[i / 2].counts : rows[i / 2].water) = clean(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::string file = format_calibration_file(rows);
    std::size_t at = 0;
    for (int row = 0; row < kCalibrationRows; ++row) {
        const std::size_t end = file.find("\r\n", at);
        fuzz::check(end != std::string::npos, "a line without CR LF");
        const FileFields f = parse_calibration_line(std::string_view(file).substr(at, end - at));
        fuzz::check(f.counts == rows[row].counts, "counts changed on the way back");
        fuzz::check(f.water == rows[row].water, "water content changed on the way back");
        at = end + 2;
    }
    fuzz::check(at == file.size(), "more than 15 lines");
}

// Any bytes as a whole file (the first input byte also picks how the bytes end): never more
// than 15 lines, every line the table gets free of control characters and within 999
// characters, and the count of unreadable lines matching the lines left out.
void fuzz_file(std::string_view bytes, std::uint8_t how) {
    const FileBytesEnd end = how % 3 == 0   ? FileBytesEnd::kEndOfFile
                             : how % 3 == 1 ? FileBytesEnd::kCapped
                                            : FileBytesEnd::kReadError;
    const FileLines file = split_calibration_file(bytes, end);
    fuzz::check(file.lines.size() <= static_cast<std::size_t>(kCalibrationRows), "over 15 lines");
    fuzz::check(file.readable.size() == file.lines.size(), "readable flags do not match");
    int unreadable = 0;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (!file.readable[i]) {
            ++unreadable;
            fuzz::check(file.lines[i].empty(), "text from a line that could not be read");
            continue;
        }
        fuzz::check(text_length(file.lines[i]) <= kFileLineChars, "line over 999 characters");
        for (char c : file.lines[i]) {
            const auto u = static_cast<unsigned char>(c);
            fuzz::check(u == '\t' || (u >= 0x20 && u != 0x7F), "a control character in a line");
        }
    }
    fuzz::check(unreadable == file.unreadable, "unreadable count is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 2) {
        fuzz_file(text, data[0] >> 2);
    } else if (data[0] & 1) {
        fuzz_round_trip(text);
    } else {
        fuzz_line(text);
    }
    return 0;
}
