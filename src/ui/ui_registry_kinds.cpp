// What each kind of control does with its value, label and panel state. The registry picks
// one table of operations per control from its widget when the control is registered, so the
// services never ask a widget what it is.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/ui_accessible.h"
#include "ui/ui_registry.h"
#include "ui/ui_widget_classes.h"
#include "ui/ui_widgets.h"

namespace solvanti::ui {

namespace {

// ---- texts ----

// A text box whose panel-file property `timeStampedBy` names a check box puts the time of day
// before every line that begins while that box is checked (blank lines stay blank). The texts
// the operations write stay as they are with the box unchecked, which is how it starts. One
// whose property `timeStamped` is true stamps every line it is given, always (a history).
bool Stamping(QWidget* w) {
    if (w->property("timeStamped").toBool()) return true;
    const QString boxName = w->property("timeStampedBy").toString();
    if (boxName.isEmpty()) return false;
    auto* box = w->window()->findChild<QAbstractButton*>(boxName);
    return box != nullptr && box->isChecked();
}

QString WithTimeStamps(QWidget* w, const QString& text, bool atLineStart, const QString& stamp) {
    if (!Stamping(w)) return text;
    QString out;
    out.reserve(text.size() + 16);
    bool lineStart = atLineStart;
    for (QChar c : text) {
        if (lineStart && c != QLatin1Char('\n')) out += stamp;
        out += c;
        lineStart = c == QLatin1Char('\n');
    }
    return out;
}

// ---- text boxes ----

// What a text box is given goes into its document on the next turn of the event loop (or when
// anything reads a text box, or paints), not in the call: an operation logs a line between a
// reply and its next request, and laying the new lines out (and the history's, and the scroll)
// took 0.1-0.4 ms there, on the line's time. On the next turn the lines go in together, just
// before they are painted, and the pause before the next request is that turn. The time stamps
// are taken in the call, so they say when a line was logged.
struct PendingText {
    enum class Kind { Append, Replace, History };
    QPointer<QWidget> box;
    Kind kind;
    QString text;
    // The box's text after this, for the next text's stamps and the history's section breaks.
    bool empty_after;
    bool at_line_start_after;
};

std::vector<PendingText>& Pending() {
    static std::vector<PendingText> pending;
    return pending;
}

class TextFlusher : public QObject {
  public:
    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    static void post() {
        static QPointer<TextFlusher> flusher;
        if (flusher.isNull()) {
            if (QCoreApplication::instance() == nullptr) return;  // flushed when next read
            flusher = new TextFlusher(QCoreApplication::instance());
        }
        if (flusher->posted_) return;
        flusher->posted_ = true;
        // Ahead of the repaint already waiting, so that the new lines go into the same paint.
        QCoreApplication::postEvent(flusher, new QEvent(kind()), Qt::HighEventPriority);
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != kind()) return QObject::event(e);
        posted_ = false;
        FlushTextBoxes();
        return true;
    }

  private:
    using QObject::QObject;
    bool posted_ = false;  // a flush is waiting in the event queue
};

QTextDocument* DocumentOf(QWidget* w) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->document();
    if (auto* rich = qobject_cast<QTextEdit*>(w)) return rich->document();
    return nullptr;
}

// Whether the box's text, with what waits for it, is empty, and whether it ends with a line
// break (or is empty): a new line's stamp goes before it.
struct TextEnd {
    bool empty;
    bool at_line_start;
};
TextEnd EndOf(QWidget* w) {
    const std::vector<PendingText>& pending = Pending();
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (it->box == w) return {it->empty_after, it->at_line_start_after};
    }
    const QTextDocument* document = DocumentOf(w);
    if (document == nullptr) return {true, true};
    return {document->isEmpty(), document->lastBlock().length() <= 1};
}

void Queue(QWidget* w, PendingText::Kind kind, const QString& text) {
    if (text.isEmpty() && kind != PendingText::Kind::Replace) return;
    std::vector<PendingText>& pending = Pending();
    const TextEnd before = EndOf(w);
    const bool replace = kind == PendingText::Kind::Replace;
    const bool empty = replace ? text.isEmpty() : before.empty && text.isEmpty();
    const bool at_line_start =
        text.isEmpty() ? (replace || before.at_line_start) : text.endsWith(QLatin1Char('\n'));
    if (replace) {
        // What the box had still to take is replaced with the rest.
        std::erase_if(pending, [w](const PendingText& p) { return p.box == w; });
    } else if (!pending.empty() && pending.back().box == w) {
        // Consecutive texts for one box go in with one insertion.
        pending.back().text += text;
        pending.back().empty_after = empty;
        pending.back().at_line_start_after = at_line_start;
        return;
    }
    pending.push_back({w, kind, text, empty, at_line_start});
    TextFlusher::post();
}

template <typename Box>
void Insert(Box* b, const PendingText& p) {
    QScrollBar* bar = b->verticalScrollBar();
    if (p.kind == PendingText::Kind::Replace) {
        b->setPlainText(p.text);
        b->moveCursor(QTextCursor::End);
        bar->setValue(bar->maximum());
        return;
    }
    // A history keeps to the newest line unless the user has scrolled back to read.
    const bool following = p.kind == PendingText::Kind::Append || bar->value() >= bar->maximum();
    // Inserted through a cursor of the document's own, not the box's: moving the box's cursor
    // makes it work out where the cursor is drawn and scroll to it, each time. The texts carry
    // their own line breaks.
    QTextCursor end(b->document());
    end.movePosition(QTextCursor::End);
    end.insertText(p.text);
    if (following) bar->setValue(bar->maximum());
}

// A text box whose panel-file property `historyIn` names a plain text box keeps a running
// history there: every text written to it is appended to the history as it is written, each
// line after the time of day, and a replaced text (an operation's title) begins a new section
// after an empty line. Emptying the box leaves the history as it is. How many lines the
// history keeps is its own maximumBlockCount.
void AppendToHistory(QWidget* w, const QString& plain, bool replaced, const QString& stamp) {
    const QString name = w->property("historyIn").toString();
    if (name.isEmpty() || plain.isEmpty()) return;
    auto* history = w->window()->findChild<QPlainTextEdit*>(name);
    if (history == nullptr) return;
    const TextEnd end = EndOf(history);
    QString text;
    if (replaced && !end.empty)
        text = end.at_line_start ? QStringLiteral("\n") : QStringLiteral("\n\n");
    bool lineStart = replaced || end.at_line_start;
    for (QChar c : plain) {
        if (lineStart && c != QLatin1Char('\n')) text += stamp;
        text += c;
        lineStart = c == QLatin1Char('\n');
    }
    Queue(history, PendingText::Kind::History, text);
}

QString Stamp() {
    return QTime::currentTime().toString(QStringLiteral("[HH:mm:ss.zzz] "));
}

// Both kinds of text box (plain and rich) do the same with their text.
template <typename Box>
struct TextBoxOps {
    static QString text(QWidget* w) {
        FlushTextBoxes();
        return static_cast<Box*>(w)->toPlainText();
    }
    static void append(QWidget* w, const QString& plain) {
        const QString stamp = Stamp();
        Queue(w, PendingText::Kind::Append,
              WithTimeStamps(w, plain, EndOf(w).at_line_start, stamp));
        AppendToHistory(w, plain, false, stamp);
    }
    static void replace(QWidget* w, const QString& text) {
        const QString stamp = Stamp();
        Queue(w, PendingText::Kind::Replace, WithTimeStamps(w, text, true, stamp));
        AppendToHistory(w, text, true, stamp);
    }
};

QString LineEditText(QWidget* w) {
    return static_cast<QLineEdit*>(w)->text();
}
void SetLineEditText(QWidget* w, const QString& text) {
    static_cast<QLineEdit*>(w)->setText(text);  // cut to maxLength by the line edit itself
}
int LineEditMaxEntry(QWidget* w) {
    const int max = static_cast<QLineEdit*>(w)->maxLength();
    return max >= 32767 ? -1 : max;
}
void SetLineEditMaxEntry(QWidget* w, int max) {
    static_cast<QLineEdit*>(w)->setMaxLength(max == -1 ? 32767 : max);
}

QString LabelText(QWidget* w) {
    return static_cast<QLabel*>(w)->text();
}
// A label's label and value are the one text it shows; either change is heard.
void SetLabelText(QWidget* w, const QString& text) {
    const QString before = SpokenText(w);
    static_cast<QLabel*>(w)->setText(text);
    AnnounceChange(w, before);
}

// A button's label as the code gives it, with the panel file's `mnemonic` letter marked
// (Alt+letter presses it) and any "&" of the text shown as itself.
QString LabelWithMnemonic(const QWidget* button, QString text) {
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString letter = button->property("mnemonic").toString();
    if (letter.size() != 1) return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            ++i;  // an escaped "&&"
        } else if (text[i].toLower() == letter[0].toLower()) {
            text.insert(i, QLatin1Char('&'));
            break;
        }
    }
    return text;
}

// The label as the user reads it: the mnemonic's mark taken out.
QString LabelWithoutMnemonic(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

QString ButtonLabel(QWidget* w) {
    return LabelWithoutMnemonic(static_cast<QAbstractButton*>(w)->text());
}
void SetButtonLabel(QWidget* w, const QString& text) {
    static_cast<QAbstractButton*>(w)->setText(LabelWithMnemonic(w, text));
}

// ---- numbers ----

double SpinValue(QWidget* w) {
    return static_cast<QSpinBox*>(w)->value();
}
void SetSpinValue(QWidget* w, double v) {
    auto* spin = static_cast<QSpinBox*>(w);
    const double clamped =
        std::clamp(std::round(v), double(spin->minimum()), double(spin->maximum()));
    spin->setValue(static_cast<int>(clamped));
}
double DoubleSpinValue(QWidget* w) {
    return static_cast<QDoubleSpinBox*>(w)->value();
}
void SetDoubleSpinValue(QWidget* w, double v) {
    static_cast<QDoubleSpinBox*>(w)->setValue(v);
}
double Checked(QWidget* w) {
    return static_cast<QAbstractButton*>(w)->isChecked() ? 1 : 0;
}
void SetChecked(QWidget* w, double v) {
    static_cast<QAbstractButton*>(w)->setChecked(v != 0);
}
double LedOn(QWidget* w) {
    return static_cast<Led*>(w)->isOn() ? 1 : 0;
}
void SetLedOn(QWidget* w, double v) {
    static_cast<Led*>(w)->setOn(v != 0);
}

// ---- panel state ----

bool Always(QWidget*) {
    return true;
}

void SpinSlot(QWidget* w, StateLayout::Slot& slot) {
    auto* spin = static_cast<QSpinBox*>(w);
    slot.min_int = spin->minimum();
    slot.max_int = spin->maximum();
}
void DoubleSpinSlot(QWidget* w, StateLayout::Slot& slot) {
    auto* spin = static_cast<QDoubleSpinBox*>(w);
    slot.min_real = spin->minimum();
    slot.max_real = spin->maximum();
}
void OnOffSlot(QWidget*, StateLayout::Slot& slot) {
    slot.min_int = 0;
    slot.max_int = 1;
}
void LineEditInputSlot(QWidget* w, StateLayout::Slot& slot) {
    slot.max_text_units =
        static_cast<std::size_t>(std::max(0, static_cast<QLineEdit*>(w)->maxLength()));
}
void TextBoxSlot(QWidget*, StateLayout::Slot& slot) {
    slot.max_text_bytes = kPanelStateMaxTextBoxBytes;
}

// Values inside their ranges: the reader checked every value against its slot.
void SaveInteger(QWidget* w, StateRecord& r, double (*number)(QWidget*)) {
    r.integer = static_cast<long long>(number(w));
}
template <double (*Number)(QWidget*)>
void SaveInt(QWidget* w, StateRecord& r) {
    SaveInteger(w, r, Number);
}
template <void (*SetNumber)(QWidget*, double)>
void RestoreInt(QWidget* w, const StateRecord& r) {
    SetNumber(w, static_cast<double>(r.integer));
}
void SaveDouble(QWidget* w, StateRecord& r) {
    r.real = DoubleSpinValue(w);
}
void RestoreDouble(QWidget* w, const StateRecord& r) {
    SetDoubleSpinValue(w, r.real);
}
template <QString (*Text)(QWidget*)>
void SaveText(QWidget* w, StateRecord& r) {
    r.text = Text(w).toStdString();
}
template <void (*Replace)(QWidget*, const QString&)>
void RestoreText(QWidget* w, const StateRecord& r) {
    Replace(w, QString::fromStdString(r.text));
}

bool TableSaved(QWidget* w) {
    return !static_cast<TableView*>(w)->stateIsData();
}
void TableSlot(QWidget* w, StateLayout::Slot& slot) {
    slot.columns = static_cast<TableView*>(w)->tableModel()->columnCount();
    // The rows the panel file gives the table, not what it holds now.
    slot.rows = std::max(0, w->property("rows").toInt());
}
void SaveTable(QWidget* w, StateRecord& r) {
    TableModel* m = static_cast<TableView*>(w)->tableModel();
    r.rows = m->rowCount();
    r.columns = m->columnCount();
    r.cells.reserve(static_cast<std::size_t>(r.rows) * static_cast<std::size_t>(r.columns));
    for (int row = 0; row < r.rows; ++row) {
        for (int col = 0; col < r.columns; ++col) {
            const CellStyle st = m->store().style(row, col);
            r.cells.push_back(
                StateCell{st.background, st.justify,
                          CutToFit(m->store().text(row, col), kPanelStateMaxTextBytes, 0)});
        }
    }
}
void RestoreTable(QWidget* w, const StateRecord& t) {
    TableModel* m = static_cast<TableView*>(w)->tableModel();
    const int columns = m->columnCount();
    if (m->rowCount() > t.rows) m->removeStoreRows(t.rows, m->rowCount() - t.rows);
    if (m->rowCount() < t.rows) m->insertStoreRows(m->rowCount(), t.rows - m->rowCount());
    for (int r = 0; r < t.rows; ++r) {
        for (int col = 0; col < columns; ++col) {
            const StateCell& cell = t.cells[static_cast<std::size_t>(r) * columns + col];
            m->setCellText(r, col, cell.text);
            m->setCellStyle(r, col, CellStyle{cell.background, cell.justify});
        }
    }
}

// ---- the tables of operations ----

ControlOps Command() {
    ControlOps ops;
    ops.kind = Kind::Command;
    ops.name = "command";
    ops.label = ButtonLabel;
    ops.setLabel = SetButtonLabel;
    return ops;
}

ControlOps Toggle() {
    ControlOps ops = Command();
    ops.kind = Kind::Toggle;
    ops.name = "toggle";
    ops.number = Checked;
    ops.setNumber = SetChecked;
    ops.saved = Always;
    ops.slot = OnOffSlot;
    ops.save = SaveInt<Checked>;
    ops.restore = RestoreInt<SetChecked>;
    return ops;
}

ControlOps IntInput() {
    ControlOps ops;
    ops.kind = Kind::IntInput;
    ops.name = "int";
    ops.number = SpinValue;
    ops.setNumber = SetSpinValue;
    ops.saved = Always;
    ops.slot = SpinSlot;
    ops.save = SaveInt<SpinValue>;
    ops.restore = RestoreInt<SetSpinValue>;
    return ops;
}

ControlOps DoubleInput() {
    ControlOps ops;
    ops.kind = Kind::DoubleInput;
    ops.name = "double";
    ops.number = DoubleSpinValue;
    ops.setNumber = SetDoubleSpinValue;
    ops.saved = Always;
    ops.stateKind = StateKind::Double;
    ops.slot = DoubleSpinSlot;
    ops.save = SaveDouble;
    ops.restore = RestoreDouble;
    return ops;
}

ControlOps Text(Kind kind, const char* name) {
    ControlOps ops;
    ops.kind = kind;
    ops.name = name;
    ops.saved = Always;
    ops.stateKind = StateKind::Text;
    return ops;
}

ControlOps LineEdit(bool readOnly) {
    ControlOps ops =
        readOnly ? Text(Kind::TextIndicator, "indicator") : Text(Kind::TextInput, "input");
    ops.text = LineEditText;
    ops.setText = SetLineEditText;
    ops.replaceText = SetLineEditText;
    ops.maxEntry = LineEditMaxEntry;
    ops.setMaxEntry = SetLineEditMaxEntry;
    if (!readOnly) ops.slot = LineEditInputSlot;
    ops.save = SaveText<LineEditText>;
    ops.restore = RestoreText<SetLineEditText>;
    return ops;
}

ControlOps Label() {
    ControlOps ops = Text(Kind::TextIndicator, "indicator");
    ops.text = LabelText;
    ops.setText = SetLabelText;
    ops.replaceText = SetLabelText;
    ops.label = LabelText;
    ops.setLabel = SetLabelText;
    ops.save = SaveText<LabelText>;
    ops.restore = RestoreText<SetLabelText>;
    return ops;
}

template <typename Box>
ControlOps TextBox() {
    using B = TextBoxOps<Box>;
    ControlOps ops = Text(Kind::TextBox, "textbox");
    ops.text = B::text;
    ops.setText = B::append;
    ops.replaceText = B::replace;
    ops.slot = TextBoxSlot;
    ops.save = SaveText<B::text>;
    ops.restore = RestoreText<B::replace>;
    return ops;
}

ControlOps LedOps() {
    ControlOps ops;
    ops.kind = Kind::Led;
    ops.name = "led";
    ops.number = LedOn;
    ops.setNumber = SetLedOn;
    ops.onColor = [](QWidget* w) { return static_cast<Led*>(w)->onColor(); };
    ops.setOnColor = [](QWidget* w, int rgb) {
        const QString before = SpokenText(w);
        static_cast<Led*>(w)->setOnColor(rgb);
        AnnounceChange(w, before);
    };
    ops.saved = Always;
    ops.slot = OnOffSlot;
    ops.save = SaveInt<LedOn>;
    ops.restore = RestoreInt<SetLedOn>;
    return ops;
}

ControlOps Table() {
    ControlOps ops;
    ops.kind = Kind::Table;
    ops.name = "table";
    ops.prepare = [](QWidget* w) { static_cast<TableView*>(w)->configureFromProperties(); };
    ops.saved = TableSaved;
    ops.stateKind = StateKind::Table;
    ops.slot = TableSlot;
    ops.save = SaveTable;
    ops.restore = RestoreTable;
    return ops;
}

ControlOps Graph() {
    ControlOps ops;
    ops.kind = Kind::Graph;
    ops.name = "graph";
    ops.prepare = [](QWidget* w) { static_cast<GraphView*>(w)->configureFromProperties(); };
    return ops;
}

ControlOps Plain(Kind kind, const char* name) {
    ControlOps ops;
    ops.kind = kind;
    ops.name = name;
    return ops;
}

struct AllOps {
    ControlOps command = Command(), toggle = Toggle(), intInput = IntInput(),
               doubleInput = DoubleInput(), input = LineEdit(false), indicator = LineEdit(true),
               label = Label(), plainBox = TextBox<QPlainTextEdit>(),
               richBox = TextBox<QTextEdit>(), led = LedOps(), table = Table(), graph = Graph(),
               tab = Plain(Kind::Tab, "tab"), ring = Plain(Kind::Ring, "ring"),
               other = Plain(Kind::Other, "other");
};

const AllOps& All() {
    static const AllOps all;
    return all;
}

bool IsTrue(const QString& value) {
    return value.trimmed() == QLatin1String("true");
}

// A spin box's range as its setters leave it, property by property: a minimum above the
// maximum moves the maximum, and the other way round; a double spin box rounds both to its
// decimals.
struct Range {
    double min;
    double max;
    int decimals = -1;  // -1: whole numbers
    double round(double v) const {
        return decimals < 0 ? v : QString::number(v, 'f', decimals).toDouble();
    }
    void apply(const QString& name, const QString& value) {
        if (name == QLatin1String("minimum")) {
            min = round(value.toDouble());
            max = std::max(min, max);
        } else if (name == QLatin1String("maximum")) {
            max = round(value.toDouble());
            min = std::min(min, max);
        } else if (name == QLatin1String("decimals") && decimals >= 0) {
            decimals = std::clamp(value.toInt(), 0, 323);
            min = round(min);
            max = std::max(min, round(max));
        }
    }
};

}  // namespace

QString PlannedWidget::property(const char* name) const {
    QString value;
    for (const auto& [n, v] : properties) {
        if (n == QLatin1String(name)) value = v.isNull() ? QStringLiteral("") : v;
    }
    return value;
}

const ControlOps* PlanControl(const PlannedWidget& w, bool& saved, StateLayout::Slot& slot) {
    const AllOps& all = All();
    const QString& cls = w.className;
    const QString checkable = w.property("checkable");
    const ControlOps* ops = nullptr;
    Range range{0, 99};
    if (cls == QLatin1String("SolvantiLed")) {
        ops = &all.led;
    } else if (cls == QLatin1String("SolvantiTable")) {
        ops = &all.table;
    } else if (cls == QLatin1String("SolvantiGraph")) {
        ops = &all.graph;
    } else if (FindWidgetClass(cls.toUtf8().constData()) != nullptr) {
        ops = &all.other;  // the application's own class: its code owns the widget
    } else if (cls == QLatin1String("QPushButton") || cls == QLatin1String("QToolButton")) {
        ops = !checkable.isNull() && IsTrue(checkable) ? &all.toggle : &all.command;
    } else if (cls == QLatin1String("QCheckBox") || cls == QLatin1String("QRadioButton")) {
        ops = checkable.isNull() || IsTrue(checkable) ? &all.toggle : &all.command;
    } else if (cls == QLatin1String("QSpinBox") || cls == QLatin1String("SolvantiHexInput")) {
        ops = &all.intInput;
    } else if (cls == QLatin1String("QDoubleSpinBox")) {
        ops = &all.doubleInput;
        range = Range{0, 99.99, 2};
    } else if (cls == QLatin1String("QLineEdit")) {
        ops = IsTrue(w.property("readOnly")) ? &all.indicator : &all.input;
    } else if (cls == QLatin1String("QLabel")) {
        ops = &all.label;
    } else if (cls == QLatin1String("QPlainTextEdit")) {
        ops = &all.plainBox;
    } else if (cls == QLatin1String("QTextEdit")) {
        ops = &all.richBox;
    } else if (cls == QLatin1String("QComboBox")) {
        ops = &all.ring;
    } else {
        return nullptr;
    }
    slot = StateLayout::Slot{};
    slot.kind = ops->stateKind;
    saved = ops->saved != nullptr;
    if (ops == &all.intInput || ops == &all.doubleInput) {
        for (const auto& [name, value] : w.properties) range.apply(name, value);
        if (ops == &all.intInput) {
            slot.min_int = static_cast<long long>(range.min);
            slot.max_int = static_cast<long long>(range.max);
        } else {
            slot.min_real = range.min;
            slot.max_real = range.max;
        }
    } else if (ops == &all.toggle || ops == &all.led) {
        slot.min_int = 0;
        slot.max_int = 1;
    } else if (ops == &all.input) {
        const QString max = w.property("maxLength");
        slot.max_text_units =
            static_cast<std::size_t>(std::max(0, max.isNull() ? 32767 : max.toInt()));
    } else if (ops == &all.plainBox || ops == &all.richBox) {
        slot.max_text_bytes = kPanelStateMaxTextBoxBytes;
    } else if (ops == &all.table) {
        saved = !IsTrue(w.property("stateIsData"));
        slot.columns = std::max(1, w.property("columns").toInt());
        slot.rows = std::max(0, w.property("rows").toInt());
    }
    return ops;
}

void FlushTextBoxes() {
    // Taken out first: a box's signals may run code that writes to a text box again.
    while (!Pending().empty()) {
        std::vector<PendingText> pending = std::exchange(Pending(), {});
        for (const PendingText& p : pending) {
            if (auto* plain = qobject_cast<QPlainTextEdit*>(p.box.data())) {
                Insert(plain, p);
            } else if (auto* rich = qobject_cast<QTextEdit*>(p.box.data())) {
                Insert(rich, p);
            }
        }
    }
}

const ControlOps& OpsFor(QWidget* w) {
    const auto& [command, toggle, intInput, doubleInput, input, indicator, label, plainBox, richBox,
                 led, table, graph, tab, ring, other] = All();
    if (qobject_cast<Led*>(w)) return led;
    if (qobject_cast<TableView*>(w)) return table;
    if (qobject_cast<GraphView*>(w)) return graph;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isCheckable() ? toggle : command;
    if (qobject_cast<QSpinBox*>(w)) return intInput;
    if (qobject_cast<QDoubleSpinBox*>(w)) return doubleInput;
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->isReadOnly() ? indicator : input;
    if (qobject_cast<QLabel*>(w)) return label;
    if (qobject_cast<QPlainTextEdit*>(w)) return plainBox;
    if (qobject_cast<QTextEdit*>(w)) return richBox;
    if (qobject_cast<QTabWidget*>(w)) return tab;
    if (qobject_cast<QComboBox*>(w)) return ring;
    return other;
}

}  // namespace solvanti::ui
