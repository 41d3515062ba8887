// Control values and attributes.
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>

#include <cmath>
#include <limits>

#include "platform/ui_internal.h"
#include "platform/ui_widgets.h"

using namespace solvanti::ui;

namespace {

QString TextOf(Control* c) {
    QWidget* w = c->widget;
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    return {};
}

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

void AppendText(QWidget* w, const QString& text) {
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

void ReplaceText(Control* c, const QString& text) {
    QWidget* w = c->widget;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);  // cut to maxLength by the line edit itself
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(text);
        ScrollToEnd(w);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->setPlainText(text);
        ScrollToEnd(w);
    }
}

template <typename F>
int WithControl(int panel, int control, F&& f) {
    return OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, control, error);
        if (c == nullptr) return error;
        CodeChange guard;
        return f(c);
    });
}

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
    if (!std::isfinite(v)) return kUiWrongType;
    switch (c->kind) {
        case Kind::IntInput: {
            auto* spin = static_cast<QSpinBox*>(c->widget.data());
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

bool ValidColour(int rgb) {
    return rgb >= 0 && rgb <= 0xFFFFFF;
}

}  // namespace

int GetCtrlVal(int panel, int control, int& value) {
    double v = 0;
    const int rc = WithControl(panel, control, [&](Control* c) { return GetNumber(c, v); });
    if (rc == 0) {
        const double r = std::round(v);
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

int ResetTextBox(int panel, int control, const char* text) {
    const QString t = FromUtf8(text);
    return WithControl(panel, control, [&](Control* c) {
        if (c->kind != Kind::TextBox) return kUiWrongType;
        ReplaceText(c, t);
        return 0;
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    return WithControl(panel, control, [&](Control* c) -> int {
        QWidget* w = c->widget;
        switch (attribute) {
            case ATTR_DIMMED:
                w->setEnabled(value == 0);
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
            return attribute >= ATTR_DIMMED && attribute <= ATTR_MAX_ENTRY_LENGTH ? kUiWrongType
                                                                                  : kUiBadCell;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data())) {
            b->setText(text);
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
                v = w->isEnabled() ? 0 : 1;
                return 0;
            case ATTR_ON_COLOR:
                if (c->kind != Kind::Led) return kUiWrongType;
                v = static_cast<Led*>(w)->onColor();
                return 0;
            case ATTR_MAX_ENTRY_LENGTH: {
                auto* edit = qobject_cast<QLineEdit*>(w);
                if (edit == nullptr) return kUiWrongType;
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
            v = b->text().toStdString();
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
