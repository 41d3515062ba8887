/*
 * Packs the texts of a row into one run of length-prefixed bytes at the end of the last block, and
 * keeps in the row where that run lies and the id of its style list. Changing a cell unpacks the
 * row, releases the old run and stores a new one; runs left behind count as garbage until
 * compaction copies the live rows into new blocks. Style lists are found again by their bytes and
 * are not removed, so an id keeps its meaning. Row and column arguments must be in range: they are
 * not checked here.
 */
#include "ui/ui_table_store.h"

#include <algorithm>
#include <cstring>

namespace solvanti::ui {

namespace {
constexpr std::uint32_t kBlockSize = 1u << 20;

// Seven bits to a byte, the lowest first, with the high bit set while more follow: 5 becomes 05,
// and 300 becomes AC 02 (300 & 0x7F is 0x2C, plus 0x80; 300 >> 7 is 2). Zero takes one byte too.
void PutLength(std::string& out, std::size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

// Leaves p on the first byte of the text, where callers go on reading. On entry p must stand on a
// prefix written by PutLength.
std::size_t GetLength(const char*& p) {
    std::size_t n = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return n;
        shift += 7;
    }
}
}  // namespace

TableStore::TableStore(int columns) : columns_(std::max(columns, 1)) {
    // Id 0 has to be the all-default list, because a new Row{} refers to it.
    styles_.push_back(std::vector<CellStyle>(columns_));
    std::string key(reinterpret_cast<const char*>(styles_[0].data()),
                    styles_[0].size() * sizeof(CellStyle));
    styleIds_.emplace(std::move(key), 0);
}

std::vector<std::string_view> TableStore::unpack(const Row& row) const {
    std::vector<std::string_view> cells(columns_);
    // Length 0 means nothing was packed, so block and offset hold no position to read.
    if (row.length == 0) return cells;
    const char* p = blocks_[row.block].data.get() + row.offset;
    for (int c = 0; c < columns_; ++c) {
        const std::size_t n = GetLength(p);
        cells[c] = std::string_view(p, n);
        p += n;
    }
    return cells;
}

std::string_view TableStore::text(int row, int column) const {
    const Row& r = rows_[row];
    if (r.length == 0) return {};
    const char* p = blocks_[r.block].data.get() + r.offset;
    // The right side runs first and moves p past the prefix; += then skips the text itself.
    for (int c = 0; c < column; ++c) p += GetLength(p);
    const std::size_t n = GetLength(p);
    return std::string_view(p, n);
}

void TableStore::release(const Row& row) {
    if (row.length == 0) return;
    liveBytes_ -= row.length;
    Block& last = blocks_.back();
    // Space can be handed back only at the fill mark: with used at 500, a run of 40 bytes at
    // offset 460 sets it back to 460. An earlier run has others after it.
    if (row.block == blocks_.size() - 1 && row.offset + row.length == last.used) {
        last.used = row.offset;  // the newest row gives its space back
    } else {
        garbageBytes_ += row.length;
    }
}

void TableStore::store(Row& row, const std::vector<std::string_view>& cells) {
    bool allEmpty = true;
    for (auto cell : cells) allEmpty = allEmpty && cell.empty();
    if (allEmpty) {
        row.length = 0;  // an empty row holds no bytes at all
        return;
    }
    scratch_.clear();
    for (auto cell : cells) {
        PutLength(scratch_, cell.size());
        scratch_.append(cell);
    }
    const auto n = static_cast<std::uint32_t>(scratch_.size());
    // A run lies whole in one block, since readers walk it with a single pointer; a remainder too
    // small for it stays unused.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < n) {
        Block block;
        // A row of more than 1 MiB gets a block of exactly its own size.
        block.capacity = std::max(kBlockSize, n);
        // Not zeroed: a block's pages become resident as rows are written into them, so a
        // table of a few rows holds a few kilobytes, not the whole megabyte (1 MiB of every
        // start's memory for the settings table alone).
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    Block& b = blocks_.back();
    std::memcpy(b.data.get() + b.used, scratch_.data(), n);
    row.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    row.offset = b.used;
    row.length = n;
    b.used += n;
    liveBytes_ += n;
}

void TableStore::setText(int row, int column, std::string_view text) {
    Row& r = rows_[row];
    std::vector<std::string_view> cells = unpack(r);
    // The old texts may sit in the space that release() hands back, so copy them first.
    std::vector<std::string> copies(cells.begin(), cells.end());
    copies[column] = std::string(text);
    std::vector<std::string_view> views(copies.begin(), copies.end());
    release(r);
    store(r, views);
    compactIfWasteful();
}

void TableStore::compactIfWasteful() {
    // Copying pays once garbage reaches 4 MiB and also the size of the live bytes: beside 10 MiB
    // of live texts, 6 MiB of garbage waits.
    if (garbageBytes_ < (4u << 20) || garbageBytes_ < liveBytes_) return;
    std::vector<Block> old;
    // The old blocks must outlive the loop, as the cells stored again are views into them.
    old.swap(blocks_);
    liveBytes_ = 0;
    garbageBytes_ = 0;
    for (Row& r : rows_) {
        if (r.length == 0) continue;
        const char* p = old[r.block].data.get() + r.offset;
        std::vector<std::string_view> cells(columns_);
        for (int c = 0; c < columns_; ++c) {
            const std::size_t n = GetLength(p);
            cells[c] = std::string_view(p, n);
            p += n;
        }
        store(r, cells);
    }
}

CellStyle TableStore::style(int row, int column) const {
    return styles_[rows_[row].style][column];
}

std::uint32_t TableStore::intern(const std::vector<CellStyle>& styles) {
    std::string key(reinterpret_cast<const char*>(styles.data()),
                    styles.size() * sizeof(CellStyle));
    auto it = styleIds_.find(key);
    if (it != styleIds_.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(styles_.size());
    styles_.push_back(styles);
    styleIds_.emplace(std::move(key), id);
    return id;
}

void TableStore::setStyle(int row, int column, CellStyle style) {
    Row& r = rows_[row];
    if (styles_[r.style][column] == style) return;
    std::vector<CellStyle> styles = styles_[r.style];
    styles[column] = style;
    r.style = intern(styles);
}

std::uint32_t TableStore::uniformStyle(std::uint8_t justify) {
    const int slot = justify & 3;
    if (!uniformKnown_[slot]) {
        CellStyle cell;
        cell.justify = justify;
        uniformCache_[slot] = intern(std::vector<CellStyle>(columns_, cell));
        uniformKnown_[slot] = true;
    }
    return uniformCache_[slot];
}

void TableStore::insertRows(int at, int count) {
    rows_.insert(rows_.begin() + at, static_cast<std::size_t>(count), Row{});
}

void TableStore::removeRows(int at, int count) {
    for (int i = at; i < at + count; ++i) {
        const Row& r = rows_[i];
        if (r.length == 0) continue;
        liveBytes_ -= r.length;
        // Counted as garbage even for the newest run, as the fill mark is not moved here.
        garbageBytes_ += r.length;
    }
    rows_.erase(rows_.begin() + at, rows_.begin() + at + count);
    if (rows_.empty()) {
        // No row points into a block now, so all go at once, whatever the threshold.
        blocks_.clear();
        liveBytes_ = 0;
        garbageBytes_ = 0;
    } else {
        compactIfWasteful();
    }
}

void TableStore::appendRow(std::span<const std::string> texts, std::uint8_t justify) {
    std::vector<std::string_view> cells(columns_);
    for (std::size_t c = 0; c < texts.size() && c < cells.size(); ++c) cells[c] = texts[c];
    Row r;
    r.style = uniformStyle(justify);
    store(r, cells);
    rows_.push_back(r);
}

// Counts whole blocks, not the bytes used: the first short row adds a full 1 MiB.
std::size_t TableStore::bytesReserved() const {
    std::size_t total = rows_.size() * sizeof(Row);
    for (const Block& b : blocks_) total += b.capacity;
    return total;
}

}  // namespace solvanti::ui
