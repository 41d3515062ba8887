// Panel files, and the tab pages built late. Building the pages that the first paint does not
// show costs the start-up most of the panel file's load, so a page that no code and no user
// has reached yet is an empty widget: its contents are cut out of the panel file's text when
// the file is parsed and built when the page is first shown or one of its controls is first
// addressed. Until then the registry knows its controls from the file (number, kind,
// callback, what the panel state may hold), so nothing above it can tell.
#include <QCoreApplication>
#include <QEvent>
#include <QTabWidget>

#include <map>
#include <optional>
#include <vector>

#include "ui/ui_panel_file.h"
#include "ui/ui_placement.h"
#include "ui/ui_qt.h"
#include "ui/ui_registry.h"

namespace solvanti::ui {

namespace {

bool g_lazyPages = true;
QString g_fileError;

// The pages left empty: their contents as text, and their controls as the text gives them.
struct KeptPage {
    QString content;
    std::vector<std::pair<QString, PlannedControl>> planned;
};
std::map<const QObject*, KeptPage> g_kept;

// What the registry needs of a page's controls before they are built; nothing when one of
// them is of a class whose defaults are not known here (the page is then built at once).
std::optional<std::vector<std::pair<QString, PlannedControl>>> Plan(
    const std::vector<FileWidget>& widgets) {
    std::vector<std::pair<QString, PlannedControl>> planned;
    for (const FileWidget& w : widgets) {
        if (!w.control) continue;
        PlannedControl c;
        c.ops = PlanControl(w.widget, c.saved, c.slot);
        if (c.ops == nullptr) return std::nullopt;
        bool ok = false;
        const QString number = w.widget.property("control");
        c.number = number.isNull() ? 0 : number.toInt(&ok);
        if (!number.isNull() && (!ok || c.number <= 0)) continue;
        c.callbackName = w.widget.property("callback").toStdString();
        if (c.number == 0 && c.callbackName.empty()) continue;
        planned.emplace_back(w.name, std::move(c));
    }
    return planned;
}

void ShowBuiltChildren(QWidget* page) {
    // Widgets made inside a widget that is already visible stay hidden until shown.
    if (!page->isVisible()) return;
    for (QObject* child : page->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w != nullptr && !w->isWindow() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
    }
}

class ShowBuilds : public QObject {
  public:
    ShowBuilds(int page, QObject* parent) : QObject(parent), page_(page) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            if (PanelRecord* page = FindPanel(page_)) BuildPage(*page);
            deleteLater();
        }
        return false;
    }

  private:
    int page_;
};

}  // namespace

void SetLazyPages(bool lazy) {
    g_lazyPages = lazy;
}

bool LazyPages() {
    return g_lazyPages;
}

QWidget* LoadPanelTree(const QByteArray& bytes, int shownPanel) {
    std::vector<LaterPage> later;
    g_fileError.clear();
    QWidget* root =
        BuildPanelFile(QString::fromUtf8(bytes), g_lazyPages, later, g_fileError, shownPanel);
    for (LaterPage& p : later) {
        if (root == nullptr) break;
        auto planned = Plan(p.widgets);
        if (planned) {
            g_kept[p.page] = KeptPage{std::move(p.content), std::move(*planned)};
            QObject::connect(p.page, &QObject::destroyed,
                             [](QObject* page) { g_kept.erase(page); });
        } else if (!BuildPanelPage(p.page, p.content, g_fileError, p.page->parent() == root)) {
            delete root;
            root = nullptr;
        }
    }
    // Said where the program's start-up can name it beside the file (see app/main.cpp).
    if (root == nullptr) qWarning("panel file: %s", qUtf8Printable(g_fileError));
    return root;
}

QString PanelFileError() {
    return g_fileError;
}

bool IsKeptPage(const QWidget* page) {
    return g_kept.count(page) != 0;
}

const std::vector<std::pair<QString, PlannedControl>>& PlannedControls(const QWidget* page) {
    static const std::vector<std::pair<QString, PlannedControl>> kNone;
    const auto it = g_kept.find(page);
    return it == g_kept.end() ? kNone : it->second.planned;
}

bool BuildPageContents(QWidget* page, bool filePanel) {
    const auto it = g_kept.find(page);
    if (it == g_kept.end()) return true;
    const QString content = std::move(it->second.content);
    g_kept.erase(it);
    return BuildPanelPage(page, content, g_fileError, filePanel);
}

void FinishPageContents(QWidget* page) {
    OrderFocusByLayout(page->window());
    splitters::Restore(page);
    ShowBuiltChildren(page);
}

void BuildOnShow(QWidget* page, int handle) {
    page->installEventFilter(new ShowBuilds(handle, page));
}

}  // namespace solvanti::ui
