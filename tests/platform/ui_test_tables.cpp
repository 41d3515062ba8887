// Tables: what the panel file gives them, row operations, cell looks and the user's edits.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include "ui/ui_widgets.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {
// Texts of one column from the top row down. Rows count from 1 and MakePoint takes the column
// before the row, so row 3 of column 1 is MakePoint(1, 3). The cell reads use EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failed read the loop goes on
// and the result still has one entry per row.
std::vector<std::string> Column(int page, int control, int column) {
    int rows = 0;
    GetNumTableRows(page, control, rows);
    std::vector<std::string> texts;
    for (int r = 1; r <= rows; ++r) {
        std::string t;
        EXPECT_EQ(GetTableCellVal(page, control, MakePoint(column, r), t), 0);
        texts.push_back(t);
    }
    return texts;
}
}  // namespace

// These expectations repeat what the fixture's panel file holds. A change to the tables there must
// be followed here, and in the later tests that start from "1", "3" and an empty third row.
TEST_F(UiFixture, TableStartsWithThePanelFilesRowsTitlesAndTexts) {
    int rows = 0;
    ASSERT_EQ(GetNumTableRows(page0, kCalTable, rows), 0);
    EXPECT_EQ(rows, 3);
    // The last row has no text in either column and still counts as a row, so an empty string
    // stands for it.
    EXPECT_EQ(Column(page0, kCalTable, 1), (std::vector<std::string>{"1", "3", ""}));
    EXPECT_EQ(Column(page0, kCalTable, 2), (std::vector<std::string>{"2", "4", ""}));
    auto* view = static_cast<QTableView*>(widget(page0, kCalTable));
    // Qt numbers header sections from 0, so section 0 is the title of column 1 in the table calls.
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Counts");
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Water");
    EXPECT_EQ(view->model()->columnCount(), 2);
    // Starting at -1 shows that the 0 below was written by the call and was not simply left over.
    int logRows = -1;
    ASSERT_EQ(GetNumTableRows(page1, kLogTable, logRows), 0);
    EXPECT_EQ(logRows, 0);
}

// The steps build on each other. Column 1 goes from "1", "3", "" to "new", "1", "3", "" and, with
// two rows added at the end, to six rows. Deleting row 2 takes out the "1" and leaves five, the
// count that the refused calls below depend on.
TEST_F(UiFixture, RowsAreInsertedAndDeletedWhereAsked) {
    const int t = kCalTable;
    ASSERT_EQ(InsertTableRows(page0, t, 1, 1), 0);  // before row 1
    ASSERT_EQ(SetTableCellVal(page0, t, MakePoint(1, 1), "new"), 0);
    ASSERT_EQ(InsertTableRows(page0, t, -1, 2), 0);  // at the end
    EXPECT_EQ(Column(page0, t, 1), (std::vector<std::string>{"new", "1", "3", "", "", ""}));
    ASSERT_EQ(DeleteTableRows(page0, t, 2, 1), 0);
    EXPECT_EQ(Column(page0, t, 1), (std::vector<std::string>{"new", "3", "", "", ""}));
    // The second column shows that whole rows move: "4" still stands beside "3" after the insert
    // and the delete.
    EXPECT_EQ(Column(page0, t, 2), (std::vector<std::string>{"", "4", "", "", ""}));

    // The calls run while this list is being filled, in the order written, and the loop below
    // looks at the stored codes. With five rows, inserting at row 7 would leave a gap, and
    // deleting three rows from row 4 would reach a row 6 that does not exist.
    struct Case {
        const char* what;
        int rc;
    } refused[] = {
        {"insert before row 0", InsertTableRows(page0, t, 0, 1)},
        {"insert past the end + 1", InsertTableRows(page0, t, 7, 1)},
        {"negative count", InsertTableRows(page0, t, 1, -2)},
        {"delete past the end", DeleteTableRows(page0, t, 4, 3)},
        {"delete row 0", DeleteTableRows(page0, t, 0, 1)},
        {"cell column 3", SetTableCellVal(page0, t, MakePoint(3, 1), "x")},
        {"cell row 0", SetTableCellVal(page0, t, MakePoint(1, 0), "x")},
        {"cell past the last row", SetTableCellVal(page0, t, MakePoint(1, 6), "x")},
    };
    for (const Case& c : refused) EXPECT_EQ(c.rc, kUiBadCell) << c.what;
    // Five rows are still there, so a refused delete does not remove the part that would have
    // fitted, here rows 4 and 5.
    int rows = 0;
    GetNumTableRows(page0, t, rows);
    EXPECT_EQ(rows, 5);

    // A count of -1 stands for the rows from the given one to the end.
    ASSERT_EQ(DeleteTableRows(page0, t, 1, -1), 0);  // every row
    GetNumTableRows(page0, t, rows);
    EXPECT_EQ(rows, 0);
    // Row 1 does not exist here, yet the call returns 0, so code may clear a table without asking
    // first whether it has rows.
    EXPECT_EQ(DeleteTableRows(page0, t, 1, -1), 0);  // an empty table stays empty
    // A control that is no table gives kUiWrongType; kUiBadCell is kept for positions and values
    // that a table refuses.
    EXPECT_EQ(GetNumTableRows(panel, kSpin, rows), kUiWrongType);
}

TEST_F(UiFixture, CellColoursAndAlignmentAreShownPerCell) {
    const int t = kCalTable;
    int colour = 0, justify = -1;
    // A cell that was given no colour reads as white, although the model hands the view no brush
    // for it, as the checks on cell (0, 0) below show.
    ASSERT_EQ(GetTableCellAttribute(page0, t, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, colour), 0);
    EXPECT_EQ(colour, 0xFFFFFF);
    // Two different cells get one attribute apiece, so a value stored for a whole row, column or
    // table would show up in a neighbour.
    ASSERT_EQ(SetTableCellAttribute(page0, t, MakePoint(2, 1), ATTR_TEXT_BGCOLOR, 0xFF0000), 0);
    ASSERT_EQ(SetTableCellAttribute(page0, t, MakePoint(1, 2), ATTR_CELL_JUSTIFY,
                                    VAL_CENTER_CENTER_JUSTIFIED),
              0);
    ASSERT_EQ(GetTableCellAttribute(page0, t, MakePoint(2, 1), ATTR_TEXT_BGCOLOR, colour), 0);
    EXPECT_EQ(colour, 0xFF0000);
    ASSERT_EQ(GetTableCellAttribute(page0, t, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, colour), 0);
    EXPECT_EQ(colour, 0xFFFFFF) << "the neighbour keeps its colour";
    ASSERT_EQ(GetTableCellAttribute(page0, t, MakePoint(1, 2), ATTR_CELL_JUSTIFY, justify), 0);
    EXPECT_EQ(justify, VAL_CENTER_CENTER_JUSTIFIED);

    // The model's index takes the row first and counts from 0, the reverse of MakePoint:
    // MakePoint(2, 1) is index(0, 1), and MakePoint(1, 2) is index(1, 0).
    QAbstractItemModel* model = static_cast<QTableView*>(widget(page0, t))->model();
    EXPECT_EQ(model->data(model->index(0, 1), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(255, 0, 0));
    // A coloured cell brings its own text colour. With the theme's text colour, a dark theme could
    // put light text on a light cell.
    EXPECT_EQ(model->data(model->index(0, 1), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0, 0, 0))
        << "black text on the red cell";
    // A white cell is the theme's: the view paints it in its base and text colours, so a
    // dark theme shows no white cells.
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->data(model->index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignCenter);
    // Text written later leaves the colour as it is.
    SetTableCellVal(page0, t, MakePoint(2, 1), "12");
    GetTableCellAttribute(page0, t, MakePoint(2, 1), ATTR_TEXT_BGCOLOR, colour);
    EXPECT_EQ(colour, 0xFF0000);

    // Three ways to be refused with the same code: an alignment number that is not known, a colour
    // below 0, and an attribute that belongs to controls and not to cells.
    EXPECT_EQ(SetTableCellAttribute(page0, t, MakePoint(1, 1), ATTR_CELL_JUSTIFY, 9), kUiBadCell);
    EXPECT_EQ(SetTableCellAttribute(page0, t, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, -1), kUiBadCell);
    EXPECT_EQ(SetTableCellAttribute(page0, t, MakePoint(1, 1), ATTR_DIMMED, 1), kUiBadCell);
}

// Drives the view as a user would, with mouse and keys, since texts set by code raise no events.
TEST_F(UiFixture, UserCellEditGivesValueChangedThenCommitWithRowAndColumn) {
    // The window must be visible and the table's page on display first, because the clicks below
    // need the cell's place on the screen.
    show();
    DisplayPanel(page0);
    auto* view = static_cast<QTableView*>(widget(page0, kCalTable));
    const QModelIndex cell = view->model()->index(1, 0);  // row 2, column 1
    // visualRect is in the coordinates of the viewport, so the clicks go to the viewport and not
    // to the view around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    // The open editor has the keyboard focus. If no editor opened, the cast gives null and the
    // ASSERT stops the test before the pointer is used.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "a double-click opens the cell for typing";
    // The cell holds "3". Selecting it makes the typed "77" replace the old text instead of
    // joining it.
    editor->selectAll();
    QTest::keyClicks(editor, "77");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits an editor's text from its queue
    // The click that began it is an event of its own (a table of choices acts on it).
    EXPECT_EQ(Events(), (std::vector<Event>{{page0, kCalTable, EVENT_LEFT_CLICK, 2, 1},
                                            {page0, kCalTable, EVENT_VAL_CHANGED, 2, 1},
                                            {page0, kCalTable, EVENT_COMMIT, 2, 1}}));
    std::string text;
    // An event ends with row, then column, while MakePoint wants the column first: the 2, 1 above
    // and MakePoint(1, 2) are the same cell.
    GetTableCellVal(page0, kCalTable, MakePoint(1, 2), text);
    EXPECT_EQ(text, "77");
}

TEST_F(UiFixture, TableNotMarkedEditableTakesNoTyping) {
    show();
    // The log table starts without rows, so one is appended to have a real cell whose flags can be
    // asked.
    std::vector<std::string> row{"1", "a"};
    ASSERT_EQ(AppendTableRow(page1, kLogTable, row, VAL_CENTER_CENTER_JUSTIFIED), 0);
    auto* view = static_cast<QTableView*>(widget(page1, kLogTable));
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable);
    // Two locks are checked: the model does not offer the cell for editing, and the view has no
    // mouse or key action that would open an editor.
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The log table has six columns. A shorter list leaves the rest of its row empty, a longer one is
// refused.
TEST_F(UiFixture, AppendedRowsCarryTheirTextsAndAlignment) {
    const int t = kLogTable;
    std::vector<std::string> full{"1", "05.03.2017", "14:02:07", "812", "23.45", "21.5"};
    std::vector<std::string> part{"2", "06.03.2017"};
    std::vector<std::string> tooMany(7, "x");
    ASSERT_EQ(AppendTableRow(page1, t, full, VAL_CENTER_CENTER_JUSTIFIED), 0);
    ASSERT_EQ(AppendTableRow(page1, t, part, VAL_CENTER_RIGHT_JUSTIFIED), 0);
    EXPECT_EQ(AppendTableRow(page1, t, tooMany, VAL_CENTER_CENTER_JUSTIFIED), kUiBadCell);
    EXPECT_EQ(AppendTableRow(page1, t, full, 17), kUiBadCell);
    // Two rows, so neither the list of seven texts nor the unknown alignment 17 left a row behind.
    int rows = 0;
    GetNumTableRows(page1, t, rows);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(Column(page1, t, 2), (std::vector<std::string>{"05.03.2017", "06.03.2017"}));
    EXPECT_EQ(Column(page1, t, 6), (std::vector<std::string>{"21.5", ""}));
    int justify = 0;
    // Cell 6 of the second row received no text and still has the row's alignment, so the
    // alignment goes to the whole row and not just to the cells that were filled.
    GetTableCellAttribute(page1, t, MakePoint(6, 2), ATTR_CELL_JUSTIFY, justify);
    EXPECT_EQ(justify, VAL_CENTER_RIGHT_JUSTIFIED);
    // The logger's other path: an empty row, then its cells one by one.
    ASSERT_EQ(InsertTableRows(page1, t, -1, 1), 0);
    // Columns count from 1 and the vector from 0, hence c - 1. Row 3 is the one just added at the
    // end.
    for (int c = 1; c <= 6; ++c) SetTableCellVal(page1, t, MakePoint(c, 3), full[c - 1].c_str());
    EXPECT_EQ(Column(page1, t, 4), (std::vector<std::string>{"812", "", "812"}));
}

TEST_F(UiFixture, ActiveCellBecomesCurrentAndTheNewestRowIsShown) {
    show();
    DisplayPanel(page1);
    const int t = kLogTable;
    std::vector<std::string> row{"1"};
    // Enough rows to overfill the view, so that the last one is out of sight until the table
    // scrolls to it.
    for (int i = 0; i < 500; ++i) AppendTableRow(page1, t, row, VAL_CENTER_CENTER_JUSTIFIED);
    ASSERT_EQ(SetActiveTableCell(page1, t, MakePoint(1, 500)), 0);
    // Lets pending layout and scrolling finish before the cell's position is read.
    ProcessDrawEvents();
    auto* view = static_cast<QTableView*>(widget(page1, t));
    EXPECT_EQ(view->currentIndex().row(), 499);
    // A cell that is partly visible passes, as intersects asks for an overlap and not for the
    // whole cell.
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    // Back near the top, to show that the view follows the active cell upwards as well as
    // downwards.
    ASSERT_EQ(SetActiveTableCell(page1, t, MakePoint(1, 3)), 0);
    ProcessDrawEvents();
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    EXPECT_EQ(SetActiveTableCell(page1, t, MakePoint(1, 501)), kUiBadCell);
}

// A block of texts in one call: row by row from its top left cell; the rest of the table stays,
// and a block that does not fit changes nothing.
TEST_F(UiFixture, ABlockOfCellTextsLandsRowByRowFromItsFirstCell) {
    const int t = kCalTable;  // 3 rows of 2: "1" "2" / "3" "4" / "" ""
    auto* model = static_cast<QTableView*>(widget(page0, t))->model();
    // Writing through the model stands for a user's edit, so the history has something to lose
    // when the block is set; otherwise the count of 0 below would prove little.
    ASSERT_TRUE(model->setData(model->index(0, 0), QString("7"), Qt::EditRole));  // the user's
    const std::vector<std::string> four{"a", "b", "c", "d"};
    // Two columns and four texts make two rows: "a" and "b" go to row 2, "c" and "d" to row 3. Row
    // 1 keeps the "7" and the "2".
    ASSERT_EQ(SetTableCellTexts(page0, t, MakePoint(1, 2), 2, four), 0);
    EXPECT_EQ(Column(page0, t, 1), (std::vector<std::string>{"7", "a", "c"}));
    EXPECT_EQ(Column(page0, t, 2), (std::vector<std::string>{"2", "b", "d"}));
    // The code's texts end the user's history, as a single cell's do.
    EXPECT_EQ(
        static_cast<solvanti::ui::TableView*>(widget(page0, t))->tableModel()->history().count(),
        0);
    // A block one column wide runs down column 2. The empty text is written like others and wipes
    // the "b".
    ASSERT_EQ(SetTableCellTexts(page0, t, MakePoint(2, 1), 1, std::vector<std::string>{"x", ""}),
              0);
    EXPECT_EQ(Column(page0, t, 2), (std::vector<std::string>{"x", "", "d"}));
    // No texts are zero whole rows, which is accepted with 0, unlike the width of 0 refused below.
    ASSERT_EQ(SetTableCellTexts(page0, t, MakePoint(1, 1), 2, {}), 0);  // nothing to set

    // Here the arguments are stored and the calls are made in the loop. Four texts from row 3
    // would need a row 4, two columns from column 2 a column 3, and three texts do not fill rows
    // of two.
    struct Case {
        const char* what;
        Point first;
        int columns;
        std::vector<std::string> texts;
    } refused[] = {
        {"past the last row", MakePoint(1, 3), 2, four},
        {"past the last column", MakePoint(2, 1), 2, {"p", "q"}},
        {"not whole rows", MakePoint(1, 1), 2, {"p", "q", "r"}},
        {"no columns", MakePoint(1, 1), 0, {"p"}},
        {"row 0", MakePoint(1, 0), 2, {"p", "q"}},
        {"column 0", MakePoint(0, 1), 1, {"p"}},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(SetTableCellTexts(page0, t, c.first, c.columns, c.texts), kUiBadCell) << c.what;
    }
    // Both columns are as before the refused calls. A block that was written as far as it fitted
    // would have left an "a" or a "p" here.
    EXPECT_EQ(Column(page0, t, 1), (std::vector<std::string>{"7", "a", "c"}));
    EXPECT_EQ(Column(page0, t, 2), (std::vector<std::string>{"x", "", "d"}));
}
