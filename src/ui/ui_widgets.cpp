/*
 * Implements the widgets of a panel: a lamp, a hexadecimal spin box, a table and a graph. The
 * table view shows a TableModel, which keeps its cells in a TableStore. What the user edits enters
 * the undo history and is announced by signals, while a text the program writes outside such an
 * edit clears that history. In uniform mode the view works out row positions from one row height
 * and the scroll bar, which counts rows, instead of asking a header. The graph keeps its plots
 * itself and hands them to a chart, loaded from a module, when it is first shown.
 */
#include "ui/ui_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUndoCommand>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "ui/ui.h"

namespace solvanti::ui {

namespace {
// A value without a case of its own is drawn at the left, centred vertically.
Qt::Alignment AlignmentOf(int justify) {
    switch (justify) {
        case VAL_TOP_LEFT_JUSTIFIED:
            return Qt::AlignTop | Qt::AlignLeft;
        case VAL_CENTER_CENTER_JUSTIFIED:
            return Qt::AlignCenter;
        case VAL_CENTER_RIGHT_JUSTIFIED:
            return Qt::AlignVCenter | Qt::AlignRight;
        default:
            return Qt::AlignVCenter | Qt::AlignLeft;
    }
}
// Masked to 24 bits, so that stray high bits do not reach the colour.
QColor Rgb(int rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFF));
}
}  // namespace

// ---- LED ----
Led::Led(QWidget* parent) : QWidget(parent) {
    setMinimumSize(12, 12);
}

void Led::setOnColor(int rgb) {
    onColor_ = rgb & 0xFFFFFF;
    update();
}

void Led::setOn(bool on) {
    on_ = on;
    update();
}

void Led::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel stays free on each side for the outline: a widget of 20 by 30 gets a lamp of 18,
    // placed at (1, 6).
    const int d = std::min(width(), height()) - 2;
    const QRectF lamp((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    // A factor of 300 leaves a third of the brightness, so an unlit lamp still shows its hue.
    const QColor colour = on_ ? Rgb(onColor_) : Rgb(onColor_).darker(300);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(colour);
    painter.drawEllipse(lamp);
}

// ---- hexadecimal input ----
HexSpinBox::HexSpinBox(QWidget* parent) : QSpinBox(parent) {
    setDisplayIntegerBase(16);
}

void HexSpinBox::setHexDigits(int digits) {
    // Eight hexadecimal digits hold all 32 bits of an int. The width is set before the text is
    // made again, as textFromValue() reads it.
    digits_ = std::clamp(digits, 1, 8);
    // Re-shows the value in the new width.
    setDisplayIntegerBase(16);
    lineEdit()->setText(textFromValue(value()));
}

// Pads with zeros but does not cut: with 4 digits 10 shows as 000A, and with 1 digit 255 still
// shows as FF. The cast to uint prints a negative value as its 32-bit pattern.
QString HexSpinBox::textFromValue(int value) const {
    return QStringLiteral("%1")
        .arg(static_cast<uint>(value), digits_, 16, QLatin1Char('0'))
        .toUpper();
}

int HexSpinBox::valueFromText(const QString& text) const {
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok, 16);
    // A text that cannot be read as a number leaves the present value standing.
    return ok ? static_cast<int>(v) : value();
}

QValidator::State HexSpinBox::validate(QString& input, int&) const {
    const QString digits = input.trimmed();
    // Intermediate, so that the user can empty the field before typing a new number.
    if (digits.isEmpty()) return QValidator::Intermediate;
    for (QChar c : digits) {
        // Refuses signs and an 0x prefix as well as other letters.
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return QValidator::Invalid;
    }
    bool ok = false;
    // Read with 64 bits, so that a number too large for an int is compared with the maximum
    // instead of being wrapped.
    const qulonglong v = digits.toULongLong(&ok, 16);
    if (!ok || v > static_cast<qulonglong>(maximum())) return QValidator::Invalid;
    // More digits can still bring a small number into range, but not one that is too large. With a
    // minimum of 0x10, "1" is Intermediate and "12" Acceptable.
    if (static_cast<long long>(v) < minimum()) return QValidator::Intermediate;
    input = input.toUpper();
    return QValidator::Acceptable;
}

// ---- table model ----
TableModel::TableModel(int columns, QObject* parent)
    : QAbstractTableModel(parent), store_(columns) {}

int TableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : store_.rows();
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store_.columns();
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    // The store does not check its arguments, so an index beyond the present rows or columns has
    // to stop here.
    if (!index.isValid() || index.row() >= store_.rows() || index.column() >= store_.columns())
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const std::string_view text = store_.text(index.row(), index.column());
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        // A cell of the default white is drawn in the theme's own colours, so a dark theme
        // shows no white cells; a cell the program coloured (red: invalid) keeps its colour,
        // with black text on it.
        case Qt::BackgroundRole: {
            const std::uint32_t background = store_.style(index.row(), index.column()).background;
            if (background == kDefaultCellBackground) return {};
            return QBrush(Rgb(static_cast<int>(background)));
        }
        // Tied to the background: black is chosen for the program's colours, while a default cell
        // leaves the text colour to the theme.
        case Qt::ForegroundRole:
            if (store_.style(index.row(), index.column()).background == kDefaultCellBackground)
                return {};
            return QBrush(Qt::black);
        case Qt::ToolTipRole:
            // The tip belongs to the column, but it shows only on a cell the program has coloured.
            // A list shorter than the columns leaves the others without a tip.
            if (store_.style(index.row(), index.column()).background != kDefaultCellBackground &&
                index.column() < invalidTips_.size())
                return invalidTips_[index.column()];
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                AlignmentOf(store_.style(index.row(), index.column()).justify));
        default:
            return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        // A column beyond the list of titles shows its number, from 1. An empty entry in the list
        // counts as a title and shows nothing.
        return section < titles_.size() ? titles_[section] : QString::number(section + 1);
    }
    return section + 1;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable_) f |= Qt::ItemIsEditable;
    return f;
}

namespace {
// One edited cell as an undo step. It goes back through the model, so undoing raises the same
// signals as typing. The cell is kept as plain row and column numbers, which is why inserting or
// removing rows has to clear the history.
class CellEdit : public QUndoCommand {
  public:
    CellEdit(TableModel* model, int row, int column, QString before, QString after)
        : model_(model),
          row_(row),
          column_(column),
          before_(std::move(before)),
          after_(std::move(after)) {}
    void undo() override { model_->replayEdit(row_, column_, before_); }
    void redo() override {
        // Pushed after the edit is done: the first redo is the user's own typing.
        if (done_) model_->replayEdit(row_, column_, after_);
        // QUndoStack::push() calls redo() itself, so the first call comes from there and later
        // ones from the user.
        done_ = true;
    }

  private:
    TableModel* model_;
    int row_, column_;
    QString before_, after_;
    bool done_ = false;
};
}  // namespace

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !editable_ || !index.isValid()) return false;
    const QByteArray text = value.toString().toUtf8();
    // A view into the store, good until setCellText() below changes the row.
    const std::string_view before = store_.text(index.row(), index.column());
    if (before == std::string_view(text.constData(), static_cast<std::size_t>(text.size())))
        return true;  // nothing changed: no event
    // Copied now for the undo step, before the view above goes stale.
    const QString old = QString::fromUtf8(before.data(), static_cast<qsizetype>(before.size()));
    // Raised around the write, because setCellText() would otherwise take it for the program's own
    // and clear the history.
    ++inUserEdit_;
    setCellText(index.row(), index.column(), std::string_view(text.constData(), text.size()));
    --inUserEdit_;
    // The step is on the stack before the callbacks hear of the edit, so whatever they do meets a
    // complete history. The stack owns the command.
    history_.push(new CellEdit(this, index.row(), index.column(), old, value.toString()));
    emitUserEdit(index.row(), index.column());
    return true;
}

void TableModel::replayEdit(int row, int column, const QString& text) {
    // A step whose cell is no longer in the table does nothing.
    if (row >= store_.rows() || column >= store_.columns()) return;
    const QByteArray utf8 = text.toUtf8();
    ++inUserEdit_;
    setCellText(row, column, std::string_view(utf8.constData(), utf8.size()));
    --inUserEdit_;
    // The view makes the cell current on this signal; then the edit is announced like a typed one,
    // so the program's checks also run after undo and redo.
    emit replayed(row, column);
    emitUserEdit(row, column);
}

namespace {
// A rearrangement of rows as an undo step. It holds the texts and styles of the whole table before
// and after, so undoing is a plain write-back and need not know which command made the change; a
// step costs two copies of the table.
class RowsChange : public QUndoCommand {
  public:
    RowsChange(TableModel* model, TableModel::RowsState before, TableModel::RowsState after)
        : model_(model), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { model_->replayRows(before_); }
    void redo() override {
        if (done_) model_->replayRows(after_);  // the first redo is the change itself
        done_ = true;
    }

  private:
    TableModel* model_;
    TableModel::RowsState before_, after_;
    bool done_ = false;
};

// The whole number a text starts with (after blanks and a sign), as "%d" reads it.
std::optional<long long> LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // Notes the sign and steps past it at once: "-12 mm" gives -12 and "+5 V" gives 5.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // A text without a digit at this place has no number, even if it has a sign.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    long long value = 0;
    // Held at 2^40 after each digit, so that a long run of digits cannot overflow; numbers beyond
    // that compare as equal.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 40);
    return negative ? -value : value;
}
}  // namespace

// Copies the texts into strings, because views of the store would end with the first row written
// back.
TableModel::RowsState TableModel::rowsState() const {
    RowsState state;
    for (int r = 0; r < store_.rows(); ++r) {
        std::vector<std::string> texts;
        std::vector<CellStyle> styles;
        for (int c = 0; c < store_.columns(); ++c) {
            texts.emplace_back(store_.text(r, c));
            styles.push_back(store_.style(r, c));
        }
        state.texts.push_back(std::move(texts));
        state.styles.push_back(std::move(styles));
    }
    return state;
}

void TableModel::replayRows(const RowsState& state) {
    // Appending rows keeps the history, so the table may be longer now than the snapshot; the rows
    // past its end are left alone.
    const int rows = std::min(store_.rows(), static_cast<int>(state.texts.size()));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < store_.columns(); ++c) {
            // Goes straight to the store: setCellText() would clear the very history that is
            // running this step.
            store_.setText(r, c, state.texts[r][c]);
            store_.setStyle(r, c, state.styles[r][c]);
        }
    }
    // An empty table has no first and last cell to name. One signal covers the whole table instead
    // of one for each cell.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, store_.columns() - 1),
                         {Qt::DisplayRole, Qt::EditRole, Qt::BackgroundRole});
    // The signal counts rows from 1; 0 names no particular row.
    emit rowsRearranged(0);
}

// Called once the store is rearranged, with the state from before. It compares the two, tells the
// views, records the step and announces it.
void TableModel::pushRows(const RowsState& before, int row) {
    RowsState after = rowsState();
    // A command that changed nothing, such as deleting an empty last row, leaves no undo step and
    // raises no signal.
    if (after.texts == before.texts && after.styles == before.styles) return;
    if (store_.rows() > 0)
        emit dataChanged(index(0, 0), index(store_.rows() - 1, store_.columns() - 1),
                         {Qt::DisplayRole, Qt::EditRole, Qt::BackgroundRole});
    // Pushing calls redo() at once, which does nothing the first time, as the store already holds
    // the new state.
    history_.push(new RowsChange(this, before, std::move(after)));
    emit rowsRearranged(row);
}

// Moves the rows from row on down by one place and empties that row. The last row falls out, so a
// text in it makes the call refuse and return false with nothing changed.
bool TableModel::insertRowKeepingCount(int row) {
    const int last = store_.rows() - 1;
    if (row < 0 || row > last) return false;
    for (int c = 0; c < store_.columns(); ++c) {
        if (!store_.text(last, c).empty()) return false;
    }
    const RowsState before = rowsState();
    // With five rows and row 2, row 4 takes row 3 and row 3 takes row 2. The source is the
    // snapshot, so no row is read after it was overwritten.
    for (int r = last; r > row; --r) {
        for (int c = 0; c < store_.columns(); ++c) {
            store_.setText(r, c, before.texts[r - 1][c]);
            store_.setStyle(r, c, before.styles[r - 1][c]);
        }
    }
    for (int c = 0; c < store_.columns(); ++c) {
        store_.setText(row, c, "");
        // The background goes back to the default, while the alignment of that row's cells stays,
        // so the columns keep their look.
        store_.setStyle(row, c, CellStyle{0xFFFFFF, before.styles[row][c].justify});
    }
    pushRows(before, row + 1);
    return true;
}

// Closes the gap from below and empties the last row. With five rows, deleting row 1 moves 2, 3
// and 4 up by one and leaves row 4 blank. Deleting the last row just blanks it.
void TableModel::deleteRowKeepingCount(int row) {
    const int last = store_.rows() - 1;
    if (row < 0 || row > last) return;
    const RowsState before = rowsState();
    for (int r = row; r < last; ++r) {
        for (int c = 0; c < store_.columns(); ++c) {
            store_.setText(r, c, before.texts[r + 1][c]);
            store_.setStyle(r, c, before.styles[r + 1][c]);
        }
    }
    for (int c = 0; c < store_.columns(); ++c) {
        store_.setText(last, c, "");
        store_.setStyle(last, c, CellStyle{0xFFFFFF, before.styles[last][c].justify});
    }
    pushRows(before, row + 1);
}

void TableModel::sortRowsByNumber(int column) {
    if (column < 0 || column >= store_.columns()) return;
    const RowsState before = rowsState();
    // Sorts row numbers instead of rows: order[r] is the old row that goes to place r.
    std::vector<int> order(before.texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Looks at the whole row, so a row that is blank in the sort column but has a text elsewhere
    // does not sink among the empty ones.
    auto used = [&](int r) {
        return std::any_of(before.texts[r].begin(), before.texts[r].end(),
                           [](const std::string& t) { return !t.empty(); });
    };
    // Rows with a number, by it; then rows with a text but no number; then the empty ones.
    auto rank = [&](int r) -> std::pair<int, long long> {
        // Pairs compare by group first and by number second.
        if (!used(r)) return {2, 0};
        const std::optional<long long> n = LeadingNumber(before.texts[r][column]);
        return n ? std::pair<int, long long>{0, *n} : std::pair<int, long long>{1, 0};
    };
    // Stable, so rows of equal rank keep their order. A column of "12", "", "x", "3", blank
    // elsewhere too, becomes "3", "12", "x", "".
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });
    for (std::size_t r = 0; r < order.size(); ++r) {
        for (int c = 0; c < store_.columns(); ++c) {
            store_.setText(static_cast<int>(r), c, before.texts[order[r]][c]);
            store_.setStyle(static_cast<int>(r), c, before.styles[order[r]][c]);
        }
    }
    pushRows(before, 0);
}

// What the callbacks write into the table while they handle the user's edit (the row check's
// corrections) belongs to that edit and keeps the history.
void TableModel::emitUserEdit(int row, int column) {
    // A counter and not a flag, so that an edit nested in this one does not end the outer one when
    // it finishes.
    ++inUserEdit_;
    emit userEdited(row + 1, column + 1);
    --inUserEdit_;
}

void TableModel::setCellText(int row, int column, std::string_view text) {
    // A text from the program outside a user edit would make the texts kept in the undo steps out
    // of date, so the steps go.
    if (inUserEdit_ == 0) history_.clear();
    store_.setText(row, column, text);
    const QModelIndex i = this->index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void TableModel::setCellTexts(int row, int column, int columns,
                              std::span<const std::string> texts) {
    // The divisions below need at least one column, and without texts there is no last cell to
    // report.
    if (columns <= 0 || texts.empty()) return;
    if (inUserEdit_ == 0) history_.clear();
    const int count = static_cast<int>(texts.size());
    // The texts run row by row: with 3 columns, text number 4 (from 0) goes one row down and one
    // column to the right of the start.
    for (int i = 0; i < count; ++i)
        store_.setText(row + i / columns, column + i % columns, texts[i]);
    // Rounded up, so that a last row filled in part is reported too: 7 texts in 3 columns touch 3
    // rows.
    const int rows = (count + columns - 1) / columns;
    emit dataChanged(this->index(row, column), this->index(row + rows - 1, column + columns - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

// Keeps the history, as a cell's undo step holds texts and no colours.
void TableModel::setCellStyle(int row, int column, CellStyle style) {
    store_.setStyle(row, column, style);
    const QModelIndex i = this->index(row, column);
    emit dataChanged(i, i, {Qt::BackgroundRole, Qt::TextAlignmentRole});
}

void TableModel::insertStoreRows(int at, int count) {
    if (count <= 0) return;
    // The undo steps know their cells by row number, and those numbers may shift now.
    history_.clear();
    // Qt takes the first and last new row, both included: 3 rows at 5 are 5 to 7. The store may
    // change only between the begin and end calls, or the views count wrongly.
    beginInsertRows(QModelIndex(), at, at + count - 1);
    store_.insertRows(at, count);
    endInsertRows();
}

void TableModel::removeStoreRows(int at, int count) {
    if (count <= 0) return;
    // As with inserting, the row numbers in the undo steps would no longer fit.
    history_.clear();
    beginRemoveRows(QModelIndex(), at, at + count - 1);
    store_.removeRows(at, count);
    endRemoveRows();
}

// Keeps the history, unlike inserting: a row at the end shifts no other row's number.
void TableModel::appendStoreRow(std::span<const std::string> texts, std::uint8_t justify) {
    const int at = store_.rows();
    beginInsertRows(QModelIndex(), at, at);
    store_.appendRow(texts, justify);
    endInsertRows();
}

namespace {
constexpr qint64 kPixelLimit = 1 << 30;  // beyond the viewport either way, within an int

// Positions are worked out in 64 bits, since 100 million rows of 25 pixels already pass what an
// int holds, and are cut to the limit before Qt gets them.
int Clamped(qint64 pixels) {
    return static_cast<int>(std::clamp(pixels, -kPixelLimit, kPixelLimit));
}
}  // namespace

// Qt's own vertical header until detach(); then kept off the model, so that it holds no item
// per row and works out no positions when rows come and go. It keeps the one row height (its
// default section size).
class RowHeader : public QHeaderView {
  public:
    explicit RowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        // As the header Qt's view makes itself.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    // The flag has to be set as well as the model dropped: QTableView hands its headers each model
    // it is given, and setModel() turns later ones away by this flag.
    void detach() {
        detached_ = true;
        QHeaderView::setModel(nullptr);
    }
    void setModel(QAbstractItemModel* model) override {
        QHeaderView::setModel(detached_ ? nullptr : model);
    }
    // Detached, only the selection model of its own empty model.
    void setSelectionModel(QItemSelectionModel* selection) override {
        // QTableView also passes its own selection model on to the headers. That one belongs to
        // the table's model, which a detached header does not have, and Qt refuses such a pair.
        if (detached_ && selection != nullptr && selection->parent() != this) return;
        QHeaderView::setSelectionModel(selection);
    }

  private:
    bool detached_ = false;
};

// ---- table view ----
TableView::TableView(QWidget* parent) : QTableView(parent) {
    // Uniform, fixed row heights: the view never asks a row for its size, so a table of a
    // million rows scrolls as fast as one of ten.
    QHeaderView* vertical = new RowHeader(this);
    // Replaced before the model is set, so that setModel() below reaches this header.
    // useUniformRows() later relies on its being a RowHeader.
    setVerticalHeader(vertical);
    vertical->setSectionResizeMode(QHeaderView::Fixed);
    // The one row height of the table; rowStep() reads it back from here in uniform mode.
    vertical->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
    setWordWrap(false);
    // Tab moves on to the next control, as everywhere else in the window: a table that
    // walked its cells with Tab would trap a keyboard user in it (the arrows walk the cells).
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // One column and no rows until the properties are read, so that model_ points at a model from
    // the start.
    model_ = new TableModel(1, this);
    setModel(model_);
}

void TableView::configureFromProperties() {
    // Comes before the new model is set, so that the header is already detached when setModel()
    // hands the model round.
    if (property("uniformRows").toBool() && !uniform_) useUniformRows();
    // A missing property reads as 0 and gives one column, the fewest the store works with.
    const int columns = std::max(1, property("columns").toInt());
    const int rows = std::max(0, property("rows").toInt());
    const bool editable = property("editable").toBool();
    // A new model, because a store's column count is fixed when it is made.
    auto* model = new TableModel(columns, this);
    model->setTitles(property("columnTitles").toString().split(';'));
    model->setEditable(editable);
    model->setInvalidCellTips(property("invalidCellTips").toString().split('\n'));
    model->insertStoreRows(0, rows);
    const QString texts = property("cellTexts").toString();
    if (!texts.isEmpty()) {
        const QStringList lines = texts.split('\n');
        for (int r = 0; r < lines.size(); ++r) {
            // Lines are rows and semicolons part the cells: "a;b" and then "c" fill the first row
            // and the first cell of the second.
            const QStringList cells = lines[r].split(';');
            // More lines than rows make the table grow. As the lines come in order, r is then just
            // the row count, so the new row goes to the end.
            if (r >= model->rowCount()) model->insertStoreRows(r, 1);
            // Cells beyond the last column are ignored.
            for (int c = 0; c < cells.size() && c < columns; ++c) {
                const QByteArray utf8 = cells[c].toUtf8();
                model->setCellText(r, c, std::string_view(utf8.constData(), utf8.size()));
            }
        }
    }
    QAbstractItemModel* old = this->model();
    setModel(model);
    // The view shows the new model by now; the old one lives on until control is back in the event
    // loop.
    if (old != nullptr) old->deleteLater();
    model_ = model;
    if (uniform_) {
        // Qt's view hears of a changed row count from its vertical header; this one asks the
        // model.
        auto relayout = [this] { scheduleDelayedItemsLayout(); };
        // Insertions are not connected here, as the rowsInserted() override covers them.
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, relayout);
        QObject::connect(model, &QAbstractItemModel::modelReset, this, relayout);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, this, relayout);
    }
    setEditTriggers(editable
                        ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed)
                        : QAbstractItemView::NoEditTriggers);
    // "60;80": widths in pixels of the first columns, for a small table whose columns differ.
    const QStringList widths = property("columnWidths").toString().split(';', Qt::SkipEmptyParts);
    for (int c = 0; c < widths.size() && c < columns; ++c) {
        const int w = widths[c].toInt();
        // A width of 0 leaves that column as it is. Empty entries are skipped and do not hold a
        // place, so "60;0;80" reaches the third column, while "60;;80" sets the second.
        if (w > 0) setColumnWidth(c, w);
    }
    // A table that cannot be edited needs no undo keys and gets no row commands either.
    if (!editable) return;
    // The cell being edited takes these keys itself (its editor has its own undo).
    QObject::connect(model, &TableModel::replayed, this,
                     [this](int row, int column) { setCurrentIndex(model_->index(row, column)); });
    auto key = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this, action);
        // Active while the keyboard is in the table or a child of it, so several tables in one
        // window can use the same keys.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    };
    if (property("rowEditing").toBool()) addRowCommands();
    key(QKeySequence(QKeySequence::Undo), [this] { model_->history().undo(); });
    // Ctrl+Shift+Z everywhere, and the desktop's own redo key where that is another one (two
    // shortcuts on one key would both stay silent).
    const QKeySequence shiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    key(shiftZ, [this] { model_->history().redo(); });
    const QKeySequence redo(QKeySequence::Redo);
    if (!redo.isEmpty() && redo != shiftZ) key(redo, [this] { model_->history().redo(); });
}

void TableView::addRowCommands() {
    auto add = [this](const QString& text, const char* name, const QKeySequence& keys,
                      auto action) {
        auto* a = new QAction(text, this);
        // contextMenuEvent() knows the actions by these names when it enables or disables them.
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        // Keys of the table only; a cell being edited keeps its own Delete.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(a, &QAction::triggered, this, action);
        addAction(a);
        // The list keeps the order of the menu.
        rowActions_.push_back(a);
        return a;
    };
    // -1 stands for no current cell, and the commands then do nothing.
    auto current = [this] { return currentIndex().isValid() ? currentIndex().row() : -1; };
    add(QStringLiteral("&Insert empty row above"), "InsertRowAction", QKeySequence(Qt::Key_Insert),
        [this, current] {
            const int row = current();
            if (row < 0) return;
            if (!model_->insertRowKeepingCount(row)) {
                QApplication::beep();  // the last row holds a point: nothing to push out
                return;
            }
            // The row number stays the same, and it now names the new empty row.
            setCurrentIndex(model_->index(row, currentIndex().column()));
        });
    add(QStringLiteral("&Delete row"), "DeleteRowAction", QKeySequence(QKeySequence::Delete),
        [this, current] {
            const int row = current();
            if (row >= 0) model_->deleteRowKeepingCount(row);
        });
    // Counted from 1; a missing property reads as 0 and leaves the sort command out.
    const int sortColumn = property("sortColumn").toInt();
    if (sortColumn >= 1 && sortColumn <= model_->columnCount()) {
        // A null entry becomes a separator line in the menu.
        rowActions_.push_back(nullptr);
        const QString title =
            model_->headerData(sortColumn - 1, Qt::Horizontal, Qt::DisplayRole).toString();
        add(QStringLiteral("&Sort rows by %1, ascending").arg(title), "SortRowsAction",
            QKeySequence(), [this, sortColumn] { model_->sortRowsByNumber(sortColumn - 1); });
    }
    rowActions_.push_back(nullptr);
    // No keys here: configureFromProperties() makes the undo and redo shortcuts, and a second one
    // on the same key would silence both.
    add(QStringLiteral("&Undo"), "UndoAction", QKeySequence(),
        [this] { model_->history().undo(); });
    add(QStringLiteral("&Redo"), "RedoAction", QKeySequence(),
        [this] { model_->history().redo(); });
}

void TableView::contextMenuEvent(QContextMenuEvent* event) {
    // Without row commands there is no menu of its own to show.
    if (rowActions_.isEmpty()) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // Taken from the screen position, as indexAt() expects a point inside the viewport.
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    // The commands act on the current cell, so the cell under the pointer becomes current first.
    if (at.isValid()) setCurrentIndex(at);
    QMenu menu(this);
    for (QAction* a : rowActions_) {
        if (a == nullptr) {
            menu.addSeparator();
            continue;
        }
        const QString name = a->objectName();
        // Brought up to date just before the menu opens, as the history has changed since the last
        // time.
        if (name == QLatin1String("UndoAction")) a->setEnabled(model_->history().canUndo());
        if (name == QLatin1String("RedoAction")) a->setEnabled(model_->history().canRedo());
        if (name == QLatin1String("InsertRowAction") || name == QLatin1String("DeleteRowAction"))
            a->setEnabled(currentIndex().isValid());
        menu.addAction(a);
    }
    menu.exec(event->globalPos());
}

// ---- uniform rows ----
void TableView::useUniformRows() {
    // The cast holds because the constructor put a RowHeader in this place.
    static_cast<RowHeader*>(verticalHeader())->detach();
    verticalHeader()->hide();
    // Qt's view shows its corner button only where both headers are; this view lays out its
    // own headers, so the button is put away here.
    for (auto* corner : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) corner->hide();
    // From here on the overrides take their own path instead of Qt's.
    uniform_ = true;
}

int TableView::rowStep() const {
    // At least 1, because positions are divided by it.
    return std::max(1, verticalHeader()->defaultSectionSize());
}

int TableView::rowsInViewport() const {
    // Rows that fit whole: 250 pixels hold 10 rows of 24. At least 1, so that the page keys still
    // move in a very low viewport.
    return std::max(1, viewport()->height() / rowStep());
}

qint64 TableView::topPixel() const {
    const QScrollBar* bar = verticalScrollBar();
    const qint64 step = rowStep();
    // At the end of the bar the last row is set flush with the bottom instead of the top row with
    // the top. With 100 rows of 24 pixels in a viewport of 250, the bar ends at 90; that gives
    // 2400 - 250 = 2150 and not 90 * 24 = 2160.
    if (bar->maximum() > 0 && bar->value() == bar->maximum()) {
        const qint64 rows = model()->rowCount(rootIndex());
        return std::max<qint64>(0, rows * step - viewport()->height());
    }
    return static_cast<qint64>(bar->value()) * step;
}

// Measured from the top of the viewport, negative above it. With topPixel() at 2150 and rows of
// 24, row 89 starts at -14 and row 90 at 10.
int TableView::rowTop(int row) const {
    return Clamped(static_cast<qint64>(row) * rowStep() - topPixel());
}

QModelIndex TableView::cellAt(const QPoint& point) const {
    // Integer division rounds toward zero, so in an unscrolled table a point just above the
    // viewport would otherwise land in row 0.
    if (point.y() < 0) return {};
    const qint64 row = (topPixel() + point.y()) / rowStep();
    if (row >= model()->rowCount(rootIndex())) return {};
    const int column = columnAt(point.x());
    if (column < 0) return {};
    return model()->index(static_cast<int>(row), column, rootIndex());
}

QModelIndex TableView::indexAt(const QPoint& point) const {
    if (!uniform_) return QTableView::indexAt(point);
    // Rows may have come or gone since the last layout. It is brought up to date first, so that
    // the scroll bar matches the present row count.
    const_cast<TableView*>(this)->executeDelayedItemsLayout();
    return cellAt(point);
}

QRect TableView::visualRect(const QModelIndex& index) const {
    if (!uniform_) return QTableView::visualRect(index);
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        isColumnHidden(index.column()))
        return {};
    const_cast<TableView*>(this)->executeDelayedItemsLayout();
    // The grid line takes the last pixel of a cell in both directions, so the cell's own area is
    // one smaller.
    const int grid = showGrid() ? 1 : 0;
    return QRect(columnViewportPosition(index.column()), rowTop(index.row()),
                 columnWidth(index.column()) - grid, rowStep() - grid);
}

void TableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!uniform_) {
        QTableView::scrollTo(index, hint);
        return;
    }
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
    executeDelayedItemsLayout();

    const int row = index.row();
    const int fit = rowsInViewport();
    QScrollBar* vertical = verticalScrollBar();
    // The bar counts rows, so top is a row number all through this switch.
    int top = vertical->value();
    switch (hint) {
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            top = row - fit + 1;
            break;
        case PositionAtCenter:
            // Half of the other rows go above: with 10 in view, row 50 gives 46, and rows 46 to 55
            // show.
            top = row - (fit - 1) / 2;
            break;
        case EnsureVisible:
            // A row is in view once it is whole: scrolled to the end, the top row may be cut.
            if (rowTop(row) < 0) {
                top = row;
            } else if (rowTop(row) + rowStep() > viewport()->height()) {
                // Makes it the last whole row: with 10 in view, row 20 gives 11.
                top = row - fit + 1;
            }
            break;
    }
    // Only the lower end is held here; the bar itself stops at its maximum.
    vertical->setValue(std::max(0, top));

    QHeaderView* columns = horizontalHeader();
    QScrollBar* horizontal = horizontalScrollBar();
    const int column = index.column();
    if (isColumnHidden(column)) return;
    const int width = viewport()->width();
    if (horizontalScrollMode() == ScrollPerPixel) {
        // x and the bar's value are both pixels from the start of the first column.
        const int x = columns->sectionPosition(column);
        const int w = columns->sectionSize(column);
        int value = horizontal->value();
        if (hint == PositionAtCenter) {
            value = x - (width - w) / 2;
        } else if (x < value) {
            value = x;
        } else if (x + w > value + width) {
            // Moves just far enough to show the right edge: a column of 80 at 300, in a viewport
            // of 200, gives 180.
            value = x + w - width;
        }
        horizontal->setValue(value);
    } else {
        // In this mode the bar counts columns in the order they are shown, which can differ from
        // the model's order.
        const int visual = columns->visualIndex(column);
        int value = horizontal->value();
        if (visual < value) {
            value = visual;
        } else {
            // The first column from which the columns up to this one fit in the viewport.
            int first = visual;
            int used = columns->sectionSize(column);
            // With widths 100, 80 and 60 and a viewport of 150, the last column takes its
            // neighbour along (140), but not the first as well, so first ends at 1.
            while (first > 0) {
                const int before = columns->logicalIndex(first - 1);
                // A hidden column takes no room, so the search passes over it.
                const int w = columns->isSectionHidden(before) ? 0 : columns->sectionSize(before);
                if (used + w > width) break;
                used += w;
                --first;
            }
            // The larger of the two, so that a column already in view does not move the table.
            value = std::max(value, first);
        }
        horizontal->setValue(value);
    }
    update(index);
}

void TableView::scrollContentsBy(int dx, int dy) {
    if (!uniform_) {
        QTableView::scrollContentsBy(dx, dy);
        return;
    }
    if (dx != 0) QTableView::scrollContentsBy(dx, 0);  // moves the column header along
    if (dy != 0) {
        // dy counts rows, as the bar does, while the picture moves by pixels, and the last step is
        // shorter than a row. The shift is therefore the difference from the top shown before:
        // from 2136 to 2150 it is 14 pixels, not 24.
        const qint64 top = topPixel();
        const qint64 moved = shownTop_ - top;
        shownTop_ = top;
        if (moved != 0) QAbstractItemView::scrollContentsBy(0, Clamped(moved));
    }
}

int TableView::verticalOffset() const {
    return uniform_ ? Clamped(topPixel()) : QTableView::verticalOffset();
}

QModelIndex TableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (!uniform_) return QTableView::moveCursor(action, modifiers);
    const QModelIndex root = rootIndex();
    const int rows = model()->rowCount(root);
    QHeaderView* columns = horizontalHeader();
    const int count = columns->count();
    // visual is a column's place on the screen, which is what the arrow keys walk.
    auto shown = [&](int visual) {
        return visual >= 0 && visual < count &&
               !columns->isSectionHidden(columns->logicalIndex(visual));
    };
    // The next shown column from `visual` in direction `by`, or -1.
    auto next = [&](int visual, int by) {
        for (visual += by; visual >= 0 && visual < count; visual += by)
            if (shown(visual)) return visual;
        return -1;
    };
    // Starting one before the first column and one past the last lets the same search find both
    // ends, hidden columns left out.
    const int firstColumn = next(-1, 1);
    const int lastColumn = next(count, -1);
    if (rows == 0 || firstColumn < 0) return {};
    const QModelIndex current = currentIndex();
    // With no current cell, any key goes to the first shown cell.
    if (!current.isValid()) return model()->index(0, columns->logicalIndex(firstColumn), root);

    int row = current.row();
    int visual = columns->visualIndex(current.column());
    // In a right-to-left layout the places run from the right, so the left arrow has to go to the
    // next higher one.
    if (isRightToLeft()) {
        if (action == MoveLeft) {
            action = MoveRight;
        } else if (action == MoveRight) {
            action = MoveLeft;
        }
    }
    switch (action) {
        case MoveUp:
            row = std::max(0, row - 1);
            break;
        case MoveDown:
            row = std::min(rows - 1, row + 1);
            break;
        case MoveLeft:
            // At the first shown column the cell stays where it is; the left and right arrows do
            // not change the row.
            if (next(visual, -1) >= 0) visual = next(visual, -1);
            break;
        case MoveRight:
            if (next(visual, 1) >= 0) visual = next(visual, 1);
            break;
        case MovePrevious:
            if (next(visual, -1) >= 0) {
                visual = next(visual, -1);
            } else {
                // Wraps to the end of the row above, and from the first row to the last.
                visual = lastColumn;
                row = row == 0 ? rows - 1 : row - 1;
            }
            break;
        case MoveNext:
            if (next(visual, 1) >= 0) {
                visual = next(visual, 1);
            } else {
                // Wraps to the start of the row below, and from the last row to the first.
                visual = firstColumn;
                row = row == rows - 1 ? 0 : row + 1;
            }
            break;
        case MoveHome:
            visual = firstColumn;
            // Home and End stay in their row; with Ctrl they go to the corners of the table.
            if (modifiers & Qt::ControlModifier) row = 0;
            break;
        case MoveEnd:
            visual = lastColumn;
            if (modifiers & Qt::ControlModifier) row = rows - 1;
            break;
        case MovePageUp:
            row = std::max(0, row - rowsInViewport());
            break;
        case MovePageDown:
            row = std::min(rows - 1, row + rowsInViewport());
            break;
    }
    return model()->index(row, columns->logicalIndex(visual), root);
}

void TableView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!uniform_) {
        QTableView::setSelection(rect, command);
        return;
    }
    // Dragging can run in any direction, so the corners are put in order first.
    const QRect r = rect.normalized();
    const QModelIndex a = indexAt(r.topLeft());
    const QModelIndex b = indexAt(r.bottomRight());
    // A corner that lies on no cell leaves the selection as it was.
    if (selectionModel() == nullptr || !a.isValid() || !b.isValid()) return;
    const QModelIndex root = rootIndex();
    // In a right-to-left layout, or with moved columns, the left corner can hold the higher column
    // number, so rows and columns are ordered again here.
    const QModelIndex topLeft =
        model()->index(std::min(a.row(), b.row()), std::min(a.column(), b.column()), root);
    const QModelIndex bottomRight =
        model()->index(std::max(a.row(), b.row()), std::max(a.column(), b.column()), root);
    selectionModel()->select(QItemSelection(topLeft, bottomRight), command);
}

QRegion TableView::visualRegionForSelection(const QItemSelection& selection) const {
    if (!uniform_) return QTableView::visualRegionForSelection(selection);
    QRegion region;
    const QRect shown = viewport()->rect();
    const int grid = showGrid() ? 1 : 0;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || !range.isValid()) continue;
        // Top and bottom come from arithmetic alone, so a range of a million rows costs no more
        // than one of ten.
        const int top = rowTop(range.top());
        const int bottom = rowTop(range.bottom()) + rowStep();
        int left = columnViewportPosition(range.left());
        int right = columnViewportPosition(range.right()) + columnWidth(range.right());
        // In this layout the last column of the range lies at the far left.
        if (isRightToLeft()) {
            left = columnViewportPosition(range.right());
            right = columnViewportPosition(range.left()) + columnWidth(range.left());
        }
        // A QRect made from two corners includes both, hence the 1 taken off; the grid line takes
        // off another.
        const QRect r(QPoint(left, top), QPoint(right - 1 - grid, bottom - 1 - grid));
        // Cut to just around the viewport, as nothing further out is drawn.
        if (shown.intersects(r)) region += r.intersected(shown.adjusted(-1, -1, 1, 1));
    }
    return region;
}

bool TableView::isIndexHidden(const QModelIndex& index) const {
    return uniform_ ? isColumnHidden(index.column()) : QTableView::isIndexHidden(index);
}

void TableView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTableView::rowsInserted(parent, start, end);
    // Scheduled and not done at once, so that a burst of appended rows shares one layout.
    if (uniform_) scheduleDelayedItemsLayout();
}

int TableView::sizeHintForRow(int row) const {
    return uniform_ ? rowStep() : QTableView::sizeHintForRow(row);
}

QSize TableView::viewportSizeHint() const {
    if (!uniform_) return QTableView::viewportSizeHint();
    const qint64 rows = model()->rowCount(rootIndex());
    // The room the whole table would take. The height is worked out in 64 bits and cut, as many
    // rows can exceed an int.
    return QSize(horizontalHeader()->length(), Clamped(rows * rowStep()));
}

void TableView::updateGeometries() {
    if (!uniform_) {
        QTableView::updateGeometries();
        return;
    }
    // Setting the margins resizes the viewport, which can lead back into this method; the flag
    // ends that round.
    if (inGeometries_) return;
    inGeometries_ = true;
    QHeaderView* columns = horizontalHeader();
    int height = 0;
    if (!columns->isHidden()) {
        height = std::max(columns->minimumHeight(), columns->sizeHint().height());
        height = std::min(height, columns->maximumHeight());
    }
    // Opens a strip above the viewport, and the column header is then placed into it.
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    columns->setGeometry(area.left(), area.top() - height, area.width(), height);
    // A hidden header gets no resize of its own, so it is told to work out its geometry by name,
    // as the slot is protected.
    if (columns->isHidden()) QMetaObject::invokeMethod(columns, "updateGeometries");

    const qint64 step = rowStep();
    const int rows = model()->rowCount(rootIndex());
    QSize room = viewport()->size();
    const QSize most = maximumViewportSize();
    // If the whole table fits without scroll bars, that room is used. Otherwise two bars could
    // hold each other in place, each needed only for the room the other takes.
    if (most.width() >= columns->length() && most.height() >= rows * step) room = most;

    // Columns: as Qt's view scrolls them (whole columns, or pixels).
    const int count = columns->count();
    int columnsInView = 0;
    // Counts back from the last column, because the bar has to stop where the last columns just
    // fill the viewport.
    for (int used = 0, visual = count - 1; visual >= 0; --visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical)) continue;
        used += columns->sectionSize(logical);
        if (used > room.width()) break;
        ++columnsInView;
    }
    columnsInView = std::max(columnsInView, 1);
    QScrollBar* horizontal = horizontalScrollBar();
    if (horizontalScrollMode() == ScrollPerItem) {
        const int shownColumns = count - columns->hiddenSectionCount();
        // With 8 shown columns of which the last 3 fit, the bar runs from 0 to 5.
        horizontal->setRange(0, shownColumns - columnsInView);
        horizontal->setPageStep(columnsInView);
        // When all columns fit, an offset left over from a narrower window would leave a gap.
        if (columnsInView >= shownColumns) columns->setOffset(0);
        horizontal->setSingleStep(1);
    } else {
        horizontal->setPageStep(room.width());
        horizontal->setRange(0, columns->length() - room.width());
        horizontal->setSingleStep(std::max(room.width() / (columnsInView + 1), 2));
    }

    // Rows, whole rows at a time.
    const int fit = std::max(1, room.height() / static_cast<int>(step));
    QScrollBar* vertical = verticalScrollBar();
    // The end is the first row of the last full page; a table that fits whole gives 0.
    vertical->setRange(0, std::max(0, rows - fit));
    vertical->setPageStep(fit);
    vertical->setSingleStep(1);
    // Read after the range is set, because topPixel() depends on the bar's maximum.
    // scrollContentsBy() measures its next shift from this value.
    shownTop_ = topPixel();
    inGeometries_ = false;
    // Calls the base class of QTableView, since QTableView's own version would set the vertical
    // bar from the detached header.
    QAbstractItemView::updateGeometries();
}

void TableView::drawCell(QPainter& painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index, const QModelIndex& hover, bool focus) const {
    // A copy, because the caller uses one option for all cells and the states set here belong to
    // this cell alone.
    QStyleOptionViewItem cell = option;
    if (selectionModel() != nullptr && selectionModel()->isSelected(index))
        cell.state |= QStyle::State_Selected;
    if (index == hover) cell.state |= QStyle::State_MouseOver;
    if (option.state & QStyle::State_Enabled) {
        QPalette::ColorGroup group = QPalette::Normal;
        // A cell the model disables gets the disabled colours even though the view itself is
        // enabled.
        if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
            cell.state &= ~QStyle::State_Enabled;
            group = QPalette::Disabled;
        }
        cell.palette.setCurrentColorGroup(group);
    }
    if (focus && index == currentIndex()) cell.state |= QStyle::State_HasFocus;
    // The style's row background goes first, and the delegate paints the cell over it.
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
    itemDelegateForIndex(index)->paint(&painter, cell, index);
}

void TableView::paintEvent(QPaintEvent* event) {
    if (!uniform_) {
        QTableView::paintEvent(event);
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QPoint offset = dirtyRegionOffset();
    const int grid = showGrid() ? 1 : 0;
    const QColor gridColor = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QPen gridPen(gridColor, 0, gridStyle());
    const bool rightToLeft = isRightToLeft();
    QHeaderView* columns = horizontalHeader();
    const QModelIndex root = rootIndex();
    const int rows = model()->rowCount(root);

    QPainter painter(viewport());
    if (columns->count() == 0 || rows == 0 || itemDelegate() == nullptr) return;
    const int step = rowStep();
    const qint64 top = topPixel();
    // The last pixel of the last row; nothing is painted below it. It is worked out in 64 bits, as
    // the full height can exceed an int.
    const int lastY = Clamped(static_cast<qint64>(rows) * step - top - 1);
    const int lastX = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    const bool focus = (hasFocus() || viewport()->hasFocus()) && currentIndex().isValid();
    QModelIndex hover;
    // cellAt() and not indexAt(), which could start a layout in the middle of painting.
    if (viewport()->underMouse()) hover = cellAt(viewport()->mapFromGlobal(QCursor::pos()));
    const bool alternate = alternatingRowColors();

    // Each dirty rectangle is painted by itself, so a small change redraws a few cells and not the
    // viewport.
    for (QRect dirty : event->region().translated(offset)) {
        dirty.setBottom(std::min(dirty.bottom(), lastY));
        if (rightToLeft) {
            dirty.setLeft(std::max(dirty.left(), viewport()->width() - lastX));
        } else {
            dirty.setRight(std::min(dirty.right(), lastX));
        }
        if (dirty.isEmpty()) continue;
        int left = columns->visualIndexAt(dirty.left());
        int right = columns->visualIndexAt(dirty.right());
        if (rightToLeft) std::swap(left, right);
        // -1 means that the edge lies beyond the columns, so the range is opened up to that end.
        if (left == -1) left = 0;
        if (right == -1) right = columns->count() - 1;
        // Visits only the rows the rectangle touches: with the top at 2150 and rows of 24, pixels
        // 0 to 249 are rows 89 to 99.
        const int firstRow = static_cast<int>((top + std::max(0, dirty.top())) / step);
        const int lastRow = std::min<qint64>(rows - 1, (top + std::max(0, dirty.bottom())) / step);

        for (int row = firstRow; row <= lastRow; ++row) {
            const int y = rowTop(row) + offset.y();
            if (alternate) {
                // Set or cleared for each row, since the option is carried over from the row
                // before.
                option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            }
            for (int visual = left; visual <= right; ++visual) {
                const int column = columns->logicalIndex(visual);
                if (columns->isSectionHidden(column)) continue;
                const int x = columnViewportPosition(column) + offset.x();
                // Leaves the grid line's pixel free, which lies on the left in a right-to-left
                // layout.
                option.rect = QRect(x + (grid != 0 && rightToLeft ? 1 : 0), y,
                                    columnWidth(column) - grid, step - grid);
                drawCell(painter, option, model()->index(row, column, root), hover, focus);
            }
        }
        // The lines come after the cells, in the pixels these left free.
        if (grid == 0) continue;
        const QPen old = painter.pen();
        painter.setPen(gridPen);
        for (int row = firstRow; row <= lastRow; ++row) {
            // On the last pixel of the row.
            const int y = rowTop(row) + offset.y() + step - 1;
            painter.drawLine(dirty.left(), y, dirty.right(), y);
        }
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column)) continue;
            int x = columnViewportPosition(column) + offset.x();
            if (!rightToLeft) x += columnWidth(column) - 1;
            painter.drawLine(x, dirty.top(), x, dirty.bottom());
        }
        painter.setPen(old);
    }
}

// ---- graph ----
GraphView::GraphView(QWidget* parent) : QWidget(parent) {
    // As a chart view would: the graph takes the room its page gives it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stays empty until buildChart() puts the chart into it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QString GraphView::spokenSummary() const {
    QStringList parts;
    for (const auto& [handle, plot] : plots_) {
        if (plot.points.isEmpty()) continue;
        // Starts from the first point, so that the range holds nothing that is not in the plot.
        QPointF lo = plot.points.front(), hi = lo;
        for (const QPointF& p : plot.points) {
            lo = QPointF(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()));
            hi = QPointF(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()));
        }
        // The four texts go in with one arg() call, so a percent sign in a title is not taken for
        // a place still to be filled.
        parts << QStringLiteral("%1 points, %2 %3, %4 %5")
                     .arg(plot.points.size())
                     .arg(titles_[0], SpokenRange(lo.x(), hi.x()), titles_[1],
                          SpokenRange(lo.y(), hi.y()));
    }
    return parts.isEmpty() ? QStringLiteral("no points") : parts.join(QStringLiteral("; "));
}

void GraphView::showEvent(QShowEvent* event) {
    // The first show builds the chart; later ones find it there and return at once.
    buildChart();
    QWidget::showEvent(event);
}

namespace {
// The chart module, looked for beside the executable (the build tree) and then where it is
// installed; loaded once, and never unloaded (its classes live as long as the graphs).
MakeGraphChart GraphChartFactory() {
    // Run once and remembered, failure included: the message is printed one time, and later graphs
    // do not search again.
    static const MakeGraphChart make = []() -> MakeGraphChart {
        QString problem;
        for (const QString& dir :
             {QCoreApplication::applicationDirPath(), QStringLiteral(SOLVANTI_MODULE_DIR)}) {
            // The module stays loaded when this object goes, as QLibrary unloads only when told
            // to.
            QLibrary library(dir + QLatin1Char('/') + QLatin1String(kGraphChartModule));
            if (!library.load()) {
                // Keeps the first directory's reason when both fail to load; a module that loads
                // but lacks the symbol replaces it further down.
                if (problem.isEmpty()) problem = library.errorString();
                continue;
            }
            if (auto f = reinterpret_cast<MakeGraphChart>(library.resolve(kMakeGraphChartSymbol)))
                return f;
            problem = library.errorString();
        }
        std::fprintf(stderr, "solvanti: the graphs stay empty: cannot load %s: %s\n",
                     kGraphChartModule, problem.toLocal8Bit().constData());
        return nullptr;
    }();
    return make;
}
}  // namespace

void GraphView::buildChart() {
    if (chart_ != nullptr) return;
    const MakeGraphChart make = GraphChartFactory();
    // Without the module the graph still keeps its plots, handles and ranges; it just draws
    // nothing.
    if (make == nullptr) return;
    chart_.reset(make(this));
    for (int which = 0; which < 2; ++which) {
        chart_->setAxisTitle(which, titles_[which]);
        // Brings in a range that was set while there was no chart yet.
        applyAxis(which);
    }
    layout()->addWidget(chart_->view());
    followPalette();
    // Plots added before the first show get their series now.
    for (auto& [handle, plot] : plots_) attach(plot);
}

void GraphView::followPalette() {
    if (chart_ != nullptr) chart_->followPalette(palette());
}

void GraphView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        followPalette();
    }
    QWidget::changeEvent(event);
}

// Notes whether the chart was empty before this series went in, so the count has to be read first.
// replacePlots() reuses a series only if it was, since its styling then equals that of a newly
// added one.
void GraphView::attach(Plot& plot) {
    // The chart's theme styles a series by its place among the others.
    plot.addedAlone = chart_->seriesCount() == 0;
    plot.series = chart_->addSeries(plot.points, plot.color, plot.pointsVisible);
}

// The axis shows the range asked for with a margin on both sides, so that a point on either
// end is drawn whole, and its ticks and labels fall on round values (multiples of 1, 2 or 5
// times a power of ten) rather than on the ends of the range.
void GraphView::applyAxis(int which) {
    // Without a chart the range simply waits in min_ and max_ for buildChart().
    if (chart_ == nullptr) return;
    const double min = min_[which];
    const double max = max_[which];
    // Must be above 0 for the logarithm below; setScaling() widens equal ends for that reason.
    const double span = max - min;
    const double margin = span * 0.04;
    const double raw = span / 6.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    // About six steps, rounded: 0 to 100 gives raw 16.7, magnitude 10, norm 1.67 and so step 20,
    // on an axis from -4 to 104. 0 to 1 gives step 0.2.
    const double step = (norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0) * magnitude;
    // Just enough decimals for the step: 0.2 needs 1 and 0.05 needs 2. The small amount taken off
    // keeps a rounding error in the logarithm from adding one.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // Only %1 is filled in, which leaves a printf format such as "%.1f" for the labels.
    chart_->setAxis(which, min - margin, max + margin, step, QStringLiteral("%.%1f").arg(decimals));
}

void GraphView::configureFromProperties() {
    auto value = [this](const char* name, double fallback) {
        bool ok = false;
        const double v = property(name).toDouble(&ok);
        // A missing, unreadable or infinite limit keeps the one in force.
        return ok && std::isfinite(v) ? v : fallback;
    };
    // Also puts the axis into manual mode, whatever it was before.
    setScaling(0, false, value("xMin", min_[0]), value("xMax", max_[0]));
    setScaling(1, false, value("yMin", min_[1]), value("yMax", max_[1]));
    titles_[0] = property("xTitle").toString();
    titles_[1] = property("yTitle").toString();
    // A chart not built yet takes the titles in buildChart().
    if (chart_ != nullptr) {
        for (int which = 0; which < 2; ++which) chart_->setAxisTitle(which, titles_[which]);
    }
}

namespace {
QList<QPointF> PlotPoints(std::span<const double> x, std::span<const double> y) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(std::min(x.size(), y.size())));
    // Stops at the shorter of the two, so that each point has both coordinates.
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) points.append(QPointF(x[i], y[i]));
    return points;
}
}  // namespace

int GraphView::addPlot(std::span<const double> x, std::span<const double> y, int color,
                       bool points) {
    // Series 0 marks a plot that is not in the chart.
    Plot plot{PlotPoints(x, y), color & 0xFFFFFF, points, 0, false};
    const int handle = nextPlot_++;
    // Works on the plot in the map from here on, because attach() writes the series number into
    // it.
    Plot& stored = plots_[handle] = std::move(plot);
    if (chart_ != nullptr) attach(stored);
    // Runs whether or not a chart exists, so the ranges are right when it is built.
    autoscale();
    return handle;
}

bool GraphView::deletePlot(int plot) {
    auto drop = [this](Plot& p) {
        // A plot that was not drawn has no series to take out.
        if (p.series != 0 && chart_ != nullptr) chart_->removeSeries(p.series);
    };
    if (plot == -1) {
        for (auto& [handle, p] : plots_) drop(p);
        plots_.clear();
        // With no points left this keeps the ranges last shown.
        autoscale();
        return true;
    }
    auto it = plots_.find(plot);
    if (it == plots_.end()) return false;
    drop(it->second);
    plots_.erase(it);
    autoscale();
    return true;
}

int GraphView::replacePlots(std::span<const double> x, std::span<const double> y, int color,
                            bool points) {
    // The series can stay when it is the only plot, is in the chart, and was added to an empty
    // one. In all other cases the plots are deleted and a new one is added.
    const bool inPlace = plots_.size() == 1 && plots_.begin()->second.series != 0 &&
                         plots_.begin()->second.addedAlone;
    if (!inPlace) {
        deletePlot(-1);
        return addPlot(x, y, color, points);
    }
    // Taken out of the map but not out of the chart, so the series stays drawn while its plot gets
    // a new handle.
    Plot plot = std::move(plots_.begin()->second);
    plots_.clear();
    QList<QPointF> drawn = PlotPoints(x, y);
    // Only what differs is handed to the series: each change makes the chart work out its line
    // again, and the same curve read twice changes nothing.
    if (drawn != plot.points) {
        plot.points = std::move(drawn);
        chart_->setPoints(plot.series, plot.points);
    }
    // Compared under the same mask the stored colour went through, or stray high bits would look
    // like a change.
    if ((color & 0xFFFFFF) != plot.color) {
        plot.color = color & 0xFFFFFF;
        chart_->setColour(plot.series, plot.color);
    }
    if (points != plot.pointsVisible) {
        plot.pointsVisible = points;
        chart_->setPointsVisible(plot.series, points);
    }
    // A new handle as on the other path, so callers see no difference between the two.
    const int handle = nextPlot_++;
    plots_[handle] = std::move(plot);
    autoscale();
    return handle;
}

void GraphView::setScaling(int which, bool automatic, double min, double max) {
    automatic_[which] = automatic;
    if (automatic) {
        // Takes the range from the points; min and max are not used.
        autoscale();
        return;
    }
    // The mode has changed by now, but the range stays as it was.
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    // A range has to have some width: reversed ends are swapped, equal ends widened around
    // the value, so a single point or a falling curve still shows.
    if (min > max) std::swap(min, max);
    if (min == max) {
        // At least 1 to each side, or 5% of the value: 5 becomes 4 to 6, and 200 becomes 190 to
        // 210.
        const double half = std::max(1.0, std::fabs(min) * 0.05);
        min -= half;
        max += half;
    }
    min_[which] = min;
    max_[which] = max;
    applyAxis(which);
}

void GraphView::scaling(int which, bool& automatic, double& min, double& max) const {
    automatic = automatic_[which];
    min = min_[which];
    max = max_[which];
}

void GraphView::autoscale() {
    for (int which = 0; which < 2; ++which) {
        if (!automatic_[which]) continue;
        double lo = std::numeric_limits<double>::infinity();
        // Starting the wrong way round lets the first finite value set both ends, and lo above hi
        // at the end means there was none.
        double hi = -lo;
        for (auto& [handle, p] : plots_) {
            for (const QPointF& point : p.points) {
                const double v = which == 0 ? point.x() : point.y();
                // A point that is not finite would stretch the range without limit, so it is
                // passed over.
                if (!std::isfinite(v)) continue;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        if (lo > hi) continue;  // nothing drawn: keep the range shown
        automatic_[which] = false;
        setScaling(which, false, lo, hi);
        // setScaling() was called for a fixed range and so switched the axis to manual; this makes
        // it automatic again.
        automatic_[which] = true;
    }
}

}  // namespace solvanti::ui
