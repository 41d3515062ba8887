// Panels: loading them from the panel file, the registry of panels, pages and controls,
// and the wiring of widget signals to control callbacks.
#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QUiLoader>

#include <algorithm>
#include <memory>
#include <set>

#include "platform/ui_internal.h"
#include "platform/ui_logger_chart.h"
#include "platform/ui_qt.h"
#include "platform/ui_widgets.h"

namespace solvanti::ui {

namespace {

std::map<int, std::unique_ptr<PanelRecord>> g_panels;
int g_nextHandle = 1;
std::span<const CallbackEntry> g_callbacks;
std::string g_panelDirectory;

// A panel file is parsed once per path (again only when it changes on disk); each panel is
// taken out of the parsed tree when it is loaded.
struct ParsedFile {
    QDateTime modified;
    qint64 size = -1;
    QPointer<QWidget> root;
};
std::map<QString, ParsedFile> g_files;

class Loader : public QUiLoader {
  public:
    // The panel file holds the toolkit's own widgets and our three promoted ones, nothing from
    // Designer's plugins. The loader loads those as it is constructed, from the "designer"
    // folder of every library path, and they bring Qt Quick and QML along: tens of
    // milliseconds of every start-up and megabytes of memory for nothing. So it is made while
    // the library paths are empty, and they are put back at once.
    static std::unique_ptr<Loader> WithoutDesignerPlugins() {
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        auto loader = std::make_unique<Loader>();
        loader->clearPluginPaths();
        QCoreApplication::setLibraryPaths(paths);
        return loader;
    }
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (className == QLatin1String("SolvantiLed")) {
            w = new Led(parent);
        } else if (className == QLatin1String("SolvantiTable")) {
            w = new TableView(parent);
        } else if (className == QLatin1String("SolvantiGraph")) {
            w = new GraphView(parent);
        } else if (className == QLatin1String("SolvantiLoggerChart")) {
            w = new LoggerChart(parent);
        } else if (className == QLatin1String("SolvantiHexInput")) {
            w = new HexSpinBox(parent);
        } else {
            return QUiLoader::createWidget(className, parent, name);
        }
        w->setObjectName(name);
        return w;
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

QString ResolvePanelFile(const char* name) {
    const QString file = FromUtf8(name);
    if (file.isEmpty()) return {};
    if (QDir::isAbsolutePath(file)) return file;
    QStringList dirs;
    if (!g_panelDirectory.empty()) {
        dirs << QString::fromStdString(g_panelDirectory);
    } else {
        dirs << QCoreApplication::applicationDirPath() << QStringLiteral(SOLVANTI_DATA_DIR);
    }
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(file);
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return {};
}

QWidget* ParsedRoot(const QString& path) {
    const QFileInfo info(path);
    ParsedFile& cached = g_files[path];
    if (cached.root && cached.modified == info.lastModified() && cached.size == info.size())
        return cached.root;
    if (cached.root) delete cached.root.data();
    cached = ParsedFile{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const auto loader = Loader::WithoutDesignerPlugins();
    QWidget* root = loader->load(&file, nullptr);
    if (root == nullptr) return nullptr;
    root->hide();
    cached.root = root;
    cached.modified = info.lastModified();
    cached.size = info.size();
    return root;
}

QWidget* TakePanel(QWidget* root, int number) {
    if (root->property("panel").toInt() == number) return root;
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w != nullptr && w->property("panel").toInt() == number) return w;
    }
    return nullptr;
}

Kind KindOf(QWidget* w) {
    if (qobject_cast<Led*>(w)) return Kind::Led;
    if (qobject_cast<TableView*>(w)) return Kind::Table;
    if (qobject_cast<GraphView*>(w)) return Kind::Graph;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->isCheckable() ? Kind::Toggle : Kind::Command;
    }
    if (qobject_cast<QSpinBox*>(w)) return Kind::IntInput;
    if (qobject_cast<QDoubleSpinBox*>(w)) return Kind::DoubleInput;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->isReadOnly() ? Kind::TextIndicator : Kind::TextInput;
    }
    if (qobject_cast<QLabel*>(w)) return Kind::TextIndicator;
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) return Kind::TextBox;
    if (qobject_cast<QTabWidget*>(w)) return Kind::Tab;
    if (qobject_cast<QComboBox*>(w)) return Kind::Ring;
    return Kind::Other;
}

CtrlCallbackPtr LookUp(const std::string& name) {
    for (const CallbackEntry& entry : g_callbacks) {
        if (entry.name != nullptr && name == entry.name) return entry.function;
    }
    return nullptr;
}

void Wire(int handle, int number, Control& control) {
    QWidget* w = control.widget;
    switch (control.kind) {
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
                if (BusyDepth() > 0) {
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
            table->configureFromProperties();
            QObject::connect(table->tableModel(), &TableModel::userEdited, w,
                             [handle, number](int row, int column) {
                                 // The value change first: its callback checks the row
                                 // that the commit's callback then relies on.
                                 Fire(handle, number, EVENT_VAL_CHANGED, row, column);
                                 Fire(handle, number, EVENT_COMMIT, row, column);
                             });
            break;
        }
        case Kind::Graph:
            static_cast<GraphView*>(w)->configureFromProperties();
            break;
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

PanelRecord& NewRecord(QWidget* widget, int owner) {
    auto record = std::make_unique<PanelRecord>();
    record->handle = g_nextHandle++;
    record->owner = owner == 0 ? record->handle : owner;
    record->widget = widget;
    PanelRecord& ref = *record;
    g_panels.emplace(ref.handle, std::move(record));
    return ref;
}

// Registers the pages of every tab control and puts each control in the nearest page or
// panel that encloses it.
void Register(PanelRecord& panel) {
    QWidget* root = panel.widget;
    std::map<QWidget*, int> scopes{{root, panel.handle}};
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            PanelRecord& page = NewRecord(tabs->widget(i), panel.handle);
            panel.pages.push_back(page.handle);
            scopes[tabs->widget(i)] = page.handle;
        }
    }
    for (QWidget* w : root->findChildren<QWidget*>()) {
        bool ok = false;
        const int number = w->property("control").toInt(&ok);
        if (!ok || number <= 0) continue;
        QWidget* p = w->parentWidget();
        while (p != nullptr && scopes.find(p) == scopes.end()) p = p->parentWidget();
        if (p == nullptr) continue;
        PanelRecord* scope = g_panels[scopes[p]].get();
        if (scope->controls.count(number) != 0) continue;  // the first of a number wins
        Control control;
        control.widget = w;
        control.kind = KindOf(w);
        control.callbackName = w->property("callback").toString().toStdString();
        if (!control.callbackName.empty()) control.fileCallback = LookUp(control.callbackName);
        auto [it, inserted] = scope->controls.emplace(number, control);
        Wire(scope->handle, number, it->second);
    }
    // Controls without a number may still carry a callback (plain command buttons): they get
    // a number of their own, above any the panel file can use, so they dispatch the same way.
    int hidden = 1 << 24;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->property("control").isValid()) continue;
        const std::string name = w->property("callback").toString().toStdString();
        if (name.empty()) continue;
        QWidget* p = w->parentWidget();
        while (p != nullptr && scopes.find(p) == scopes.end()) p = p->parentWidget();
        if (p == nullptr) continue;
        PanelRecord* scope = g_panels[scopes[p]].get();
        Control control;
        control.widget = w;
        control.kind = KindOf(w);
        control.callbackName = name;
        control.fileCallback = LookUp(name);
        auto [it, inserted] = scope->controls.emplace(hidden, control);
        Wire(scope->handle, hidden, it->second);
        ++hidden;
    }
}

// Menu entries stand for controls or functions of the program, named by properties of the
// action: `clicks` (the objectName of a button of the panel: the entry presses it, so it does
// what the button does, is unavailable while the button is dimmed and, for a toggle, shows
// its state) or `callback` (a function of the callback table, called as a commit).
void WireActions(PanelRecord& record) {
    QWidget* panel = record.widget;
    const int handle = record.handle;
    std::vector<std::pair<QAction*, QAbstractButton*>> stands;
    for (QAction* action : panel->findChildren<QAction*>()) {
        const QString clicks = action->property("clicks").toString();
        if (!clicks.isEmpty()) {
            auto* button = panel->findChild<QAbstractButton*>(clicks);
            if (button == nullptr) continue;
            stands.emplace_back(action, button);
            QObject::connect(action, &QAction::triggered, button, [button] {
                if (!button->isEnabled()) return;
                if (button->isCheckable()) {
                    button->toggle();
                } else {
                    button->click();
                }
            });
            if (button->isCheckable()) {
                action->setCheckable(true);
                action->setChecked(button->isChecked());
                QObject::connect(button, &QAbstractButton::toggled, action, [action](bool on) {
                    const QSignalBlocker quiet(action);
                    action->setChecked(on);
                });
            }
        }
        const std::string name = action->property("callback").toString().toStdString();
        if (!name.empty()) {
            record.actionCallbacks.emplace_back(name, action);
            QObject::connect(action, &QAction::triggered, panel,
                             [handle, name] { FireCallback(handle, LookUp(name), EVENT_COMMIT); });
        }
    }
    // Checked when the menu opens: a button is dimmed and made usable by the code, which
    // tells nobody.
    for (QMenu* menu : panel->findChildren<QMenu*>()) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [stands] {
            for (auto [action, button] : stands) action->setEnabled(button->isEnabled());
        });
    }
}

// Window-level behaviour that the panel file asks for with properties of the panel:
// escapeCloses (Escape acts as the title bar's close button), showWithoutActivating (the
// window opens without taking the keyboard from the window the user works in); a menu bar
// that is a direct child of the panel goes above its layout.
void SetUpWindow(PanelRecord& record) {
    QWidget* panel = record.widget;
    const int handle = record.handle;
    if (panel->property("escapeCloses").toBool()) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, panel,
                         [handle] { Fire(handle, 0, EVENT_CLOSE, 0, 0); });
    }
    if (panel->property("showWithoutActivating").toBool())
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
    if (auto* bar = panel->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->layout() != nullptr) panel->layout()->setMenuBar(bar);
    }
    WireActions(record);
}

}  // namespace

std::map<int, std::unique_ptr<PanelRecord>>& Panels() {
    return g_panels;
}

PanelRecord* FindPanel(int handle) {
    auto it = g_panels.find(handle);
    if (it == g_panels.end() || !it->second->widget) return nullptr;
    return it->second.get();
}

Control* FindControl(int panel, int control, int& error) {
    PanelRecord* record = FindPanel(panel);
    if (record == nullptr) {
        error = kUiBadHandle;
        return nullptr;
    }
    auto it = record->controls.find(control);
    if (it == record->controls.end() || !it->second.widget || control >= (1 << 24)) {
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

QString FromUtf8(const char* text) {
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Command:
            return "command";
        case Kind::Toggle:
            return "toggle";
        case Kind::IntInput:
            return "int";
        case Kind::DoubleInput:
            return "double";
        case Kind::TextInput:
            return "input";
        case Kind::TextIndicator:
            return "indicator";
        case Kind::TextBox:
            return "textbox";
        case Kind::Led:
            return "led";
        case Kind::Table:
            return "table";
        case Kind::Graph:
            return "graph";
        case Kind::Tab:
            return "tab";
        case Kind::Ring:
            return "ring";
        default:
            return "other";
    }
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

using namespace solvanti::ui;

void RegisterCallbacks(std::span<const CallbackEntry> table) {
    OnUi([table] {
        g_callbacks = table;
        // Panels loaded before take the new names too.
        for (auto& [handle, record] : g_panels) {
            for (auto& [number, control] : record->controls) {
                if (!control.callbackName.empty())
                    control.fileCallback = LookUp(control.callbackName);
            }
        }
        return 0;
    });
    if (!AppReady()) g_callbacks = table;
}

std::vector<std::string> UnboundCallbackNames() {
    std::vector<std::string> names;
    OnUi([&names] {
        std::set<std::string> unbound;
        for (auto& [handle, record] : g_panels) {
            if (!record->widget) continue;
            for (auto& [number, control] : record->controls) {
                if (!control.callbackName.empty() && control.fileCallback == nullptr &&
                    control.widget)
                    unbound.insert(control.callbackName);
            }
            for (auto& [name, action] : record->actionCallbacks) {
                if (action && LookUp(name) == nullptr) unbound.insert(name);
            }
        }
        names.assign(unbound.begin(), unbound.end());
        return 0;
    });
    return names;
}

void SetPanelFileDirectory(const std::string& directory) {
    OnUi([directory] {
        g_panelDirectory = directory;
        return 0;
    });
}

int LoadPanel(int parent, const char* panelFile, int panelNumber) {
    return OnUi([=]() -> int {
        if (parent != 0) return kUiBadHandle;
        const QString path = ResolvePanelFile(panelFile);
        if (path.isEmpty()) return kUiFileError;
        QWidget* root = ParsedRoot(path);
        if (root == nullptr) return kUiFileError;
        QWidget* panel = TakePanel(root, panelNumber);
        if (panel == nullptr) {
            // The panel may have been taken by an earlier load: parse the file afresh.
            g_files.erase(path);
            root = ParsedRoot(path);
            if (root == nullptr) return kUiFileError;
            panel = TakePanel(root, panelNumber);
            if (panel == nullptr) return kUiPanelNotFound;
        }
        if (panel == root) g_files.erase(path);  // the whole tree is this panel now
        const QSize size = panel->size();
        panel->setParent(nullptr, Qt::Window);
        panel->resize(size);
        // The position in the panel file is where the panel lies in the designer's tree, not
        // on the desktop: the window manager places the window unless a saved place is given.
        panel->setAttribute(Qt::WA_Moved, false);
        panel->hide();
        PanelRecord& record = NewRecord(panel, 0);
        record.panelNumber = panelNumber;
        panel->installEventFilter(new CloseFilter(record.handle, panel));
        Register(record);
        SetUpWindow(record);
        return record.handle;
    });
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int& pageHandle) {
    int result = 0;
    const int rc = OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, tabControl, error);
        if (c == nullptr) return error;
        auto* tabs = qobject_cast<QTabWidget*>(c->widget.data());
        if (tabs == nullptr) return kUiWrongType;
        if (pageIndex < 0 || pageIndex >= tabs->count()) return kUiBadCell;
        QWidget* page = tabs->widget(pageIndex);
        for (auto& [handle, record] : g_panels) {
            if (record->widget == page && record->owner != handle) {
                result = handle;
                return 0;
            }
        }
        return kUiBadCell;
    });
    if (rc == 0) pageHandle = result;
    return rc;
}

namespace {
// The top-level window of a panel, for a panel handle only.
PanelRecord* TopPanel(int panel) {
    PanelRecord* record = FindPanel(panel);
    return record != nullptr && record->owner == record->handle ? record : nullptr;
}
}  // namespace

int DisplayPanel(int panel) {
    return OnUi([panel] {
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr) return kUiBadHandle;
        if (record->owner != record->handle) {
            // A page: bring it to the front of its tab control.
            for (QWidget* p = record->widget->parentWidget(); p != nullptr; p = p->parentWidget()) {
                if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                    tabs->setCurrentWidget(record->widget);
                    break;
                }
            }
            return 0;
        }
        record->widget->show();
        record->widget->raise();
        return 0;
    });
}

int HidePanel(int panel) {
    return OnUi([panel] {
        PanelRecord* record = TopPanel(panel);
        if (record == nullptr) return kUiBadHandle;
        record->widget->hide();
        return 0;
    });
}

int DiscardPanel(int panel) {
    return OnUi([panel] {
        PanelRecord* record = TopPanel(panel);
        if (record == nullptr) return kUiBadHandle;
        QWidget* widget = record->widget;
        for (int page : record->pages) g_panels.erase(page);
        g_panels.erase(panel);
        widget->hide();
        // Deleted later: the discard may come from a callback of one of its controls.
        widget->deleteLater();
        return 0;
    });
}

int GetPanelVisible(int panel, int& visible) {
    int value = 0;
    const int rc = OnUi([&] {
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr) return kUiBadHandle;
        value = record->widget->isVisible() ? 1 : 0;
        return 0;
    });
    if (rc == 0) visible = value;
    return rc;
}

int SetPanelCloseCallback(int panel, CtrlCallbackPtr callback) {
    return OnUi([=] {
        PanelRecord* record = TopPanel(panel);
        if (record == nullptr) return kUiBadHandle;
        record->closeCallback = callback;
        return 0;
    });
}

int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void* callbackData) {
    return OnUi([=] {
        int error = 0;
        Control* c = FindControl(panel, control, error);
        if (c == nullptr) return error;
        c->codeCallback = callback;
        c->codeData = callback == nullptr ? nullptr : callbackData;
        return 0;
    });
}

bool ControlExists(int panel, int control) {
    return OnUi([=] {
               int error = 0;
               return FindControl(panel, control, error) != nullptr ? 1 : 0;
           }) == 1;
}
