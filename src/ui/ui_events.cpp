// Events: widget signals wired to control callbacks, callback dispatch, and the gate that
// keeps user input away from our panels while a callback runs.
#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "platform/wait_hook.h"
#include "ui/ui_events.h"
#include "ui/ui_registry.h"
#include "ui/ui_widgets.h"

namespace solvanti::ui {

int g_codeChange = 0;

namespace {

int g_busy = 0;
int g_popups = 0;

// The controls that stay in reach while a callback runs (SetCancelControl, SetQuitControl).
struct ControlRef {
    int panel = 0;
    int control = 0;
    bool matches(int p, int c) const { return panel != 0 && panel == p && control == c; }
};
ControlRef g_cancelControl;
ControlRef g_quitControl;
// A quit asked for while a callback ran: committed once it has returned.
bool g_quitPending = false;

QWidget* WidgetOf(const ControlRef& ref) {
    int error = 0;
    Control* c = ref.panel != 0 ? FindControl(ref.panel, ref.control, error) : nullptr;
    return c != nullptr ? c->widget.data() : nullptr;
}

bool Within(const QObject* watched, const QWidget* widget) {
    if (widget == nullptr || !watched->isWidgetType()) return false;
    const auto* w = static_cast<const QWidget*>(watched);
    return w == widget || widget->isAncestorOf(w);
}

// Quit while a callback runs: the running operation is cancelled, and the quit control is
// committed as soon as the callback has returned, so quitting goes the one way it always goes.
void RequestQuitWhileBusy() {
    solvanti::platform::cancel_operation();
    g_quitPending = true;
}

void CommitPendingQuit() {
    if (!g_quitPending || g_busy > 0) return;
    g_quitPending = false;
    const ControlRef quit = g_quitControl;
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [quit] { Fire(quit.panel, quit.control, EVENT_COMMIT, 0, 0); });
}

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

bool InMenuBar(const QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QMenuBar*>(w) != nullptr) return true;
    }
    return false;
}

// The menu entry that presses the quit control, in that window; nullptr when there is none.
QAction* QuitAction(const QWidget* window) {
    const QWidget* quit = WidgetOf(g_quitControl);
    if (quit == nullptr || window == nullptr) return nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->property("clicks").toString() == quit->objectName()) return action;
    }
    return nullptr;
}

bool IsQuitShortcut(const QWidget* window, const QKeyEvent* key) {
    const QAction* action = QuitAction(window);
    if (action == nullptr || action->shortcut().isEmpty()) return false;
    return QKeySequence(key->keyCombination()) == action->shortcut();
}

// While a callback runs, input meant for our panels is swallowed, not queued: a click made
// during an operation must not start another one after it. Pop-ups are not panels, so a
// message a callback shows still takes its OK.
class InputGate : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (g_busy == 0) return false;
        // Input goes to widgets and windows only. Asked first, this keeps the filter off the
        // events other threads post to other objects (cross-thread calls, wake-ups), which
        // Qt's queue hands over with locks ThreadSanitizer does not see.
        if (!watched->isWidgetType() && !watched->isWindowType()) return false;
        const QEvent::Type type = event->type();
        const bool close = type == QEvent::Close && event->spontaneous();
        if (!close && !IsUserInput(type)) return false;
        const QWidget* window = nullptr;
        if (watched->isWidgetType()) {
            window = static_cast<QWidget*>(watched)->window();
        } else if (auto* w = qobject_cast<QWindow*>(watched)) {
            for (auto& [handle, record] : Panels()) {
                if (record->widget && record->widget->windowHandle() == w) window = record->widget;
            }
        }
        if (window == nullptr || !IsPanelWindow(window)) return false;
        if (close) {
            event->ignore();
            if (QWidget* quit = WidgetOf(g_quitControl);
                quit != nullptr && quit->window() == window)
                RequestQuitWhileBusy();
            return true;
        }
        // Escape and the cancel and quit controls stay in reach: they end the operation.
        if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                if (type == QEvent::KeyPress) solvanti::platform::cancel_operation();
                return true;
            }
        }
        // The menu's Quit is the Quit control's: its shortcut and the menu bar that leads to it
        // stay in reach too (the menu offers nothing else meanwhile; WireActions).
        if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
            if (IsQuitShortcut(window, static_cast<QKeyEvent*>(event))) {
                if (type == QEvent::KeyPress) RequestQuitWhileBusy();
                return true;
            }
        }
        if (Within(watched, WidgetOf(g_cancelControl)) || Within(watched, WidgetOf(g_quitControl)))
            return false;
        if (watched->isWidgetType() && InMenuBar(static_cast<QWidget*>(watched))) return false;
        return true;
    }
};

// Title-bar close of a panel goes to its close callback; the window stays as it is.
class CloseFilter : public QObject {
  public:
    CloseFilter(int handle, QObject* parent) : QObject(parent), handle_(handle) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        event->ignore();
        Fire(handle_, 0, EVENT_CLOSE, 0, 0);
        return true;
    }

  private:
    int handle_;
};

}  // namespace

void WireControl(int handle, int number, Control& control) {
    QWidget* w = control.widget;
    switch (control.kind()) {
        case Kind::Command:
            QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, w,
                             [handle, number] { Fire(handle, number, EVENT_COMMIT, 0, 0); });
            break;
        case Kind::Toggle: {
            // toggled, not clicked: assistive technology and the keyboard's toggle action
            // change the state without a click, and the callback must see those too.
            auto* button = static_cast<QAbstractButton*>(w);
            QObject::connect(button, &QAbstractButton::toggled, w, [button, handle, number] {
                if (g_codeChange != 0) return;
                if (g_busy > 0) {
                    // No callback can run now: put the state back, or the toggle would show
                    // a window that the callback never opened.
                    CodeChange guard;
                    button->toggle();
                    return;
                }
                Fire(handle, number, EVENT_COMMIT, 0, 0);
            });
            break;
        }
        case Kind::IntInput: {
            auto* spin = static_cast<QSpinBox*>(w);
            spin->setKeyboardTracking(false);
            QObject::connect(spin, &QSpinBox::valueChanged, w, [handle, number] {
                if (g_codeChange == 0) Fire(handle, number, EVENT_COMMIT, 0, 0);
            });
            break;
        }
        case Kind::DoubleInput: {
            auto* spin = static_cast<QDoubleSpinBox*>(w);
            spin->setKeyboardTracking(false);
            QObject::connect(spin, &QDoubleSpinBox::valueChanged, w, [handle, number] {
                if (g_codeChange == 0) Fire(handle, number, EVENT_COMMIT, 0, 0);
            });
            break;
        }
        case Kind::TextInput: {
            auto* edit = static_cast<QLineEdit*>(w);
            QObject::connect(edit, &QLineEdit::editingFinished, w, [edit, handle, number] {
                // isModified is set by typing only, so text set from code raises nothing.
                if (!edit->isModified()) return;
                edit->setModified(false);
                Fire(handle, number, EVENT_COMMIT, 0, 0);
            });
            break;
        }
        case Kind::Table: {
            auto* table = static_cast<TableView*>(w);
            QObject::connect(table->tableModel(), &TableModel::userEdited, w,
                             [handle, number](int row, int column) {
                                 // The value change first: its callback checks the row
                                 // that the commit's callback then relies on.
                                 Fire(handle, number, EVENT_VAL_CHANGED, row, column);
                                 Fire(handle, number, EVENT_COMMIT, row, column);
                             });
            // Rows inserted, deleted or sorted by the user: a commit, as the end of an edit.
            QObject::connect(
                table->tableModel(), &TableModel::rowsRearranged, w,
                [handle, number](int row) { Fire(handle, number, EVENT_COMMIT, row, 0); });
            // Enter, or a double-click that starts no edit.
            QObject::connect(table, &QAbstractItemView::activated, w,
                             [handle, number](const QModelIndex& index) {
                                 Fire(handle, number, EVENT_ACTIVATED, index.row() + 1,
                                      index.column() + 1);
                             });
            QObject::connect(
                table, &QAbstractItemView::clicked, w, [handle, number](const QModelIndex& index) {
                    Fire(handle, number, EVENT_LEFT_CLICK, index.row() + 1, index.column() + 1);
                });
            break;
        }
        case Kind::Ring:
            // activated: the user's choice only (also of the item already shown, which picks
            // that port again), never an index set from code.
            QObject::connect(static_cast<QComboBox*>(w), &QComboBox::activated, w,
                             [handle, number](int index) {
                                 if (g_codeChange == 0)
                                     Fire(handle, number, EVENT_COMMIT, index, 0);
                             });
            break;
        default:
            break;
    }
}

namespace {

// Menu entries stand for controls or functions of the program, named by properties of the
// action: `clicks` (the objectName of a button of the panel: the entry presses it, so it does
// what the button does, is unavailable while the button is dimmed and, for a toggle, shows
// its state) or `callback` (a function of the callback table, called as a commit).
// The button a menu entry presses. It may lie on a page not built yet: it is then looked up
// (and its page built) when the menu opens or the entry is chosen.
struct Stand {
    QPointer<QAction> action;
    QString clicks;
    QPointer<QAbstractButton> button;
    int panel = 0;

    QAbstractButton* resolve(bool build) {
        if (button || !action) return button;
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr) return nullptr;
        QWidget* found = build ? FindPanelWidget(*record, clicks)
                               : record->widget->findChild<QAbstractButton*>(clicks);
        button = qobject_cast<QAbstractButton*>(found);
        if (button && button->isCheckable()) {
            QAction* a = action;
            a->setCheckable(true);
            a->setChecked(button->isChecked());
            QObject::connect(button, &QAbstractButton::toggled, a, [a](bool on) {
                const QSignalBlocker quiet(a);
                a->setChecked(on);
            });
        }
        return button;
    }
};

void WireActions(PanelRecord& record) {
    QWidget* panel = record.widget;
    const int handle = record.handle;
    std::vector<std::shared_ptr<Stand>> stands;
    for (QAction* action : panel->findChildren<QAction*>()) {
        const QString clicks = action->property("clicks").toString();
        if (!clicks.isEmpty()) {
            auto stand = std::make_shared<Stand>(Stand{action, clicks, nullptr, handle});
            stand->resolve(false);
            stands.push_back(stand);
            QObject::connect(action, &QAction::triggered, action, [stand] {
                QAbstractButton* button = stand->resolve(true);
                if (button == nullptr || !button->isEnabled()) return;
                if (button->isCheckable()) {
                    button->toggle();
                } else {
                    button->click();
                }
            });
        }
        const std::string name = action->property("callback").toString().toStdString();
        if (!name.empty()) {
            record.actionCallbacks.emplace_back(name, action);
            QObject::connect(action, &QAction::triggered, panel, [handle, name] {
                FireCallback(handle, LookUpCallback(name), EVENT_COMMIT);
            });
        }
    }
    // Checked when the menu opens: a button is dimmed and made usable by the code, which
    // tells nobody.
    for (QMenu* menu : panel->findChildren<QMenu*>()) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [stands, panel] {
            // While an operation runs only Quit is offered: it cancels the operation and
            // quits, as the Quit button does; anything else would wait behind it.
            const bool busy = g_busy > 0;
            const QAction* quit = QuitAction(panel);
            for (const auto& stand : stands) {
                if (QAbstractButton* button = stand->resolve(true))
                    stand->action->setEnabled(button->isEnabled() &&
                                              (!busy || stand->action == quit));
            }
            for (QAction* action : panel->findChildren<QAction*>()) {
                if (action->property("clicks").toString().isEmpty() && !action->isSeparator() &&
                    action->menu() == nullptr)
                    action->setEnabled(!busy);
            }
        });
    }
}

}  // namespace

void WirePanel(PanelRecord& record) {
    QWidget* panel = record.widget;
    const int handle = record.handle;
    panel->installEventFilter(new CloseFilter(handle, panel));
    // escapeCloses: Escape acts as the title bar's close button.
    if (panel->property("escapeCloses").toBool()) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, panel,
                         [handle] { Fire(handle, 0, EVENT_CLOSE, 0, 0); });
    }
    WireActions(record);
}

int BusyDepth() {
    return g_busy;
}

bool CallbackRunning() {
    return g_busy > 0;
}

PopupScope::PopupScope() {
    ++g_popups;
}
PopupScope::~PopupScope() {
    --g_popups;
}

void SetCancelRef(int panel, int control) {
    g_cancelControl = ControlRef{panel, control};
}

void SetQuitRef(int panel, int control) {
    g_quitControl = ControlRef{panel, control};
}

void CancelRef(int& panel, int& control) {
    panel = g_cancelControl.panel;
    control = g_cancelControl.control;
}

QObject* NewInputGate(QObject* parent) {
    return new InputGate(parent);
}

void Fire(int panel, int control, int event, int eventData1, int eventData2) {
    if (event == EVENT_COMMIT && g_cancelControl.matches(panel, control)) {
        solvanti::platform::cancel_operation();
        return;
    }
    if (g_busy > 0) {
        if (event == EVENT_COMMIT && g_quitControl.matches(panel, control)) RequestQuitWhileBusy();
        return;
    }
    PanelRecord* record = FindPanel(panel);
    if (record == nullptr) return;
    CtrlCallbackPtr first = nullptr;
    CtrlCallbackPtr second = nullptr;
    void* data = nullptr;
    if (control == 0) {
        first = record->closeCallback;
    } else {
        auto it = record->controls.find(control);
        if (it == record->controls.end()) return;
        first = it->second.fileCallback;
        second = it->second.codeCallback;
        data = it->second.codeData;
    }
    if (first == nullptr && second == nullptr) return;
    ++g_busy;
    struct Leave {
        ~Leave() {
            --g_busy;
            CommitPendingQuit();
        }
    } leave;
    if (first != nullptr) first(panel, control, event, nullptr, eventData1, eventData2);
    if (second != nullptr) second(panel, control, event, data, eventData1, eventData2);
}

void FireCallback(int panel, CtrlCallbackPtr callback, int event) {
    if (g_busy > 0 || callback == nullptr || FindPanel(panel) == nullptr) return;
    ++g_busy;
    struct Leave {
        ~Leave() { --g_busy; }
    } leave;
    callback(panel, 0, event, nullptr, 0, 0);
}

}  // namespace solvanti::ui
