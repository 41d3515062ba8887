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
// A table in the file may declare at most this many rows.
constexpr int kPanelStateMaxTableRows = 100000;
// A file bigger than this is refused unread: no panel of ours writes one.
constexpr std::size_t kPanelStateMaxFileBytes = 16 << 20;

// The kind of value a control keeps in the file: 'i', 'd', 't' lines or a table.
enum class StateKind { Int, Double, Text, Table };

// What the reader accepts: the exact second line, and every control that may be restored,
// by (scope, control number), with its kind and, for a table, its column count (>= 1).
struct StateLayout {
    struct Slot {
        StateKind kind = StateKind::Int;
        int columns = 0;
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

// The records of `file`, in file order, when the whole file is sound for `layout`: at most
// kPanelStateMaxFileBytes, the magic line, layout.header, only controls of the layout with values
// of their kind, each table once with cells inside its rows and columns and each cell once, and a
// final "end" with the right count. std::nullopt for anything else (nothing partial is returned).
std::optional<std::vector<StateRecord>> ParsePanelState(std::string_view file,
                                                        const StateLayout& layout);

// The file for these records under `header`. Every cell of a table is written. Doubles are
// written so that they read back to the same value, whatever the process's locale.
std::string WritePanelState(std::string_view header, const std::vector<StateRecord>& records);

// Texts as they stand in the file: control characters, "\" and DEL escaped.
std::string EscapeStateText(std::string_view text);
// The text back, or std::nullopt for a bad escape or a raw control character.
std::optional<std::string> UnescapeStateText(std::string_view text);

}  // namespace solvanti::ui
