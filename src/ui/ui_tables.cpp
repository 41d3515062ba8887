// Tables and the graph.
#include <QScrollBar>

#include <vector>

#include "ui/ui_dispatch.h"
#include "ui/ui_registry.h"
#include "ui/ui_widgets.h"

using namespace solvanti::ui;

namespace {

// The lookup and the type check run inside OnUi together with f, so f gets a table that was found
// in the same call. What f returns is the result; a failed lookup returns the code FindControl
// left in error, and a control that is no table returns kUiWrongType.
template <typename F>
int WithTable(int panel, int control, F&& f) {
    return OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, control, error);
        if (c == nullptr) return error;
        TableView* table = AsTable(c);
        if (table == nullptr) return kUiWrongType;
        return f(table, table->tableModel());
    });
}

// Cells count from 1 here, x being the column and y the row, while the model counts from 0: cell
// (1, 1) is its row 0, column 0. Callers subtract 1 after this check.
bool CellInRange(TableModel* m, Point cell) {
    return cell.x >= 1 && cell.x <= m->columnCount() && cell.y >= 1 && cell.y <= m->rowCount();
}

// Accepts the values from one constant to the other, both ends included; the casts to eight bits
// further down rely on this check.
bool ValidJustify(int justify) {
    return justify >= VAL_TOP_LEFT_JUSTIFIED && justify <= VAL_CENTER_RIGHT_JUSTIFIED;
}

template <typename F>
int WithGraph(int panel, int control, F&& f) {
    return OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, control, error);
        if (c == nullptr) return error;
        if (c->kind() != Kind::Graph) return kUiWrongType;
        return f(static_cast<GraphView*>(c->widget.data()));
    });
}

}  // namespace

int GetNumTableRows(int panel, int control, int& rows) {
    int n = 0;
    const int rc = WithTable(panel, control, [&](TableView*, TableModel* m) {
        n = m->rowCount();
        return 0;
    });
    // The caller's variable is written on success alone, so after an error it still holds its old
    // value. The other getters here do the same.
    if (rc == 0) rows = n;
    return rc;
}

int InsertTableRows(int panel, int control, int index, int count) {
    return WithTable(panel, control, [&](TableView*, TableModel* m) {
        if (count < 0) return kUiBadCell;
        // -1 appends; otherwise the new rows go before row index: 3 gives at = 2. One past the
        // last row also appends, while 0 gives -1 and is refused.
        const int at = index == -1 ? m->rowCount() : index - 1;
        if (at < 0 || at > m->rowCount()) return kUiBadCell;
        m->insertStoreRows(at, count);
        return 0;
    });
}

int DeleteTableRows(int panel, int control, int index, int count) {
    return WithTable(panel, control, [&](TableView*, TableModel* m) {
        const int rows = m->rowCount();
        // One past the end is let through, so that an empty table accepts index 1 with count -1,
        // which comes to 0 rows and changes nothing.
        if (index < 1 || index > rows + 1) return kUiBadCell;
        if (count == -1) count = rows - index + 1;
        // With 10 rows, index 8 and count 3 reach exactly row 10; count 4 would give 11 and is
        // refused.
        if (count < 0 || index - 1 + count > rows) return kUiBadCell;
        m->removeStoreRows(index - 1, count);
        return 0;
    });
}

int GetTableCellVal(int panel, int control, Point cell, std::string& text) {
    std::string v;
    const int rc = WithTable(panel, control, [&](TableView*, TableModel* m) {
        if (!CellInRange(m, cell)) return kUiBadCell;
        // Copied at once, because the view ends with the next change of the store.
        v = std::string(m->store().text(cell.y - 1, cell.x - 1));
        return 0;
    });
    if (rc == 0) text = std::move(v);
    return rc;
}

int SetTableCellVal(int panel, int control, Point cell, const char* text) {
    // A null text empties the cell.
    const std::string_view t = text == nullptr ? std::string_view() : std::string_view(text);
    return WithTable(panel, control, [&](TableView*, TableModel* m) {
        if (!CellInRange(m, cell)) return kUiBadCell;
        m->setCellText(cell.y - 1, cell.x - 1, t);
        return 0;
    });
}

int SetTableCellTexts(int panel, int control, Point first, int columns,
                      std::span<const std::string> texts) {
    return WithTable(panel, control, [&](TableView*, TableModel* m) {
        // The test of columns comes first, or the remainder would divide by zero. The texts must
        // fill whole rows: 6 texts in 3 columns make 2 rows, 7 are refused.
        if (columns < 1 || texts.size() % static_cast<std::size_t>(columns) != 0) return kUiBadCell;
        const int rows = static_cast<int>(texts.size() / static_cast<std::size_t>(columns));
        // An empty list succeeds before first is looked at, so its position does not matter then.
        if (rows == 0) return 0;
        // The block is a rectangle, so two corners in range put all its cells in range. From (2,
        // 3), 6 texts in 3 columns end at (4, 4).
        const Point last{first.x + columns - 1, first.y + rows - 1};
        if (!CellInRange(m, first) || !CellInRange(m, last)) return kUiBadCell;
        m->setCellTexts(first.y - 1, first.x - 1, columns, texts);
        return 0;
    });
}

int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int& value) {
    int v = 0;
    const int rc = WithTable(panel, control, [&](TableView*, TableModel* m) {
        if (!CellInRange(m, cell)) return kUiBadCell;
        const CellStyle s = m->store().style(cell.y - 1, cell.x - 1);
        if (attribute == ATTR_TEXT_BGCOLOR) {
            v = static_cast<int>(s.background);
        } else if (attribute == ATTR_CELL_JUSTIFY) {
            v = s.justify;
        } else {
            return kUiBadCell;
        }
        return 0;
    });
    if (rc == 0) value = v;
    return rc;
}

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value) {
    return WithTable(panel, control, [&](TableView*, TableModel* m) {
        if (!CellInRange(m, cell)) return kUiBadCell;
        // Starts from the present style, so that setting one attribute keeps the other.
        CellStyle s = m->store().style(cell.y - 1, cell.x - 1);
        if (attribute == ATTR_TEXT_BGCOLOR) {
            if (value < 0 || value > 0xFFFFFF) return kUiBadCell;
            s.background = static_cast<std::uint32_t>(value);
        } else if (attribute == ATTR_CELL_JUSTIFY) {
            if (!ValidJustify(value)) return kUiBadCell;
            s.justify = static_cast<std::uint8_t>(value);
        } else {
            return kUiBadCell;
        }
        // Reached with a checked value only: the refusals above return before anything has
        // changed.
        m->setCellStyle(cell.y - 1, cell.x - 1, s);
        return 0;
    });
}

int SetActiveTableCell(int panel, int control, Point cell) {
    return WithTable(panel, control, [&](TableView* view, TableModel* m) {
        if (!CellInRange(m, cell)) return kUiBadCell;
        const QModelIndex index = m->index(cell.y - 1, cell.x - 1);
        // Makes the cell current and the sole selection; the scrolling below is a separate step.
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        if (cell.y == m->rowCount()) {
            // The logger's case: the newest row. Scrolling to the bottom needs no position
            // of the row, which the view would work out over every row above it.
            view->scrollToBottom();
        } else {
            view->scrollTo(index);
        }
        return 0;
    });
}

int AppendTableRow(int panel, int control, std::span<const std::string> texts, int justify) {
    return WithTable(panel, control, [&](TableView*, TableModel* m) {
        if (!ValidJustify(justify)) return kUiBadCell;
        // Refused here, because the store itself would silently drop the texts beyond the last
        // column.
        if (texts.size() > static_cast<std::size_t>(m->columnCount())) return kUiBadCell;
        m->appendStoreRow(texts, static_cast<std::uint8_t>(justify));
        return 0;
    });
}

// ---- graph ----

namespace {

// PlotXY's arguments checked, then the plot handed to `draw` (x, y, colour, points shown).
template <typename Draw>
int WithPlot(int panel, int control, const double* x, const double* y, int numPoints, int xType,
             int yType, int pointStyle, int color, Draw&& draw) {
    return WithGraph(panel, control, [&](GraphView* graph) {
        if (xType != VAL_DOUBLE || yType != VAL_DOUBLE) return kUiWrongType;
        // Null arrays are accepted with 0 points, which makes an empty plot; the spans below then
        // have length 0.
        if (numPoints < 0 || (numPoints > 0 && (x == nullptr || y == nullptr))) return kUiBadCell;
        if (color < 0 || color > 0xFFFFFF) return kUiBadCell;
        const auto n = static_cast<std::size_t>(numPoints);
        return draw(graph, std::span<const double>(x, x == nullptr ? 0 : n),
                    std::span<const double>(y, y == nullptr ? 0 : n), color,
                    pointStyle != VAL_NO_POINT);
    });
}

}  // namespace

// Returns the new plot's handle, the number DeleteGraphPlot takes, or an error code if a check
// fails.
int PlotXY(int panel, int control, const double* x, const double* y, int numPoints, int xType,
           int yType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) {
    (void)plotStyle;
    (void)lineStyle;  // every plot is a solid line
    (void)pointFrequency;
    return WithPlot(panel, control, x, y, numPoints, xType, yType, pointStyle, color,
                    [](GraphView* graph, auto xs, auto ys, int c, bool points) {
                        return graph->addPlot(xs, ys, c, points);
                    });
}

// Returns a new handle even where the chart keeps its series; handles given out earlier stop
// working.
int ReplaceGraphPlots(int panel, int control, const double* x, const double* y, int numPoints,
                      int xType, int yType, int plotStyle, int pointStyle, int lineStyle,
                      int pointFrequency, int color) {
    (void)plotStyle;
    (void)lineStyle;
    (void)pointFrequency;
    return WithPlot(panel, control, x, y, numPoints, xType, yType, pointStyle, color,
                    [](GraphView* graph, auto xs, auto ys, int c, bool points) {
                        return graph->replacePlots(xs, ys, c, points);
                    });
}

int DeleteGraphPlot(int panel, int control, int plot, int refresh) {
    (void)refresh;  // the chart repaints on its own
    // -1 deletes all plots and succeeds on an empty graph too; an unknown handle gives kUiBadCell.
    return WithGraph(panel, control,
                     [&](GraphView* graph) { return graph->deletePlot(plot) ? 0 : kUiBadCell; });
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
    return WithGraph(panel, control, [&](GraphView* graph) {
        if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return kUiBadCell;
        if (mode != VAL_MANUAL && mode != VAL_AUTOSCALE) return kUiBadCell;
        // Under autoscale min and max are ignored. In manual mode reversed ends are swapped and
        // equal ends widened; an end that is not finite leaves the old range, and the call still
        // returns 0.
        graph->setScaling(axis == VAL_XAXIS ? 0 : 1, mode == VAL_AUTOSCALE, min, max);
        return 0;
    });
}

int GetAxisScalingMode(int panel, int control, int axis, int& mode, double& min, double& max) {
    bool automatic = false;
    double lo = 0;
    double hi = 0;
    const int rc = WithGraph(panel, control, [&](GraphView* graph) {
        if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return kUiBadCell;
        // Gives the range in force, which under autoscale is the one last worked out from the
        // points.
        graph->scaling(axis == VAL_XAXIS ? 0 : 1, automatic, lo, hi);
        return 0;
    });
    if (rc == 0) {
        mode = automatic ? VAL_AUTOSCALE : VAL_MANUAL;
        min = lo;
        max = hi;
    }
    return rc;
}
