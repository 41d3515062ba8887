#pragma once
// The cells of a table, compact: the texts of a row are packed together (length-prefixed)
// in large shared blocks, and a row points at its packed texts plus one shared "style"
// (background colour and alignment of every cell). Rows with the same look share one
// style, so a table of a million logged rows carries one style, not one per cell.
//
// Rewriting the row that was packed last reuses its space, so the logger's pattern
// (append a row, then fill its cells one by one) leaves no garbage. Rows and columns are
// counted from 0 here. No Qt, no locking: the owner (the table model) serialises access.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solvanti::ui {

// A cell's background unless the program sets another (white, as the table attributes say;
// drawn in the theme's base colour).
constexpr std::uint32_t kDefaultCellBackground = 0xFFFFFF;

struct CellStyle {
    std::uint32_t background = kDefaultCellBackground;
    std::uint8_t justify = 1;  // VAL_CENTER_LEFT_JUSTIFIED
    bool operator==(const CellStyle&) const = default;
};

class TableStore {
  public:
    explicit TableStore(int columns);

    int rows() const { return static_cast<int>(rows_.size()); }
    int columns() const { return columns_; }

    // Valid until the next change of the store.
    std::string_view text(int row, int column) const;
    void setText(int row, int column, std::string_view text);
    CellStyle style(int row, int column) const;
    void setStyle(int row, int column, CellStyle style);

    // Empty cells with the default style.
    void insertRows(int at, int count);
    void removeRows(int at, int count);
    // One row at the end: these texts (missing ones empty) and this alignment for all cells.
    void appendRow(std::span<const std::string> texts, std::uint8_t justify);

    // Bytes held for texts (live and garbage) and row records, for measurements.
    std::size_t bytesReserved() const;

  private:
    struct Row {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::uint32_t style = 0;
    };
    struct Block {
        std::unique_ptr<char[]> data;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
    };

    std::vector<std::string_view> unpack(const Row& row) const;
    // Packs the cells into the blocks and points the row at them.
    void store(Row& row, const std::vector<std::string_view>& cells);
    void release(const Row& row);
    void compactIfWasteful();
    std::uint32_t intern(const std::vector<CellStyle>& styles);
    std::uint32_t uniformStyle(std::uint8_t justify);

    int columns_;
    std::deque<Row> rows_;
    std::vector<Block> blocks_;
    std::size_t liveBytes_ = 0;
    std::size_t garbageBytes_ = 0;
    std::string scratch_;

    std::vector<std::vector<CellStyle>> styles_;  // id 0: every cell default
    std::map<std::string, std::uint32_t> styleIds_;
    std::uint32_t uniformCache_[4] = {0, 0, 0, 0};
    bool uniformKnown_[4] = {false, false, false, false};
};

}  // namespace solvanti::ui
