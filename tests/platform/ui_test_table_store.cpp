// The compact cell store against a plain reference, through many mixed changes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ui/ui_table_store.h"

using solvanti::ui::CellStyle;
using solvanti::ui::TableStore;

namespace {
// Applies the same random changes to TableStore and to plain nested vectors and compares the text
// and style of every cell at intervals, so the vectors say what the compact store must hold. Rows
// and columns count from 0 here. A second test fills rows one cell at a time and looks mainly at
// the memory reserved.
struct Reference {
    std::vector<std::vector<std::string>> texts;
    std::vector<std::vector<CellStyle>> styles;
};

void ExpectSame(const TableStore& store, const Reference& ref, int step) {
    // The row counts are compared first, since the loops index the reference by the store's count.
    // A failed assertion leaves this function, not the calling test; step -1 marks the comparison
    // at the end.
    ASSERT_EQ(store.rows(), static_cast<int>(ref.texts.size())) << "step " << step;
    for (int r = 0; r < store.rows(); ++r) {
        for (int c = 0; c < store.columns(); ++c) {
            ASSERT_EQ(store.text(r, c), ref.texts[r][c])
                << "step " << step << " cell " << r << "," << c;
            ASSERT_EQ(store.style(r, c), ref.styles[r][c]) << "step " << step;
        }
    }
}
}  // namespace

TEST(TableStore, MatchesAPlainTableThroughMixedChanges) {
    constexpr int kColumns = 3;
    TableStore store(kColumns);
    Reference ref;
    std::mt19937 rng(12345);
    // Needs n of at least 1, as a remainder by 0 is undefined. The fixed seed makes a failing step
    // repeatable.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto text = [&] {
        // Empty, short and long texts (long ones need more than one length byte).
        const int kind = pick(4);
        // Lengths are 0, 1 to 12, or 130 to 429.
        const int length = kind == 0 ? 0 : kind == 3 ? 130 + pick(300) : 1 + pick(12);
        std::string s;
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>('a' + pick(26)));
        return s;
    };
    for (int step = 0; step < 6000; ++step) {
        const int rows = store.rows();
        const int op = pick(10);
        // An empty table gets a row whatever was drawn, so the branches that call pick(rows) have
        // a row to work on.
        if (op <= 1 || rows == 0) {
            std::vector<std::string> row;
            // The limit is drawn again before each text, and the row ends up with 0 to 3 of them.
            // Cells not given must read as empty but still take the row's justification, as the
            // padded reference does.
            for (int c = 0; c < pick(kColumns + 1); ++c) row.push_back(text());
            const auto justify = static_cast<std::uint8_t>(pick(4));
            store.appendRow(row, justify);
            row.resize(kColumns);
            ref.texts.push_back(row);
            CellStyle s;
            s.justify = justify;
            ref.styles.push_back(std::vector<CellStyle>(kColumns, s));
        } else if (op <= 5) {
            const int r = pick(rows), c = pick(kColumns);
            const std::string t = text();
            store.setText(r, c, t);
            ref.texts[r][c] = t;
        } else if (op == 6) {
            const int r = pick(rows), c = pick(kColumns);
            CellStyle s{static_cast<std::uint32_t>(pick(2) ? 0xFF0000 : 0xFFFFFF),
                        static_cast<std::uint8_t>(pick(4))};
            store.setStyle(r, c, s);
            ref.styles[r][c] = s;
        } else if (op == 7) {
            // The position may equal rows, which inserts at the end.
            const int at = pick(rows + 1), n = 1 + pick(3);
            store.insertRows(at, n);
            ref.texts.insert(ref.texts.begin() + at, n, std::vector<std::string>(kColumns));
            ref.styles.insert(ref.styles.begin() + at, n, std::vector<CellStyle>(kColumns));
        } else if (op == 8) {
            // Keeps the range inside the table: with 5 rows and at 4, n can only be 1.
            const int at = pick(rows), n = 1 + pick(std::min(3, rows - at));
            store.removeRows(at, n);
            ref.texts.erase(ref.texts.begin() + at, ref.texts.begin() + at + n);
            ref.styles.erase(ref.styles.begin() + at, ref.styles.begin() + at + n);
        } else {
            // The logger's pattern: a new empty row, then its cells one by one.
            store.insertRows(rows, 1);
            ref.texts.push_back(std::vector<std::string>(kColumns));
            ref.styles.push_back(std::vector<CellStyle>(kColumns));
            for (int c = 0; c < kColumns; ++c) {
                const std::string t = text();
                // rows was read before the insertion, so it is the index of the new row.
                store.setText(rows, c, t);
                ref.texts[rows][c] = t;
            }
        }
        if (step % 500 == 0) ExpectSame(store, ref, step);
    }
    ExpectSame(store, ref, -1);
    store.removeRows(0, store.rows());
    EXPECT_EQ(store.rows(), 0);
}

TEST(TableStore, FillingTheNewestRowCellByCellWastesNoSpace) {
    TableStore store(6);
    const std::string cells[] = {"123", "05.03.2017", "14:02:07", "812", "23.45", "21.5"};
    for (int r = 0; r < 20000; ++r) {
        store.insertRows(r, 1);
        for (int c = 0; c < 6; ++c) store.setText(r, c, cells[c]);
    }
    // 20000 rows of ~39 bytes each fit in one 1 MiB block plus the row records.
    EXPECT_LE(store.bytesReserved(), (1u << 20) + 20000u * 16u);
    EXPECT_EQ(store.text(19999, 1), "05.03.2017");
}
