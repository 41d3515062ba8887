// The registry of panels, pages and controls.
#include <QTabWidget>

#include "ui/ui_accessible.h"
#include "ui/ui_qt.h"
#include "ui/ui_registry.h"
#include "ui/ui_widgets.h"

namespace solvanti::ui {

namespace {

// Keeps a record for each panel and tab page under an integer handle, with its controls by number,
// and builds pages late. RegisterPanel makes the records, collects controls from the widgets'
// "control" and "callback" properties, wires them, and plans from the panel file what unbuilt
// pages will hold. BuildPage later gives such a plan its widgets, when a lookup or the first
// showing needs them. Its order matters: widgets, saved values, pending sets, signals, then the
// waiting calls. Lookups go through FindPanel and FindControl, which treat a destroyed widget as
// missing.
std::map<int, std::unique_ptr<PanelRecord>> g_panels;
int g_nextHandle = 1;
std::span<const CallbackEntry> g_callbacks;

PanelRecord& NewRecord(QWidget* widget, int owner) {
    auto record = std::make_unique<PanelRecord>();
    record->handle = g_nextHandle++;
    // Owner 0 asks for a panel, which owns itself. The test owner == handle tells panels from
    // pages throughout.
    record->owner = owner == 0 ? record->handle : owner;
    record->widget = widget;
    // The reference stays good after the move, since the map takes over the pointer and the record
    // itself does not move.
    PanelRecord& ref = *record;
    g_panels.emplace(ref.handle, std::move(record));
    return ref;
}

Control MakeControl(QWidget* w, std::string callbackName) {
    Control control;
    control.widget = w;
    control.ops = &OpsFor(w);
    control.callbackName = std::move(callbackName);
    control.objectName = w->objectName();
    // Null while the table lacks the name. The name is kept, so SetCallbackTable can look it up
    // again.
    if (!control.callbackName.empty()) control.fileCallback = LookUpCallback(control.callbackName);
    if (control.ops->prepare != nullptr) control.ops->prepare(w);
    ClaimAccessible(w);
    return control;
}

// Gives a widget its place among the controls of its scope. A control planned from the panel
// file takes its widget (callbacks installed meanwhile stay); otherwise the first widget of a
// number wins.
void Adopt(PanelRecord& scope, int number, QWidget* w, std::string callback) {
    auto it = scope.controls.find(number);
    if (it == scope.controls.end()) {
        scope.controls.emplace(number, MakeControl(w, std::move(callback)));
        return;
    }
    Control& planned = it->second;
    if (planned.widget) return;
    // The full Control is made so that the widget gets prepared, but only widget and ops are taken
    // over. The other fields of the plan stay as they are.
    Control built = MakeControl(w, std::move(callback));
    planned.widget = built.widget;
    planned.ops = built.ops;
}

// Registers the controls of the widgets under root, each in the nearest scope that encloses
// it.
void AddControls(PanelRecord& panel, QWidget* root, const std::map<QWidget*, int>& scopes) {
    // The climb starts at the parent, so a widget that is itself a scope belongs to the one around
    // it.
    auto scopeOf = [&](QWidget* w) -> PanelRecord* {
        QWidget* p = w->parentWidget();
        while (p != nullptr && scopes.find(p) == scopes.end()) p = p->parentWidget();
        return p == nullptr ? nullptr : g_panels[scopes.at(p)].get();
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        bool ok = false;
        const int number = w->property("control").toInt(&ok);
        // A widget without the property fails the conversion; zero and negative numbers are passed
        // over as well.
        if (!ok || number <= 0) continue;
        PanelRecord* scope = scopeOf(w);
        if (scope == nullptr) continue;
        Adopt(*scope, number, w, w->property("callback").toString().toStdString());
    }
    // Controls without a number may still carry a callback (plain command buttons): they get
    // a number of their own, above any the panel file can use, so they dispatch the same way.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->property("control").isValid()) continue;
        std::string name = w->property("callback").toString().toStdString();
        if (name.empty()) continue;
        PanelRecord* scope = scopeOf(w);
        if (scope == nullptr) continue;
        int number = 0;
        // A planned control without a number already got a hidden one, so it is found again by
        // object name. Taking a fresh number would leave the planned entry without a widget for
        // good.
        for (auto& [n, c] : scope->controls) {
            if (n >= kHiddenControls && !c.widget && c.objectName == w->objectName()) number = n;
        }
        Adopt(*scope, number != 0 ? number : panel.nextHidden++, w, std::move(name));
    }
}

void WireControls(PanelRecord& panel, PanelRecord& scope) {
    if (panel.wire == nullptr) return;
    for (auto& [number, control] : scope.controls) {
        // Controls still without a widget are left out; BuildPage wires them once they have one.
        if (control.widget) panel.wire(scope.handle, number, control);
    }
}

// What a page not built yet holds, from the panel file.
void PlanControls(PanelRecord& panel, PanelRecord& page) {
    for (const auto& [name, planned] : PlannedControls(page.widget)) {
        // Number 0 means the file gave none. The counter belongs to the panel, so hidden numbers
        // do not repeat across its pages.
        const int number = planned.number != 0 ? planned.number : panel.nextHidden++;
        if (page.controls.count(number) != 0) continue;  // the first of a number wins
        Control control;
        control.ops = planned.ops;
        control.callbackName = planned.callbackName;
        if (!control.callbackName.empty())
            control.fileCallback = LookUpCallback(control.callbackName);
        control.plannedSaved = planned.saved;
        control.plannedSlot = planned.slot;
        control.objectName = name;
        page.controls.emplace(number, std::move(control));
    }
}

}  // namespace

PanelRecord& RegisterPanel(QWidget* root, int panelNumber, ControlWiring wire) {
    PanelRecord& panel = NewRecord(root, 0);
    panel.panelNumber = panelNumber;
    panel.wire = wire;
    panel.nextHidden = kHiddenControls;
    std::map<QWidget*, int> scopes{{root, panel.handle}};
    std::vector<PanelRecord*> lazy;
    // The pages must be in `scopes` before AddControls runs, or their controls would be registered
    // under the panel.
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            PanelRecord& page = NewRecord(tabs->widget(i), panel.handle);
            panel.pages.push_back(page.handle);
            scopes[tabs->widget(i)] = page.handle;
            if (IsKeptPage(tabs->widget(i))) {
                page.built = false;
                lazy.push_back(&page);
            }
        }
    }
    // A panel kept as text is planned like a page: built when first shown or addressed.
    if (IsKeptPage(root)) {
        panel.built = false;
        lazy.insert(lazy.begin(), &panel);
    }
    AddControls(panel, root, scopes);
    for (PanelRecord* scope : Scopes(panel)) WireControls(panel, *scope);
    for (PanelRecord* page : lazy) {
        // Planned after the real widgets are registered: a number already taken by one is skipped
        // in the plan.
        PlanControls(panel, *page);
        BuildOnShow(page->widget, page->handle);
    }
    return panel;
}

void BuildPage(PanelRecord& page) {
    if (page.built) return;
    // Set before the work starts, so a lookup on this page during the build returns at once
    // instead of building it again.
    page.built = true;
    PanelRecord* panel = FindPanel(page.owner);
    if (panel == nullptr || !IsKeptPage(page.widget)) return;
    // The classes of a kept page were checked as the file was read; a value that its widgets
    // cannot take shows only now, and the page keeps what was built before it.
    if (!BuildPageContents(page.widget, page.owner == page.handle))
        qWarning("solvanti: a page of the panel file cannot be built: %s",
                 qUtf8Printable(PanelFileError()));
    AddControls(*panel, page.widget, {{page.widget.data(), page.handle}});
    // The values the panel state gave the page meanwhile, before any signal is wired: they
    // are the code's, not the user's.
    std::vector<std::pair<const Control*, const StateRecord*>> values;
    for (const StateRecord& r : page.pendingState) {
        auto it = page.controls.find(r.control);
        if (it != page.controls.end() && it->second.widget) values.emplace_back(&it->second, &r);
    }
    RestoreValues(values);
    page.pendingState.clear();
    // Sets held back for the page run after the saved values, so where both touch a control the
    // set has the last word.
    for (auto& [number, set] : page.pendingSets) {
        auto it = page.controls.find(number);
        if (it != page.controls.end() && it->second.widget) set(it->second);
    }
    page.pendingSets.clear();
    WireControls(*panel, page);
    FinishPageContents(page.widget);
    // The list is moved out first, so a call that adds to whenBuilt does not disturb this loop.
    // The page is complete and wired by now.
    const std::vector<std::function<void()>> calls = std::move(page.whenBuilt);
    page.whenBuilt.clear();
    for (const std::function<void()>& call : calls) call();
}

void BuildPages(PanelRecord& panel) {
    BuildPage(panel);
    for (int handle : panel.pages) {
        if (PanelRecord* page = FindPanel(handle)) BuildPage(*page);
    }
}

QWidget* FindPanelWidget(PanelRecord& panel, const QString& objectName) {
    BuildPage(panel);
    if (auto* w = panel.widget->findChild<QWidget*>(objectName)) return w;
    for (int handle : panel.pages) {
        PanelRecord* page = FindPanel(handle);
        // Pages already built were covered by the search of the whole panel above. The rest are
        // built one at a time, so those after the match stay unbuilt.
        if (page == nullptr || page->built) continue;
        BuildPage(*page);
        if (auto* w = page->widget->findChild<QWidget*>(objectName)) return w;
    }
    return nullptr;
}

// Goes over the list three times, so numbers are restored first, then texts, then tables, whatever
// their order in the list: table, text, int is applied as int, text, table.
void RestoreValues(const std::vector<std::pair<const Control*, const StateRecord*>>& values) {
    auto pass = [&](auto wanted) {
        for (auto [control, record] : values) {
            if (wanted(record->kind)) control->ops->restore(control->widget, *record);
        }
    };
    pass([](StateKind k) { return k == StateKind::Int || k == StateKind::Double; });
    pass([](StateKind k) { return k == StateKind::Text; });
    pass([](StateKind k) { return k == StateKind::Table; });
}

void ForgetPanel(int panel) {
    auto it = g_panels.find(panel);
    if (it == g_panels.end()) return;
    // The pages go first, while the panel's record with their list still exists. Erasing other
    // entries of a std::map leaves `it` valid.
    for (int page : it->second->pages) g_panels.erase(page);
    g_panels.erase(panel);
}

std::map<int, std::unique_ptr<PanelRecord>>& Panels() {
    return g_panels;
}

PanelRecord* FindPanel(int handle) {
    auto it = g_panels.find(handle);
    // A record can outlive its widget; it then counts as not found.
    if (it == g_panels.end() || !it->second->widget) return nullptr;
    return it->second.get();
}

Control* FindControl(int panel, int control, int& error) {
    PanelRecord* record = FindPanel(panel);
    if (record == nullptr) {
        error = kUiBadHandle;
        return nullptr;
    }
    // A lookup can thus build a whole page. HasControl answers without doing so.
    if (!record->built) BuildPage(*record);
    auto it = record->controls.find(control);
    // Hidden numbers are refused, as they serve dispatch inside and are no numbers of the panel
    // file.
    if (it == record->controls.end() || !it->second.widget || control >= kHiddenControls) {
        error = kUiBadControl;
        return nullptr;
    }
    return &it->second;
}

bool HasControl(int panel, int control) {
    PanelRecord* record = FindPanel(panel);
    if (record == nullptr || control >= kHiddenControls) return false;
    auto it = record->controls.find(control);
    // On an unbuilt page the plan is enough; once it is built, only a living widget counts.
    return it != record->controls.end() && (it->second.widget || !record->built);
}

bool IsPanelWindow(const QWidget* window) {
    for (auto& [handle, record] : g_panels) {
        if (record->owner == handle && record->widget == window) return true;
    }
    return false;
}

std::vector<PanelRecord*> Scopes(PanelRecord& panel) {
    std::vector<PanelRecord*> scopes{&panel};
    for (int page : panel.pages) scopes.push_back(FindPanel(page));
    return scopes;
}

// The entries are not copied, so the table must stay in memory while it is set. Controls
// registered earlier are looked up anew, and a name the new table lacks becomes null.
void SetCallbackTable(std::span<const CallbackEntry> table) {
    g_callbacks = table;
    for (auto& [handle, record] : g_panels) {
        for (auto& [number, control] : record->controls) {
            if (!control.callbackName.empty())
                control.fileCallback = LookUpCallback(control.callbackName);
        }
    }
}

CtrlCallbackPtr LookUpCallback(const std::string& name) {
    for (const CallbackEntry& entry : g_callbacks) {
        // The first entry of a name wins. Entries with a null name are skipped, as a string cannot
        // be compared with null.
        if (entry.name != nullptr && name == entry.name) return entry.function;
    }
    return nullptr;
}

TableView* AsTable(Control* c) {
    // The kind is tested first because static_cast checks nothing itself. `c` must not be null.
    return c->kind() == Kind::Table ? static_cast<TableView*>(c->widget.data()) : nullptr;
}

QString FromUtf8(const char* text) {
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

QWidget* PanelWidget(int panelOrPage) {
    PanelRecord* record = FindPanel(panelOrPage);
    if (record == nullptr) return nullptr;
    // Builds all pages of the owning panel, even when the handle is that of a single page.
    if (PanelRecord* panel = FindPanel(record->owner)) BuildPages(*panel);
    return record->widget.data();
}

void BuildAllPages() {
    // The panels are gathered first, so the walk over the map has ended before building runs the
    // pages' waiting calls.
    std::vector<PanelRecord*> panels;
    for (auto& [handle, record] : g_panels) {
        if (record->owner == handle && record->widget) panels.push_back(record.get());
    }
    for (PanelRecord* panel : panels) BuildPages(*panel);
}

QWidget* ControlWidget(int panelOrPage, int control) {
    int error = 0;
    Control* c = FindControl(panelOrPage, control, error);
    return c == nullptr ? nullptr : c->widget.data();
}

}  // namespace solvanti::ui
