// Control values and attributes: each control does them by the operations its kind chose
// when it was registered.
#include <QApplication>
#include <QPointer>

#include <cmath>
#include <limits>

#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"
#include "ui/ui_registry.h"

using namespace solvanti::ui;

namespace {

template <typename F>
int InControl(int panel, int control, F&& f) {
    int error = 0;
    Control* c = FindControl(panel, control, error);
    if (c == nullptr) return error;
    CodeChange guard;
    return f(c);
}

template <typename F>
int WithControl(int panel, int control, F&& f) {
    return OnUi([&]() -> int { return InControl(panel, control, f); });
}

// A value set on a control of a page or window not built yet waits for the build, which puts
// it in before the control is wired (as a code change raises no event): building a window
// nobody has opened, to set one check box, costs the start-up what the window costs. `can` is
// asked of the control's operations as the panel file plans them (the same as once built).
template <typename F>
int SetControl(int panel, int control, bool (*can)(const ControlOps&), F&& set) {
    return OnUi([&]() -> int {
        PanelRecord* record = FindPanel(panel);
        if (record != nullptr && !record->built && control < kHiddenControls) {
            auto it = record->controls.find(control);
            if (it != record->controls.end() && !it->second.widget && it->second.ops != nullptr) {
                if (!can(*it->second.ops)) return kUiWrongType;
                record->pendingSets.emplace_back(control, [set](Control& c) {
                    CodeChange guard;
                    (void)set(&c);
                });
                return 0;
            }
        }
        return InControl(panel, control, set);
    });
}

bool CanSetNumber(const ControlOps& ops) {
    return ops.setNumber != nullptr;
}

bool CanSetText(const ControlOps& ops) {
    return ops.setText != nullptr;
}

int GetNumber(Control* c, double& out) {
    if (c->ops->number == nullptr) return kUiWrongType;
    out = c->ops->number(c->widget);
    return 0;
}

int SetNumber(Control* c, double v) {
    if (!std::isfinite(v) || c->ops->setNumber == nullptr) return kUiWrongType;
    c->ops->setNumber(c->widget, v);
    return 0;
}

// A control that has the keyboard when it is dimmed gets it back when it is usable again,
// unless something else took it meanwhile. Till then the keyboard rests on the window itself,
// where a key does nothing: left to itself, Qt hands it to the next control, and a second
// Space meant for the dimmed button would start whatever that one does.
QPointer<QWidget> g_parkedFrom;
QPointer<QWidget> g_parkedOn;

void SetDimmed(QWidget* w, bool dimmed) {
    if (dimmed) {
        QWidget* focus = QApplication::focusWidget();
        if (w->isEnabled() && focus != nullptr && (focus == w || w->isAncestorOf(focus))) {
            g_parkedFrom = w;
            g_parkedOn = w->window();
            g_parkedOn->setFocus(Qt::OtherFocusReason);
        }
        w->setEnabled(false);
        return;
    }
    w->setEnabled(true);
    if (g_parkedFrom == w) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus == g_parkedOn) w->setFocus(Qt::OtherFocusReason);
        g_parkedFrom = nullptr;
        g_parkedOn = nullptr;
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
        if (c->ops->text == nullptr) return kUiWrongType;
        v = c->ops->text(c->widget).toStdString();
        return 0;
    });
    if (rc == 0) value = std::move(v);
    return rc;
}

int SetCtrlVal(int panel, int control, int value) {
    return SetControl(panel, control, CanSetNumber,
                      [value](Control* c) { return SetNumber(c, value); });
}

int SetCtrlVal(int panel, int control, double value) {
    if (!std::isfinite(value))
        return WithControl(panel, control, [](Control*) { return kUiWrongType; });
    return SetControl(panel, control, CanSetNumber,
                      [value](Control* c) { return SetNumber(c, value); });
}

int SetCtrlVal(int panel, int control, const char* value) {
    const QString text = FromUtf8(value);
    return SetControl(panel, control, CanSetText, [text](Control* c) {
        if (c->ops->setText == nullptr) return kUiWrongType;
        c->ops->setText(c->widget, text);
        return 0;
    });
}

int ResetTextBox(int panel, int control, const char* text) {
    const QString t = FromUtf8(text);
    return WithControl(panel, control, [&](Control* c) {
        if (c->kind() != Kind::TextBox) return kUiWrongType;
        c->ops->replaceText(c->widget, t);
        return 0;
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    return WithControl(panel, control, [&](Control* c) -> int {
        QWidget* w = c->widget;
        switch (attribute) {
            case ATTR_DIMMED:
                SetDimmed(w, value != 0);
                return 0;
            case ATTR_ON_COLOR:
                if (c->ops->setOnColor == nullptr) return kUiWrongType;
                if (!ValidColour(value)) return kUiBadCell;
                c->ops->setOnColor(w, value);
                return 0;
            case ATTR_MAX_ENTRY_LENGTH:
                if (c->ops->setMaxEntry == nullptr) return kUiWrongType;
                if (value < -1) return kUiBadCell;
                c->ops->setMaxEntry(w, value);
                return 0;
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
        if (c->ops->setLabel == nullptr) return kUiWrongType;
        c->ops->setLabel(c->widget, text);
        return 0;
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
                if (c->ops->onColor == nullptr) return kUiWrongType;
                v = c->ops->onColor(w);
                return 0;
            case ATTR_MAX_ENTRY_LENGTH:
                if (c->ops->maxEntry == nullptr) return kUiWrongType;
                v = c->ops->maxEntry(w);
                return 0;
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
        if (c->ops->label == nullptr) return kUiWrongType;
        v = c->ops->label(c->widget).toStdString();
        return 0;
    });
    if (rc == 0) value = std::move(v);
    return rc;
}
