#pragma once
// The registry of panels, pages and controls, and what each kind of control does with its
// value. Touched on the UI thread only. It never calls into the events or the cross-thread
// dispatch: the services above it take the calls across, guard code changes and wire the
// widgets' signals to the callbacks.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/ui.h"
#include "ui/ui_state_parse.h"

namespace solvanti::ui {

enum class Kind {
    Command,
    Toggle,
    IntInput,
    DoubleInput,
    TextInput,
    TextIndicator,
    TextBox,
    Led,
    Table,
    Graph,
    Tab,
    Ring,
    Other
};

// What one kind of control does. Each control's is chosen once, when it is registered, from
// its widget; a null operation is one the control does not have (the service then answers
// kUiWrongType).
struct ControlOps {
    Kind kind = Kind::Other;
    const char* name = "other";  // in the panel state's layout fingerprint
    // Once, at registration: what the panel file's properties ask of the widget.
    void (*prepare)(QWidget*) = nullptr;
    // The number it holds (numeric inputs, toggles, LEDs); setNumber takes a finite value.
    double (*number)(QWidget*) = nullptr;
    void (*setNumber)(QWidget*, double) = nullptr;
    // The text it holds (inputs, indicators, text boxes). setText is what SetCtrlVal does
    // with a text (a text box appends it); replaceText puts the whole text in place.
    QString (*text)(QWidget*) = nullptr;
    void (*setText)(QWidget*, const QString&) = nullptr;
    void (*replaceText)(QWidget*, const QString&) = nullptr;
    // The label the user reads (buttons, labels).
    QString (*label)(QWidget*) = nullptr;
    void (*setLabel)(QWidget*, const QString&) = nullptr;
    // The most characters an entry takes, -1 for no limit (line edits).
    int (*maxEntry)(QWidget*) = nullptr;
    void (*setMaxEntry)(QWidget*, int) = nullptr;
    // The lamp's colour (LEDs).
    int (*onColor)(QWidget*) = nullptr;
    void (*setOnColor)(QWidget*, int) = nullptr;
    // The panel state: whether the control's value is kept, in which form, within what the
    // panel file allows, and its value to and from a record.
    bool (*saved)(QWidget*) = nullptr;
    StateKind stateKind = StateKind::Int;
    void (*slot)(QWidget*, StateLayout::Slot&) = nullptr;
    void (*save)(QWidget*, StateRecord&) = nullptr;
    void (*restore)(QWidget*, const StateRecord&) = nullptr;
};

// The operations for a widget of the panel file.
const ControlOps& OpsFor(QWidget* widget);

// Puts what the text boxes were given since the last turn of the event loop into their
// documents (a text box takes its texts on that turn; reading one, or painting, takes them at
// once).
void FlushTextBoxes();

// A widget of the panel file as its text gives it: its class and its properties in the
// file's order (each value as text).
struct PlannedWidget {
    QString className;
    std::vector<std::pair<QString, QString>> properties;
    // The last value given to the property; a null string when none is.
    QString property(const char* name) const;
};

// What the operations, whether its value is kept and what the panel state may hold are for
// a control that is not built yet; nullptr for a class whose defaults are not known here.
const ControlOps* PlanControl(const PlannedWidget& widget, bool& saved, StateLayout::Slot& slot);

struct Control {
    // Null while the control's page is not built: ops, plannedSaved and plannedSlot then
    // come from the panel file.
    QPointer<QWidget> widget;
    const ControlOps* ops = nullptr;
    std::string callbackName;  // as the panel file names it; "" for none
    CtrlCallbackPtr fileCallback = nullptr;
    CtrlCallbackPtr codeCallback = nullptr;
    void* codeData = nullptr;
    bool plannedSaved = false;
    StateLayout::Slot plannedSlot;
    QString objectName;  // controls without a number, to find them when the page is built

    Kind kind() const { return ops->kind; }
};

// A control of a page not built yet, as PlanPage reads it from the page's contents.
struct PlannedControl {
    int number = 0;  // 0: a control without a number that carries a callback
    std::string callbackName;
    const ControlOps* ops = nullptr;
    bool saved = false;
    StateLayout::Slot slot;
};

// Controls without a number that carry a callback get one from here up.
constexpr int kHiddenControls = 1 << 24;

struct PanelRecord {
    int handle = 0;
    int owner = 0;        // the panel a page belongs to (itself for a panel)
    int panelNumber = 0;  // panels only
    QPointer<QWidget> widget;
    std::vector<int> pages;  // panels only: every page handle, in a fixed order
    std::map<int, Control> controls;
    CtrlCallbackPtr closeCallback = nullptr;
    // Menu entries bound to a function by name (the panel file's `callback` of an action).
    std::vector<std::pair<std::string, QPointer<QObject>>> actionCallbacks;
    // Pages, and a panel of the file not shown yet: false until the contents are built; the
    // panel state's values for its controls wait here till then, and so do values the code
    // sets (in the order it set them, after the panel state's).
    bool built = true;
    std::vector<StateRecord> pendingState;
    std::vector<std::pair<int, std::function<void(Control&)>>> pendingSets;
    std::vector<std::function<void()>> whenBuilt;  // CallWhenPageBuilt
    // Panels: how each control is wired as it is registered (events do that), and the next
    // number for a control without one.
    void (*wire)(int scope, int number, Control& control) = nullptr;
    int nextHidden = 0;
};

PanelRecord* FindPanel(int handle);
// The control, or nullptr; `error` gets kUiBadHandle or kUiBadControl. A page not built yet
// is built first.
Control* FindControl(int panel, int control, int& error);
// Whether the panel or page has that control, without building its page.
bool HasControl(int panel, int control);
std::map<int, std::unique_ptr<PanelRecord>>& Panels();
bool IsPanelWindow(const QWidget* window);
// The panel and its pages, in the fixed order of the panel state (null for a page gone).
std::vector<PanelRecord*> Scopes(PanelRecord& panel);

// Registers a panel's widget: its pages (one per page of every tab control) and each of its
// controls in the nearest page or panel that encloses it, each with its operations; `wire`
// is called for every control as it is registered, also for those of a page built later.
using ControlWiring = void (*)(int scope, int number, Control& control);
PanelRecord& RegisterPanel(QWidget* panel, int panelNumber, ControlWiring wire);

// Panel files: the tree of every panel in a file's text, with the pages not shown at start
// left empty (see ui_registry_pages.cpp); nullptr when the text is no panel file.
// The panels other than `shownPanel` (0: none) are kept as text as well, to be built when first
// shown or addressed.
QWidget* LoadPanelTree(const QByteArray& bytes, int shownPanel = 0);
// Whether LoadPanelTree leaves pages to be built later (SetLazyPages in ui_qt.h).
bool LazyPages();
// Builds a page left empty, or every such page of a panel; nothing for one built already.
void BuildPage(PanelRecord& page);
void BuildPages(PanelRecord& panel);
// The panel's widget of that object name, building pages until it is found.
QWidget* FindPanelWidget(PanelRecord& panel, const QString& objectName);

// Why the last panel file could not be loaded or a page of it built ("line 12: ...").
QString PanelFileError();
// For the registry's own files: whether a page's contents are kept to be built later, its
// controls as the file gives them, and building them (false when they cannot be built).
bool IsKeptPage(const QWidget* page);
const std::vector<std::pair<QString, PlannedControl>>& PlannedControls(const QWidget* page);
bool BuildPageContents(QWidget* page, bool filePanel);
void FinishPageContents(QWidget* page);
// Makes Tab walk the window in the order of its layout: a grid row by row from the left, a box
// in its order, then the widgets outside any layout; into containers (group boxes, scroll
// areas, splitters, tab pages), never into a control made of parts.
void OrderFocusByLayout(QWidget* window);
void BuildOnShow(QWidget* page, int handle);
// Forgets a panel and its pages.
void ForgetPanel(int panel);

// Puts values read from the panel state into their controls, as the panel state orders them:
// numbers first, then texts, then tables.
void RestoreValues(const std::vector<std::pair<const Control*, const StateRecord*>>& values);

// The program's callback functions by name; panels registered before take the new names too.
void SetCallbackTable(std::span<const CallbackEntry> table);
CtrlCallbackPtr LookUpCallback(const std::string& name);

class TableView;
TableView* AsTable(Control* c);
QString FromUtf8(const char* text);

}  // namespace solvanti::ui
