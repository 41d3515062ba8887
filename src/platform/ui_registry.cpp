// The registry of panels, pages and controls.
#include <QTabWidget>

#include "platform/ui_qt.h"
#include "platform/ui_registry.h"
#include "platform/ui_widgets.h"

namespace solvanti::ui {

namespace {

// Keeps a record for each panel and tab page under an integer handle, and finds their controls by
// number. RegisterPanel walks a finished widget tree and files each control under its nearest page
// or panel; lookups then go through FindPanel and FindControl. Callback names are resolved when a
// control is registered and again when a table is set, so the two may happen in either order. The
// shared state has no lock, so its use must stay on one thread.
std::map<int, std::unique_ptr<PanelRecord>> g_panels;
// Handles only count up and are not reused, so an old handle cannot reach a newer panel. Starting
// at 1 leaves 0 free to mean "no owner" in NewRecord.
int g_nextHandle = 1;
std::span<const CallbackEntry> g_callbacks;

PanelRecord& NewRecord(QWidget* widget, int owner) {
    auto record = std::make_unique<PanelRecord>();
    record->handle = g_nextHandle++;
    // A panel owns itself, and a page carries its panel's handle. The test owner == handle, used
    // elsewhere, relies on this.
    record->owner = owner == 0 ? record->handle : owner;
    record->widget = widget;
    // The reference stays good after the move below, since only the pointer moves into the map,
    // not the record.
    PanelRecord& ref = *record;
    g_panels.emplace(ref.handle, std::move(record));
    return ref;
}

Control MakeControl(QWidget* w, std::string callbackName) {
    Control control;
    control.widget = w;
    control.ops = &OpsFor(w);
    control.callbackName = std::move(callbackName);
    if (!control.callbackName.empty()) control.fileCallback = LookUpCallback(control.callbackName);
    if (control.ops->prepare != nullptr) control.ops->prepare(w);
    return control;
}

}  // namespace

PanelRecord& RegisterPanel(QWidget* root, int panelNumber) {
    PanelRecord& panel = NewRecord(root, 0);
    panel.panelNumber = panelNumber;
    // Maps each widget that has a record to its handle; scopeOf climbs the parents until it meets
    // one of these.
    std::map<QWidget*, int> scopes{{root, panel.handle}};
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            PanelRecord& page = NewRecord(tabs->widget(i), panel.handle);
            panel.pages.push_back(page.handle);
            scopes[tabs->widget(i)] = page.handle;
        }
    }
    // The search begins at the parent, so a control on a page goes to that page, and one outside
    // the tabs goes to the panel.
    auto scopeOf = [&](QWidget* w) -> PanelRecord* {
        QWidget* p = w->parentWidget();
        while (p != nullptr && scopes.find(p) == scopes.end()) p = p->parentWidget();
        return p == nullptr ? nullptr : g_panels[scopes[p]].get();
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        bool ok = false;
        const int number = w->property("control").toInt(&ok);
        if (!ok || number <= 0) continue;
        PanelRecord* scope = scopeOf(w);
        if (scope == nullptr) continue;
        if (scope->controls.count(number) != 0) continue;  // the first of a number wins
        scope->controls.emplace(number,
                                MakeControl(w, w->property("callback").toString().toStdString()));
    }
    // Controls without a number may still carry a callback (plain command buttons): they get
    // a number of their own, above any the panel file can use, so they dispatch the same way.
    int hidden = kHiddenControls;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A control property of any value rules a widget out here, so a duplicate number skipped
        // above does not come back as a hidden control.
        if (w->property("control").isValid()) continue;
        std::string name = w->property("callback").toString().toStdString();
        if (name.empty()) continue;
        PanelRecord* scope = scopeOf(w);
        if (scope == nullptr) continue;
        // One counter runs through the panel and its pages, so hidden numbers do not repeat within
        // a panel.
        scope->controls.emplace(hidden++, MakeControl(w, std::move(name)));
    }
    return panel;
}

void ForgetPanel(int panel) {
    auto it = g_panels.find(panel);
    if (it == g_panels.end()) return;
    // Pages go first, because the list of them lives in the panel's record and dies with it.
    for (int page : it->second->pages) g_panels.erase(page);
    g_panels.erase(panel);
}

std::map<int, std::unique_ptr<PanelRecord>>& Panels() {
    return g_panels;
}

PanelRecord* FindPanel(int handle) {
    auto it = g_panels.find(handle);
    // A record can outlast its widget; such a handle counts as unknown.
    if (it == g_panels.end() || !it->second->widget) return nullptr;
    return it->second.get();
}

// Sets error only on failure and leaves it as it was on success. Hidden controls are reported as
// bad, although Fire can still reach them.
Control* FindControl(int panel, int control, int& error) {
    PanelRecord* record = FindPanel(panel);
    if (record == nullptr) {
        error = kUiBadHandle;
        return nullptr;
    }
    auto it = record->controls.find(control);
    if (it == record->controls.end() || !it->second.widget || control >= kHiddenControls) {
        error = kUiBadControl;
        return nullptr;
    }
    return &it->second;
}

bool IsPanelWindow(const QWidget* window) {
    for (auto& [handle, record] : g_panels) {
        if (record->owner == handle && record->widget == window) return true;
    }
    return false;
}

// The panel is at index 0 and its pages follow in order. A page whose widget is gone stays as
// nullptr, so later indexes do not shift; callers must check for it.
std::vector<PanelRecord*> Scopes(PanelRecord& panel) {
    std::vector<PanelRecord*> scopes{&panel};
    for (int page : panel.pages) scopes.push_back(FindPanel(page));
    return scopes;
}

void SetCallbackTable(std::span<const CallbackEntry> table) {
    // Only a view of the table is kept, so the entries must live as long as controls may be
    // registered.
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
        // The first entry with the name wins. An unknown name yields nullptr, which leaves the
        // control without a file callback.
        if (entry.name != nullptr && name == entry.name) return entry.function;
    }
    return nullptr;
}

TableView* AsTable(Control* c) {
    return c->kind() == Kind::Table ? static_cast<TableView*>(c->widget.data()) : nullptr;
}

QString FromUtf8(const char* text) {
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

QWidget* PanelWidget(int panelOrPage) {
    PanelRecord* record = FindPanel(panelOrPage);
    return record == nullptr ? nullptr : record->widget.data();
}

QWidget* ControlWidget(int panelOrPage, int control) {
    int error = 0;
    Control* c = FindControl(panelOrPage, control, error);
    return c == nullptr ? nullptr : c->widget.data();
}

}  // namespace solvanti::ui
