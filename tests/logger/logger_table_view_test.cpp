// The logger's table as the user sees it at the edges where a computed geometry goes wrong:
// the newest row kept in view while logging, clicks and keys landing on the cell under them at
// the end of a large table, and an emptied table. Its answers are held against Qt's own table
// view over the same rows where both can answer.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <array>
#include <string>

#include "harness/app_harness.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"
#include "ui/ui_widgets.h"

namespace {

class LoggerTableView : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        view = qobject_cast<QTableView*>(solvanti::ui::ControlWidget(MeasurementPage, LoggerTable));
        ASSERT_NE(view, nullptr);
        auto* tabs = qobject_cast<QTabWidget*>(solvanti::ui::ControlWidget(MainPanel, MainTabs));
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(view)) tabs->setCurrentIndex(i);
        ASSERT_TRUE(view->isVisible());
        DeleteTableRows(MeasurementPage, LoggerTable, 1, -1);
        settle();
    }

    static void settle() {
        ProcessDrawEvents();
        QApplication::processEvents();
    }

    // Rows numbered on from what the table holds, as the logger fills it: "N" in the first
    // column, the rest of a reading after it.
    static void append(int count) {
        int rows = 0;
        GetNumTableRows(MeasurementPage, LoggerTable, rows);
        std::array<std::string, 6> cells{"", "05.03.2017", "14:02:07", "812", "23.45", "21.5"};
        for (int i = 1; i <= count; ++i) {
            cells[0] = std::to_string(rows + i);
            AppendTableRow(MeasurementPage, LoggerTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
        }
    }

    // The logger's tick for the table: a row, made the active cell.
    static void log_row() {
        append(1);
        int rows = 0;
        GetNumTableRows(MeasurementPage, LoggerTable, rows);
        SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(1, rows));
        settle();
    }

    int rows() const { return view->model()->rowCount(); }
    QString text_at(QPoint p) const { return view->indexAt(p).data().toString(); }
    // The index text of the lowest row wholly in the viewport.
    QString bottom_row_text() const {
        const int column = view->columnViewportPosition(0) + 5;
        const int h = view->viewport()->height();
        for (int y = h - 1; y >= 0; --y) {
            const QModelIndex at = view->indexAt(QPoint(column, y));
            if (at.isValid() && view->visualRect(at).bottom() < h) return at.data().toString();
        }
        return {};
    }

    QTableView* view = nullptr;
};

TEST_F(LoggerTableView, WhileLoggingTheNewestRowIsTheLastOneInViewAtAnySize) {
    for (int start : {0, 30, 150000}) {
        SCOPED_TRACE(start);
        DeleteTableRows(MeasurementPage, LoggerTable, 1, -1);
        append(start);
        settle();
        for (int tick = 1; tick <= 3; ++tick) {
            log_row();
            const QString newest = QString::number(start + tick);
            EXPECT_EQ(bottom_row_text(), newest);
            const QRect last = view->visualRect(view->model()->index(rows() - 1, 0));
            EXPECT_GE(last.top(), 0);
            EXPECT_LE(last.bottom(), view->viewport()->height());
            EXPECT_EQ(text_at(last.center()), newest);
            EXPECT_EQ(view->currentIndex().row(), rows() - 1);
        }
    }
}

// Where Qt's own view can answer (a thousand rows), ours puts every cell where it does: the
// same rectangles and the same cell under each point, scrolled to the end, to the middle and to
// the top.
TEST_F(LoggerTableView, CellsSitWhereQtsOwnViewPutsThem) {
    append(1000);
    settle();
    // Ours works the rows out from their numbers: its row header holds no row.
    ASSERT_EQ(view->verticalHeader()->count(), 0);
    QTableView plain;
    plain.setModel(view->model());
    plain.verticalHeader()->hide();
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(view->verticalHeader()->defaultSectionSize());
    plain.horizontalHeader()->setMinimumSectionSize(view->horizontalHeader()->minimumSectionSize());
    plain.horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < view->model()->columnCount(); ++c)
        plain.setColumnWidth(c, view->columnWidth(c));
    plain.resize(view->size());
    plain.show();
    QApplication::processEvents();
    ASSERT_EQ(plain.viewport()->size(), view->viewport()->size());
    // An active cell, drawn selected.
    SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(3, 999));
    plain.selectionModel()->setCurrentIndex(view->currentIndex(),
                                            QItemSelectionModel::ClearAndSelect);
    for (int row : {999, 500, 0}) {
        SCOPED_TRACE(row);
        for (QTableView* v : {view, &plain}) {
            if (row == 999) {
                v->scrollToBottom();
            } else {
                v->scrollTo(v->model()->index(row, 0), QAbstractItemView::PositionAtTop);
            }
        }
        settle();
        ASSERT_EQ(view->verticalScrollBar()->value(), plain.verticalScrollBar()->value());
        for (int r = std::max(0, row - 40); r <= std::min(999, row + 40); ++r) {
            for (int c = 0; c < 6; ++c) {
                const QModelIndex i = view->model()->index(r, c);
                ASSERT_EQ(view->visualRect(i), plain.visualRect(i)) << r << "," << c;
            }
        }
        // What is drawn: the same pixels, cells, grid and the active cell alike.
        const QImage ours = view->viewport()->grab().toImage();
        const QImage qts = plain.viewport()->grab().toImage();
        ASSERT_FALSE(ours.isNull());
        EXPECT_TRUE(ours == qts) << "the rows are drawn as Qt's view draws them";
        const QSize s = view->viewport()->size();
        for (int y = 0; y < s.height(); y += 3)
            for (int x = 0; x < s.width(); x += 17)
                ASSERT_EQ(view->indexAt(QPoint(x, y)), plain.indexAt(QPoint(x, y)))
                    << x << "," << y;
    }
}

// A table narrower than its columns (the logger's at its least width) scrolls whole columns as
// Qt's view does: the same scroll bar, the same cells in view and the same pixels when the last
// column of the last row is brought into view and back to the first.
TEST_F(LoggerTableView, ANarrowTableScrollsItsColumnsAsQtsViewDoes) {
    solvanti::ui::TableView narrow;
    narrow.setProperty("columns", 6);
    narrow.setProperty("columnTitles", "Index;Date;Time;Counts;Water content [%];Temperature");
    narrow.setProperty("columnWidths", "56;90;80;70;126");
    narrow.setProperty("uniformRows", true);
    narrow.configureFromProperties();
    narrow.verticalHeader()->hide();
    ASSERT_TRUE(narrow.uniformRows());
    const std::array<std::string, 6> cells{"7", "05.03.2017", "14:02:07", "812", "23.45", "21.5"};
    for (int i = 0; i < 500; ++i) narrow.tableModel()->appendStoreRow(cells, 1);
    QTableView plain;
    plain.setModel(narrow.model());
    plain.verticalHeader()->hide();
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(narrow.verticalHeader()->defaultSectionSize());
    plain.horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < 6; ++c) plain.setColumnWidth(c, narrow.columnWidth(c));
    for (QTableView* v : {static_cast<QTableView*>(&narrow), &plain}) {
        v->resize(300, 160);
        v->show();
    }
    QApplication::processEvents();
    for (int column : {5, 0, 3}) {
        SCOPED_TRACE(column);
        for (QTableView* v : {static_cast<QTableView*>(&narrow), &plain})
            v->scrollTo(v->model()->index(column == 5 ? 499 : 250, column));
        QApplication::processEvents();
        EXPECT_GT(narrow.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(narrow.horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
        EXPECT_EQ(narrow.horizontalScrollBar()->value(), plain.horizontalScrollBar()->value());
        EXPECT_EQ(narrow.verticalScrollBar()->value(), plain.verticalScrollBar()->value());
        const QModelIndex target = narrow.model()->index(column == 5 ? 499 : 250, column);
        EXPECT_EQ(narrow.visualRect(target), plain.visualRect(target));
        EXPECT_TRUE(narrow.viewport()->rect().intersects(narrow.visualRect(target)));
        EXPECT_TRUE(narrow.viewport()->grab().toImage() == plain.viewport()->grab().toImage());
        EXPECT_TRUE(narrow.horizontalHeader()->grab().toImage() ==
                    plain.horizontalHeader()->grab().toImage());
    }
}

TEST_F(LoggerTableView, ClicksAndKeysLandOnTheCellAtTheEndOfALargeTable) {
    append(120000);
    log_row();  // scrolled to the end, as logging leaves it
    view->setFocus();
    QWidget* viewport = view->viewport();

    // A click on the cell two rows above the newest, Counts column.
    const QRect target = view->visualRect(view->model()->index(rows() - 3, 3));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, target.center());
    settle();
    EXPECT_EQ(view->currentIndex(), view->model()->index(rows() - 3, 3));
    EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(rows() - 3, 3)));
    EXPECT_EQ(view->currentIndex().siblingAtColumn(0).data().toString(), "119999");

    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(view, k, m);
        settle();
        const QRect at = view->visualRect(view->currentIndex());
        EXPECT_TRUE(viewport->rect().contains(at)) << "the active cell is in view";
        return view->currentIndex();
    };
    EXPECT_EQ(key(Qt::Key_Down).row(), rows() - 2);
    EXPECT_EQ(key(Qt::Key_Down).row(), rows() - 1);
    EXPECT_EQ(key(Qt::Key_Down).row(), rows() - 1);  // nothing below the newest row
    EXPECT_EQ(key(Qt::Key_Right).column(), 4);
    const int fit = viewport->height() / view->verticalHeader()->defaultSectionSize();
    EXPECT_EQ(key(Qt::Key_PageUp).row(), rows() - 1 - fit);
    EXPECT_EQ(key(Qt::Key_Up).row(), rows() - 2 - fit);
    const QModelIndex end = key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(end, view->model()->index(rows() - 1, 5));
    const QModelIndex home = key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(home, view->model()->index(0, 0));
    EXPECT_EQ(view->visualRect(home).top(), 0);
    EXPECT_EQ(text_at(QPoint(5, 2)), "1");

    // A click below the last row of a short view hits no cell.
    DeleteTableRows(MeasurementPage, LoggerTable, 3, -1);
    settle();
    const QRect second = view->visualRect(view->model()->index(1, 0));
    EXPECT_EQ(view->indexAt(QPoint(5, second.bottom() + 4)), QModelIndex());
    EXPECT_EQ(text_at(QPoint(5, second.center().y())), "2");
}

TEST_F(LoggerTableView, AClearedTableShowsNoRowsAndTheNextRowAtTheTop) {
    append(200000);
    log_row();
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    DeleteTableRows(MeasurementPage, LoggerTable, 1, -1);
    settle();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->indexAt(QPoint(5, 5)), QModelIndex());
    log_row();
    const QRect first = view->visualRect(view->model()->index(0, 0));
    EXPECT_EQ(first.top(), 0);
    EXPECT_EQ(text_at(first.center()), "1");
    EXPECT_EQ(bottom_row_text(), "1");
}

}  // namespace
