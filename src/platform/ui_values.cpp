// Control values and attributes.
#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTime>

#include <cmath>
#include <limits>

#include "platform/ui_internal.h"
#include "platform/ui_widgets.h"

using namespace solvanti::ui;

namespace {

// Tries the widget classes one after another and takes the plain text of the first that fits. A
// widget of another class gives an empty string, the same as an empty text, so the string reader
// checks IsText before calling this.
QString TextOf(Control* c) {
    QWidget* w = c->widget;
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    return {};
}

// The kinds the string overloads accept. SetCtrlVal then treats TextBox apart, appending to it,
// while the other two have their text replaced.
bool IsText(Kind kind) {
    return kind == Kind::TextInput || kind == Kind::TextIndicator || kind == Kind::TextBox;
}

void ScrollToEnd(QWidget* w) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->moveCursor(QTextCursor::End);
        p->verticalScrollBar()->setValue(p->verticalScrollBar()->maximum());
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->moveCursor(QTextCursor::End);
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    }
}

// A text box whose panel-file property `timeStampedBy` names a check box puts the time of day
// before every line that begins while that box is checked (blank lines stay blank). The texts
// the operations write stay as they are with the box unchecked, which is how it starts.
bool Stamping(QWidget* w) {
    // A widget without the property yields an empty string here, so an ordinary text box leaves
    // before the search.
    const QString boxName = w->property("timeStampedBy").toString();
    if (boxName.isEmpty()) return false;
    // Searched from the window down, so the check box may sit anywhere in the same window. A name
    // that matches no button counts as unchecked.
    auto* box = w->window()->findChild<QAbstractButton*>(boxName);
    return box != nullptr && box->isChecked();
}

// atLineStart says whether the first character of the text begins a line in the widget. "a\n\nb"
// gets a stamp before a and before b when it is true, and only before b when it is false. The
// clock is read once, so all lines of one call carry the same time.
QString WithTimeStamps(QWidget* w, const QString& text, bool atLineStart) {
    if (!Stamping(w)) return text;
    const QString stamp = QTime::currentTime().toString(QStringLiteral("[HH:mm:ss.zzz] "));
    QString out;
    out.reserve(text.size() + 16);
    bool lineStart = atLineStart;
    for (QChar c : text) {
        // The stamp waits for the first character of a line, so a text ending in "\n" adds none
        // for the line to come; the next append does that, once EndsAtLineStart reports true.
        if (lineStart && c != QLatin1Char('\n')) out += stamp;
        out += c;
        lineStart = c == QLatin1Char('\n');
    }
    return out;
}

// Whether the text ends with a line break (or is empty): its last block is then empty.
bool EndsAtLineStart(const QTextDocument* document) {
    // A block's length counts its separator, so an empty block has length 1.
    return document->lastBlock().length() <= 1;
}

// The stamps are worked out before anything is inserted, because they depend on how the present
// text ends.
void AppendText(QWidget* w, const QString& plain) {
    QString text = plain;
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        text = WithTimeStamps(w, plain, EndsAtLineStart(p->document()));
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        text = WithTimeStamps(w, plain, EndsAtLineStart(t->document()));
    }
    // Insertion happens at the text cursor, which the user may have moved or used to select text.
    // Moving it to the end first drops the selection, so nothing is overwritten and the new text
    // comes last.
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        // insertPlainText, not appendPlainText: the texts carry their own line breaks.
        p->moveCursor(QTextCursor::End);
        p->insertPlainText(text);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->moveCursor(QTextCursor::End);
        t->insertPlainText(text);
    }
    ScrollToEnd(w);
}

// The old content goes entirely, so the new text begins at a line start and WithTimeStamps gets
// true. Single-line inputs and labels are never stamped.
void ReplaceText(Control* c, const QString& text) {
    QWidget* w = c->widget;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);  // cut to maxLength by the line edit itself
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
        AnnounceValue(l, text);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(WithTimeStamps(w, text, true));
        ScrollToEnd(w);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->setPlainText(WithTimeStamps(w, text, true));
        ScrollToEnd(w);
    }
}

// The common path of the public functions: look up the control inside OnUi, then hand it to f,
// whose result becomes the caller's. If the lookup fails, f does not run and the code from
// FindControl is returned.
template <typename F>
int WithControl(int panel, int control, F&& f) {
    return OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, control, error);
        if (c == nullptr) return error;
        // Lives until f has returned, so it spans every widget change f makes.
        CodeChange guard;
        return f(c);
    });
}

// The casts are unchecked and rely on the control's kind agreeing with its widget's class. Other
// kinds leave out untouched.
int GetNumber(Control* c, double& out) {
    switch (c->kind) {
        case Kind::IntInput:
            out = static_cast<QSpinBox*>(c->widget.data())->value();
            return 0;
        case Kind::DoubleInput:
            out = static_cast<QDoubleSpinBox*>(c->widget.data())->value();
            return 0;
        case Kind::Toggle:
            out = static_cast<QAbstractButton*>(c->widget.data())->isChecked() ? 1 : 0;
            return 0;
        case Kind::Led:
            out = static_cast<Led*>(c->widget.data())->isOn() ? 1 : 0;
            return 0;
        default:
            return kUiWrongType;
    }
}

int SetNumber(Control* c, double v) {
    // NaN and infinities are refused first: converting NaN to int below would be undefined.
    if (!std::isfinite(v)) return kUiWrongType;
    switch (c->kind) {
        case Kind::IntInput: {
            auto* spin = static_cast<QSpinBox*>(c->widget.data());
            // Rounded and clamped while still a double, so the cast fits an int. With a range of 0
            // to 100, 2.5 becomes 3 and 1e12 becomes 100.
            const double clamped =
                std::clamp(std::round(v), double(spin->minimum()), double(spin->maximum()));
            spin->setValue(static_cast<int>(clamped));
            return 0;
        }
        case Kind::DoubleInput:
            static_cast<QDoubleSpinBox*>(c->widget.data())->setValue(v);
            return 0;
        case Kind::Toggle:
            static_cast<QAbstractButton*>(c->widget.data())->setChecked(v != 0);
            return 0;
        case Kind::Led:
            static_cast<Led*>(c->widget.data())->setOn(v != 0);
            return 0;
        default:
            return kUiWrongType;
    }
}

// A control that has the keyboard when it is dimmed gets it back when it is usable again,
// unless something else took it meanwhile. Till then the keyboard rests on the window itself,
// where a key does nothing: left to itself, Qt hands it to the next control, and a second
// Space meant for the dimmed button would start whatever that one does.
QPointer<QWidget> g_parkedFrom;
// Set and cleared together with g_parkedFrom. Both become null by themselves if their widget is
// destroyed, and a later parking replaces an earlier one.
QPointer<QWidget> g_parkedOn;

void SetDimmed(QWidget* w, bool dimmed) {
    if (dimmed) {
        QWidget* focus = QApplication::focusWidget();
        // The focus may be on a child, such as the line edit inside a spin box, so descendants
        // count too.
        if (w->isEnabled() && focus != nullptr && (focus == w || w->isAncestorOf(focus))) {
            g_parkedFrom = w;
            g_parkedOn = w->window();
            g_parkedOn->setFocus(Qt::OtherFocusReason);
        }
        // Only after the focus has moved, since disabling the focused widget makes Qt pass the
        // focus on at once.
        w->setEnabled(false);
        return;
    }
    // Enabled first, because a disabled widget cannot take the focus.
    w->setEnabled(true);
    if (g_parkedFrom == w) {
        QWidget* focus = QApplication::focusWidget();
        // No focus at all also counts as still parked. Whatever the outcome, the parking is then
        // forgotten, so a later call cannot pull the keyboard back.
        if (focus == nullptr || focus == g_parkedOn) w->setFocus(Qt::OtherFocusReason);
        g_parkedFrom = nullptr;
        g_parkedOn = nullptr;
    }
}

// A button's label as the code gives it, with the panel file's `mnemonic` letter marked
// (Alt+letter presses it) and any "&" of the text shown as itself.
QString LabelWithMnemonic(const QWidget* button, QString text) {
    // Doubled before the mark goes in, so the mark stays the only single "&". With the letter s,
    // "R&S" becomes "R&&S" and then "R&&&S", shown as R&S with the S marked.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString letter = button->property("mnemonic").toString();
    if (letter.size() != 1) return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            ++i;  // an escaped "&&"
        } else if (text[i].toLower() == letter[0].toLower()) {
            // Only the first match is marked, whatever its case; a text without the letter stays
            // unmarked.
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
        // Skips one "&" and keeps what follows, so "R&&&S" reads back as "R&S". A lone "&" at the
        // very end is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

bool ValidColour(int rgb) {
    return rgb >= 0 && rgb <= 0xFFFFFF;
}

}  // namespace

// The caller's value is written only on success, as in the other getters.
int GetCtrlVal(int panel, int control, int& value) {
    double v = 0;
    const int rc = WithControl(panel, control, [&](Control* c) { return GetNumber(c, v); });
    if (rc == 0) {
        const double r = std::round(v);
        // The limits are tested before the cast, which would be undefined outside the int range: a
        // double input holding 3e9 reads as 2147483647.
        value = r >= std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                : r <= std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                       : static_cast<int>(r);
    }
    return rc;
}

int GetCtrlVal(int panel, int control, double& value) {
    double v = 0;
    const int rc = WithControl(panel, control, [&](Control* c) { return GetNumber(c, v); });
    if (rc == 0) value = v;
    return rc;
}

int GetCtrlVal(int panel, int control, std::string& value) {
    std::string v;
    const int rc = WithControl(panel, control, [&](Control* c) {
        if (!IsText(c->kind)) return kUiWrongType;
        v = TextOf(c).toStdString();
        return 0;
    });
    if (rc == 0) value = std::move(v);
    return rc;
}

int SetCtrlVal(int panel, int control, int value) {
    return WithControl(panel, control, [&](Control* c) { return SetNumber(c, value); });
}

int SetCtrlVal(int panel, int control, double value) {
    return WithControl(panel, control, [&](Control* c) { return SetNumber(c, value); });
}

// Writing "a" and then "b" leaves "ab" in a text box, but "b" in a text input or indicator.
int SetCtrlVal(int panel, int control, const char* value) {
    const QString text = FromUtf8(value);
    return WithControl(panel, control, [&](Control* c) {
        if (!IsText(c->kind)) return kUiWrongType;
        if (c->kind == Kind::TextBox) {
            AppendText(c->widget, text);
        } else {
            ReplaceText(c, text);
        }
        return 0;
    });
}

// The way to replace a text box's content, since SetCtrlVal appends there. Other text kinds are
// refused.
int ResetTextBox(int panel, int control, const char* text) {
    const QString t = FromUtf8(text);
    return WithControl(panel, control, [&](Control* c) {
        if (c->kind != Kind::TextBox) return kUiWrongType;
        ReplaceText(c, t);
        return 0;
    });
}

// kUiWrongType means a known attribute that does not suit this control or this value type;
// kUiBadCell means an unknown attribute or a value out of range.
int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    return WithControl(panel, control, [&](Control* c) -> int {
        QWidget* w = c->widget;
        switch (attribute) {
            case ATTR_DIMMED:
                SetDimmed(w, value != 0);
                return 0;
            case ATTR_ON_COLOR:
                if (c->kind != Kind::Led) return kUiWrongType;
                if (!ValidColour(value)) return kUiBadCell;
                static_cast<Led*>(w)->setOnColor(value);
                return 0;
            case ATTR_MAX_ENTRY_LENGTH: {
                auto* edit = qobject_cast<QLineEdit*>(w);
                if (edit == nullptr) return kUiWrongType;
                if (value < -1) return kUiBadCell;
                // -1 stands for no limit and sets 32767, the line edit's own default. 0 is
                // accepted and allows no text at all.
                edit->setMaxLength(value == -1 ? 32767 : value);
                return 0;
            }
            case ATTR_LABEL_TEXT:
                return kUiWrongType;
            default:
                return kUiBadCell;
        }
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
    const QString text = FromUtf8(value);
    return WithControl(panel, control, [&](Control* c) -> int {
        if (attribute != ATTR_LABEL_TEXT) {
            // The range test relies on the integer attributes' codes lying between these two; a
            // new one outside them would be reported as unknown.
            return attribute >= ATTR_DIMMED && attribute <= ATTR_MAX_ENTRY_LENGTH ? kUiWrongType
                                                                                  : kUiBadCell;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data())) {
            // The label is escaped and marked here, and the string getter undoes both, so callers
            // never see the mnemonic's "&".
            b->setText(LabelWithMnemonic(b, text));
            return 0;
        }
        if (auto* l = qobject_cast<QLabel*>(c->widget.data())) {
            l->setText(text);
            return 0;
        }
        return kUiWrongType;
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, int& value) {
    int v = 0;
    const int rc = WithControl(panel, control, [&](Control* c) -> int {
        QWidget* w = c->widget;
        switch (attribute) {
            case ATTR_DIMMED:
                // Qt also reports a widget as disabled when a parent is, so a control can read as
                // dimmed without having been dimmed itself.
                v = w->isEnabled() ? 0 : 1;
                return 0;
            case ATTR_ON_COLOR:
                if (c->kind != Kind::Led) return kUiWrongType;
                v = static_cast<Led*>(w)->onColor();
                return 0;
            case ATTR_MAX_ENTRY_LENGTH: {
                auto* edit = qobject_cast<QLineEdit*>(w);
                if (edit == nullptr) return kUiWrongType;
                // Mirrors the setter: a limit of 32767 or more reads as -1, even if it was given
                // as a number.
                v = edit->maxLength() >= 32767 ? -1 : edit->maxLength();
                return 0;
            }
            case ATTR_LABEL_TEXT:
                return kUiWrongType;
            default:
                return kUiBadCell;
        }
    });
    if (rc == 0) value = v;
    return rc;
}

int GetCtrlAttribute(int panel, int control, int attribute, std::string& value) {
    std::string v;
    const int rc = WithControl(panel, control, [&](Control* c) -> int {
        if (attribute != ATTR_LABEL_TEXT) {
            return attribute >= ATTR_DIMMED && attribute <= ATTR_MAX_ENTRY_LENGTH ? kUiWrongType
                                                                                  : kUiBadCell;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data())) {
            v = LabelWithoutMnemonic(b->text()).toStdString();
            return 0;
        }
        if (auto* l = qobject_cast<QLabel*>(c->widget.data())) {
            v = l->text().toStdString();
            return 0;
        }
        return kUiWrongType;
    });
    if (rc == 0) value = std::move(v);
    return rc;
}
