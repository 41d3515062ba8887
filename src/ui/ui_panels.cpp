// Panels: loading them from the panel file, showing, hiding and discarding them.
#include <QAbstractButton>
#include <QAction>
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

#include <algorithm>
#include <memory>
#include <set>

#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"
#include "ui/ui_qt.h"
#include "ui/ui_registry.h"

namespace solvanti::ui {

namespace {

std::string g_panelDirectory;

// A panel file is parsed once per path (again only when it changes on disk); each panel is
// taken out of the parsed tree when it is loaded.
struct ParsedFile {
    QDateTime modified;
    qint64 size = -1;
    bool lazy = true;  // parsed with its later pages left empty
    QPointer<QWidget> root;
};
std::map<QString, ParsedFile> g_files;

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

QWidget* ParsedRoot(const QString& path, int panelNumber) {
    const QFileInfo info(path);
    ParsedFile& cached = g_files[path];
    if (cached.root && cached.modified == info.lastModified() && cached.size == info.size() &&
        cached.lazy == LazyPages())
        return cached.root;
    if (cached.root) delete cached.root.data();
    cached = ParsedFile{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    // The other panels of the file wait as text until they are shown or addressed.
    QWidget* root = LoadPanelTree(file.readAll(), panelNumber);
    if (root == nullptr) return nullptr;
    root->hide();
    cached.root = root;
    cached.modified = info.lastModified();
    cached.size = info.size();
    cached.lazy = LazyPages();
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

// Window-level behaviour that the panel file asks for with properties of the panel:
// showWithoutActivating (the window opens without taking the keyboard from the window the
// user works in); a menu bar that is a direct child of the panel goes above its layout.
void SetUpWindow(QWidget* panel) {
    OrderFocusByLayout(panel);
    if (panel->property("showWithoutActivating").toBool())
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
    if (auto* bar = panel->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->layout() != nullptr) panel->layout()->setMenuBar(bar);
    }
}

}  // namespace

}  // namespace solvanti::ui

using namespace solvanti::ui;

void RegisterCallbacks(std::span<const CallbackEntry> table) {
    OnUi([table] {
        SetCallbackTable(table);
        return 0;
    });
    if (!AppReady()) SetCallbackTable(table);
}

std::vector<std::string> UnboundCallbackNames() {
    std::vector<std::string> names;
    OnUi([&names] {
        std::set<std::string> unbound;
        for (auto& [handle, record] : Panels()) {
            if (!record->widget) continue;
            for (auto& [number, control] : record->controls) {
                // A control of a page not built yet counts: it is there, only later.
                if (!control.callbackName.empty() && control.fileCallback == nullptr &&
                    (control.widget || !record->built))
                    unbound.insert(control.callbackName);
            }
            for (auto& [name, action] : record->actionCallbacks) {
                if (action && LookUpCallback(name) == nullptr) unbound.insert(name);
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
        ConnectSessionBusAside();
        const struct Await {
            ~Await() { AwaitSessionBus(); }
        } await_bus;
        const QString path = ResolvePanelFile(panelFile);
        if (path.isEmpty()) return kUiFileError;
        QWidget* root = ParsedRoot(path, panelNumber);
        if (root == nullptr) return kUiFileError;
        QWidget* panel = TakePanel(root, panelNumber);
        if (panel == nullptr) {
            // The panel may have been taken by an earlier load: parse the file afresh.
            g_files.erase(path);
            root = ParsedRoot(path, panelNumber);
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
        PanelRecord& record = RegisterPanel(panel, panelNumber, &WireControl);
        SetUpWindow(panel);
        WirePanel(record);
        return record.handle;
    });
}

int CallWhenPageBuilt(int panelOrPage, std::function<void()> f) {
    if (!f) return 0;
    return OnUi([&]() -> int {
        PanelRecord* record = FindPanel(panelOrPage);
        if (record == nullptr) return kUiBadHandle;
        if (record->built) {
            f();
        } else {
            record->whenBuilt.push_back(std::move(f));
        }
        return 0;
    });
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int& pageHandle) {
    int result = 0;
    const int rc = OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, tabControl, error);
        if (c == nullptr) return error;
        if (c->kind() != Kind::Tab) return kUiWrongType;
        auto* tabs = static_cast<QTabWidget*>(c->widget.data());
        if (pageIndex < 0 || pageIndex >= tabs->count()) return kUiBadCell;
        QWidget* page = tabs->widget(pageIndex);
        for (auto& [handle, record] : Panels()) {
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
        BuildPage(*record);  // a panel kept as text, built before it is laid out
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
        ForgetPanel(panel);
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
    return OnUi([=] { return HasControl(panel, control) ? 1 : 0; }) == 1;
}
