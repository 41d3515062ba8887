#pragma once
// The panel-state file as text, apart from any widget: the reader checks a whole file against
// what the panel holds and gives its records, the writer turns records into a file. Pure
// functions, so the format can be tested and fuzzed on bytes alone.
//
//   SOLVANTI-PANEL-STATE 1
//   state <index> panel <number> layout <16 hex digits>
//   v <scope> <control> i <int>          numeric inputs (int), toggles, LEDs
//   v <scope> <control> d <double>       numeric inputs (double)
//   v <scope> <control> t <text>         text inputs, indicators, text boxes
//   t <scope> <control> <rows>           a table, followed by its cells:
//   c <row> <column> <bg hex> <justify> <text>
//   end <records>
//
// Scope 0 is the panel, 1.. its pages. Texts take the rest of the line, escaped (\\ \n \r
// \t \xHH). Every line ends in "\n"; the count after "end" covers every v, t and c line.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvanti::ui {

constexpr const char* kPanelStateMagic = "SOLVANTI-PANEL-STATE 1";

// The longest texts a file may give (bytes of UTF-8, before escaping): a text box, and any
// other text (inputs, indicators, table cells). Nothing the program shows comes near them: a
// reply is at most 999 bytes, a path at most 4095, a dialogue a few lines.
constexpr std::size_t kPanelStateMaxTextBoxBytes = 64 << 10;
constexpr std::size_t kPanelStateMaxTextBytes = 4096;
// A line may be at most this long (the longest text, every byte escaped as \xHH, and its
// head), and a file at most kPanelStateMaxFileBytes: a bigger one is refused unread.
constexpr std::size_t kPanelStateMaxLineBytes = 4 * kPanelStateMaxTextBoxBytes + 64;
constexpr std::size_t kPanelStateMaxFileBytes = 1 << 20;

// The kind of value a control keeps in the file: 'i', 'd', 't' lines or a table.
enum class StateKind { Int, Double, Text, Table };

// What the reader accepts: the exact second line, and every control that may be restored,
// by (scope, control number), with its kind and the values the panel file allows it: a range
// for numbers, a length for texts (bytes, and for an input with a maximum length also UTF-16
// units, as Qt counts them), and for a table its exact row and column counts (>= 1 column).
struct StateLayout {
    struct Slot {
        StateKind kind = StateKind::Int;
        int columns = 0;
        int rows = 0;
        long long min_int = 0;
        long long max_int = 0;
        double min_real = 0;
        double max_real = 0;
        std::size_t max_text_bytes = kPanelStateMaxTextBytes;  // texts and table cells
        std::size_t max_text_units = 0;                        // 0: no limit of its own
    };
    std::string header;
    std::map<std::pair<std::size_t, int>, Slot> controls;
};

struct StateCell {
    std::uint32_t background = 0xFFFFFF;  // 0xRRGGBB
    std::uint8_t justify = 1;             // 0..3
    std::string text;
    bool operator==(const StateCell&) const = default;
};

// One v or t line (a table with all its cells). Which fields count depends on kind: integer
// (Int), real (Double), text (Text); rows, columns and cells (Table: rows * columns cells,
// row by row; cells the file did not give are default).
struct StateRecord {
    std::size_t scope = 0;
    int control = 0;
    StateKind kind = StateKind::Int;
    long long integer = 0;
    double real = 0;
    std::string text;
    int rows = 0;
    int columns = 0;
    std::vector<StateCell> cells;
};

// The records of `file` that fit `layout`, in file order. The file must be sound as a whole:
// at most kPanelStateMaxFileBytes and lines of at most kPanelStateMaxLineBytes, the magic line,
// a second line for the same state index and panel as layout.header (any layout fingerprint:
// a file saved by an older build of the panel file is still read), lines of the format only,
// and a final "end" with the right count; else std::nullopt (nothing partial is returned).
// Within a sound file each record is matched by (scope, control): a value for a control the
// layout does not have, or outside what its slot allows now (kind, range, length, UTF-8), is
// left out and the others are kept. A table is kept whole or not at all: exactly its rows, and
// every cell given inside its rows and columns, once, and fitting; else it is left out.
std::optional<std::vector<StateRecord>> ParsePanelState(std::string_view file,
                                                        const StateLayout& layout);

// The file for these records under `header`. Every cell of a table is written. Doubles are
// written so that they read back to the same value, whatever the process's locale.
std::string WritePanelState(std::string_view header, const std::vector<StateRecord>& records);

// Whether text fits a slot's text limits (valid UTF-8 included); and text cut so that it does,
// at a character boundary, for the writer: a file written must be one that is read back.
bool TextFits(std::string_view text, std::size_t max_bytes, std::size_t max_units);
std::string CutToFit(std::string_view text, std::size_t max_bytes, std::size_t max_units);

// Texts as they stand in the file: control characters, "\" and DEL escaped.
std::string EscapeStateText(std::string_view text);
// The text back, or std::nullopt for a bad escape or a raw control character.
std::optional<std::string> UnescapeStateText(std::string_view text);

}  // namespace solvanti::ui
