#pragma once
// The calibration file: 15 lines "Line i:counts;water" with CR LF, one for each table row.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sensor/calibration_points.h"

namespace solvanti::calibration {

// A line is kept to this many characters (the rest of a longer line is skipped), and each of
// its fields to kFileFieldChars.
constexpr int kFileLineChars = 999;
constexpr std::size_t kFileFieldChars = 99;

// What the reader takes from a file at most: a line of more than kFileMaxLineBytes bytes
// (without its line end; 999 characters in UTF-32 still fit) cannot be read, and reading stops
// after kFileMaxBytes bytes (15 such lines fit). No file, however large or endless, holds the
// window for longer than reading 64 KiB takes.
constexpr std::size_t kFileMaxLineBytes = 4096;
constexpr std::size_t kFileMaxBytes = 65536;

// How the bytes handed to split_calibration_file end.
enum class FileBytesEnd {
    kEndOfFile,  // the whole file
    kCapped,     // cut at kFileMaxBytes: a line cut there could not be read
    kReadError,  // a read failed there: a line cut there is left out, and no more is read
};

// The first (at most 15) lines of a calibration file, as the table takes them.
struct FileLines {
    // One entry per line read, in file order: its text as UTF-8 without line end (kept to
    // kFileLineChars characters), or "" with readable[i] false for a line that could not be read.
    std::vector<std::string> lines;
    std::vector<bool> readable;
    int unreadable = 0;  // how many of those lines could not be read
};

// Splits the file's bytes into lines. A byte-order mark chooses the encoding: UTF-8, UTF-16 or
// UTF-32 (little or big endian); without one the bytes are taken as they stand, as before.
// Line ends are LF or CR LF. A line cannot be read when it holds a control character (NUL,
// a lone CR and the rest below 0x20 except tab, DEL, and in UTF-16/32 the C1 controls), is not
// valid in its encoding, or is longer than kFileMaxLineBytes.
FileLines split_calibration_file(std::string_view bytes, FileBytesEnd end);

// The whole file for these rows (texts as the cells hold them, colours not stored).
std::string format_calibration_file(const std::vector<CalibrationRow>& rows);

struct FileFields {
    std::string counts;  // field 2: after the first ":" up to the next ";" (or the line's end)
    std::string water;   // field 3: after that ";" up to the first white space (or the end)
};

// Splits one line (without its line end). The label before the colon is ignored; a line
// without colon gives two empty fields. Blanks at the start of a field and before the ";" are
// dropped, so a hand-edited "Line 1: 100 ; 20.5" reads as a file the program wrote. Each field
// is kept to its first 99 characters.
FileFields parse_calibration_line(std::string_view line);

}  // namespace solvanti::calibration
