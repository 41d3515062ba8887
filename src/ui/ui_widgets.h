#pragma once
// The three control kinds that the panel file names as promoted classes: the LED, the
// table (a QTableView over our compact model) and the graph (drawn by a Qt Charts view from a
// module loaded when it is first shown: ui_graph_chart.h).

#include <QAbstractTableModel>
#include <QAction>
#include <QList>
#include <QPointF>
#include <QSpinBox>
#include <QStringList>
#include <QTableView>
#include <QUndoStack>
#include <QValidator>
#include <QWidget>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/ui_accessible.h"
#include "ui/ui_graph_chart.h"
#include "ui/ui_table_store.h"

class QPainter;
class QStyleOptionViewItem;

namespace solvanti::ui {

class Led : public QWidget {
    Q_OBJECT
  public:
    explicit Led(QWidget* parent = nullptr);
    void setOnColor(int rgb);
    int onColor() const { return onColor_; }
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return QSize(20, 20); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int onColor_ = 0x00FF00;
    bool on_ = true;  // an LED that is never switched shows the colour it is given
};

// A whole number typed and shown in hexadecimal: upper-case digits, zero-padded to the width
// of the field (the `hexDigits` property: 6 for a 24-bit address shows 00ABCD), so that what
// the user reads is what goes on the wire.
class HexSpinBox : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int hexDigits READ hexDigits WRITE setHexDigits)
  public:
    explicit HexSpinBox(QWidget* parent = nullptr);
    int hexDigits() const { return digits_; }
    void setHexDigits(int digits);

  protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;

  private:
    int digits_ = 2;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TableModel(int columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the view's editor calls this: it is the user's edit.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The code's own changes (rows and columns from 0); they raise no event.
    TableStore& store() { return store_; }
    void setCellText(int row, int column, std::string_view text);
    // The texts of a block of cells, row by row, `columns` to a row, from (row, column) on:
    // as setCellText on each, with one change signal for the block.
    void setCellTexts(int row, int column, int columns, std::span<const std::string> texts);
    void setCellStyle(int row, int column, CellStyle style);
    void insertStoreRows(int at, int count);
    void removeStoreRows(int at, int count);
    void appendStoreRow(std::span<const std::string> texts, std::uint8_t justify);

    void setTitles(const QStringList& titles) { titles_ = titles; }
    void setEditable(bool editable) { editable_ = editable; }
    // Per column, what a cell of any other background than white is told to be wrong with
    // (its tooltip).
    void setInvalidCellTips(const QStringList& tips) { invalidTips_ = tips; }

    // The user's edits, to be undone and done again. Texts that the code writes outside an
    // edit (a curve read, a file loaded) end the history: an older edit undone on top of them
    // would mix two curves.
    QUndoStack& history() { return history_; }
    // Puts a text into a cell as if the user had typed it (undo and redo).
    void replayEdit(int row, int column, const QString& text);

    // The user's changes of whole rows, each one step of the history; the table keeps its
    // number of rows, and a cell's colour moves with its text. Insert: an empty row (white)
    // at `row`, the rows from there down one, the last one dropped; refused (false) while the
    // last row holds a text. Delete: the row goes, the rows below it up one, an empty row
    // at the end. Sort: the rows holding a text in order of the whole number that the text of
    // `column` starts with (rows without one after those with, each kind in table order),
    // the empty rows last. Rows and columns from 0.
    bool insertRowKeepingCount(int row);
    void deleteRowKeepingCount(int row);
    void sortRowsByNumber(int column);
    // A snapshot of every row, its texts and its cells' styles.
    struct RowsState {
        std::vector<std::vector<std::string>> texts;
        std::vector<std::vector<CellStyle>> styles;
    };
    RowsState rowsState() const;
    // Puts the rows of a snapshot back (undo and redo of a row change).
    void replayRows(const RowsState& state);

  signals:
    // The user changed the text of a cell (row and column from 1).
    void userEdited(int row, int column);
    // An edit was undone or done again in this cell (row and column from 0).
    void replayed(int row, int column);
    // Rows were inserted, deleted or sorted by the user, or such a change undone or done
    // again; `row` (from 1) is where it happened, 0 for a sort.
    void rowsRearranged(int row);

  private:
    void emitUserEdit(int row, int column);
    void pushRows(const RowsState& before, int row);

    TableStore store_;
    QStringList titles_;
    QStringList invalidTips_;
    bool editable_ = false;
    int inUserEdit_ = 0;
    QUndoStack history_;
};

class TableView : public QTableView {
    Q_OBJECT
  public:
    explicit TableView(QWidget* parent = nullptr);
    // Reads the dynamic properties the panel file gives (columns, rows, titles, texts).
    // An editable table with `rowEditing` inserts an empty row at the current one with the
    // Insert key and deletes it with Delete; with `sortColumn` (from 1) it sorts its rows by
    // that column's numbers; its context menu offers these and undo and redo.
    void configureFromProperties();
    TableModel* tableModel() const { return model_; }
    bool stateIsData() const { return property("stateIsData").toBool(); }

    // Whether every row has the one height and its position is worked out from its number:
    // the panel's `uniformRows`, for a table without row numbers that grows without end (the
    // logger's). Qt's own geometry keeps one vertical header item per row and, after a row is
    // added, works out every row's position again on the next scroll or paint; here a row is
    // found, drawn and scrolled to in the same time at any number of rows.
    bool uniformRows() const { return uniform_; }

    QModelIndex indexAt(const QPoint& point) const override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;
    int sizeHintForRow(int row) const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

  private:
    void addRowCommands();
    void useUniformRows();
    int rowStep() const;
    int rowsInViewport() const;
    // The content pixel at the viewport's top edge: the top row's, or, scrolled to the end,
    // the one that puts the last row's bottom on the viewport's (as Qt's view does).
    qint64 topPixel() const;
    // A row's top in viewport pixels, kept within what a QRect holds at any row count.
    int rowTop(int row) const;
    // The cell under a viewport point, with no pending layout carried out first.
    QModelIndex cellAt(const QPoint& point) const;
    void drawCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QModelIndex& hover, bool focus) const;

    TableModel* model_ = nullptr;
    bool uniform_ = false;
    bool inGeometries_ = false;
    qint64 shownTop_ = 0;         // topPixel() as the viewport's pixels last showed it
    QList<QAction*> rowActions_;  // the context menu's entries, in order (nullptr: a line)
};

// The graph: what it shows (plots, axis ranges and titles) is kept here, and the chart that
// draws it is built when the graph is first shown. Building the first chart of a process costs
// 10-20 ms (Qt Charts sets up its graphics scene) and loads Qt Charts (its module), which a
// start-up showing another page need not pay; code above the platform sees the same graph
// either way. Without the module the graph stays empty, and says why once on stderr.
class GraphView : public QWidget, public DrawsData {
    Q_OBJECT
  public:
    explicit GraphView(QWidget* parent = nullptr);
    void configureFromProperties();
    // "15 points, Counts 0 to 10000, Water content [%] 0 to 70" (per plot, with the axes'
    // titles); "no points".
    QString spokenSummary() const override;

    int addPlot(std::span<const double> x, std::span<const double> y, int color, bool points);
    // plot -1: every plot. False when there is no such plot.
    bool deletePlot(int plot);
    // Every plot removed and this one added, as deletePlot(-1) and addPlot would; returns the
    // new plot's handle. A chart that shows one plot keeps its series and gives it the new
    // points: taking a series out of a chart and putting one in rebuilds its chart item, its
    // legend marker and its axis bindings (~0.5 ms), where new points in place cost a few us.
    int replacePlots(std::span<const double> x, std::span<const double> y, int color, bool points);
    // axis 0: x, 1: y.
    void setScaling(int axis, bool automatic, double min, double max);
    void scaling(int axis, bool& automatic, double& min, double& max) const;
    struct Plot {
        QList<QPointF> points;
        int color;
        bool pointsVisible;
        int series;  // the chart's id of its line; 0 until the chart is built
        // Whether the chart held no other series when this one was added: the chart's theme
        // styles a series by its place among the others, so only such a series looks as a
        // fresh one would once it is the only one.
        bool addedAlone;
    };
    const std::map<int, Plot>& plots() const { return plots_; }
    // Whether the chart has been built (it is, once the graph has been shown).
    bool chartBuilt() const { return chart_ != nullptr; }

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildChart();
    void followPalette();
    void attach(Plot& plot);
    void applyAxis(int which);
    void autoscale();

    std::unique_ptr<GraphChart> chart_;  // its view is a child of this widget
    double min_[2] = {0, 0};
    double max_[2] = {10, 10};
    QString titles_[2];
    bool automatic_[2] = {false, false};
    std::map<int, Plot> plots_;
    int nextPlot_ = 1;
};

}  // namespace solvanti::ui
