// Panel files, and the tab pages built late. Building the pages that the first paint does not
// show costs the start-up most of the panel file's load, so a page that no code and no user
// has reached yet is an empty widget: its contents are cut out of the panel file's text when
// the file is parsed and built when the page is first shown or one of its controls is first
// addressed. Until then the registry knows its controls from the file (number, kind,
// callback, what the panel state may hold), so nothing above it can tell.
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QUiLoader>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ui/ui_placement.h"
#include "ui/ui_qt.h"
#include "ui/ui_registry.h"
#include "ui/ui_widget_classes.h"
#include "ui/ui_widgets.h"

namespace solvanti::ui {

namespace {

bool g_lazyPages = true;
const char* const kLazyContent = "solvantiLazyContent";

class Loader : public QUiLoader {
  public:
    // The panel file holds the toolkit's own widgets and our promoted ones, nothing from
    // Designer's plugins. The loader loads those as it is constructed, from the "designer"
    // folder of every library path, and they bring Qt Quick and QML along: tens of
    // milliseconds of every start-up and megabytes of memory for nothing. So it is made while
    // the library paths are empty, and they are put back at once.
    static std::unique_ptr<Loader> WithoutDesignerPlugins(QWidget* target = nullptr) {
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        auto loader = std::make_unique<Loader>();
        loader->clearPluginPaths();
        QCoreApplication::setLibraryPaths(paths);
        loader->target_ = target;
        return loader;
    }
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        // A page's contents are built into the page itself, which the file's top widget
        // stands for.
        if (target_ != nullptr && parent == nullptr && name == target_->objectName()) {
            QWidget* page = target_;
            target_ = nullptr;
            return page;
        }
        QWidget* w = nullptr;
        if (className == QLatin1String("SolvantiLed")) {
            w = new Led(parent);
        } else if (className == QLatin1String("SolvantiTable")) {
            w = new TableView(parent);
        } else if (className == QLatin1String("SolvantiGraph")) {
            w = new GraphView(parent);
        } else if (className == QLatin1String("SolvantiHexInput")) {
            w = new HexSpinBox(parent);
        } else if (WidgetFactory create = FindWidgetClass(className.toUtf8().constData())) {
            w = create(parent);
        } else {
            w = QUiLoader::createWidget(className, parent, name);
            // Outside a dialog a push button takes Space only; a technician expects Enter on
            // the focused button to press it too.
            if (auto* button = qobject_cast<QPushButton*>(w)) button->setAutoDefault(true);
            return w;
        }
        w->setObjectName(name);
        return w;
    }

  private:
    QWidget* target_ = nullptr;
};

// ---- reading the panel file's text ----

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// A widget element inside a page, as far as the registry needs it.
struct FileWidget {
    PlannedWidget widget;
    QString name;
    bool control = false;  // has a control number or a callback
};

struct FilePage {
    QString name;
    std::vector<Span> content;  // its direct children but properties and attributes
    std::vector<FileWidget> widgets;
    bool lazyable = true;
};

struct FileTabs {
    int current = 0;
    std::vector<FilePage> pages;
};

// One pass over the file: the pages of every tab control and what each holds.
class Scanner {
  public:
    explicit Scanner(const QString& text) : text_(text), reader_(text) {}

    bool scan(std::vector<FileTabs>& tabs) {
        struct Open {
            QString element;
            QString cls;
            qsizetype begin = 0;
            int tabs = -1;      // a tab control: its index in `tabs`
            int page = -1;      // a page: its index in its tab control
            int pageTabs = -1;  // a page: its tab control
            int widget = -1;    // a widget inside a page: its index there
            QString property;   // a property: its name
        };
        std::vector<Open> stack;
        int inPageTabs = -1;  // the tab control and page being read, if any
        int inPage = -1;
        qsizetype at = 0;
        while (!reader_.atEnd()) {
            const auto token = reader_.readNext();
            const qsizetype end = reader_.characterOffset();
            if (token == QXmlStreamReader::StartElement) {
                Open open;
                open.element = reader_.name().toString();
                open.cls = reader_.attributes().value("class").toString();
                // The reader has taken the '<' when it reports the element.
                open.begin = text_.lastIndexOf(QLatin1Char('<'), at);
                const QString name = reader_.attributes().value("name").toString();
                Open* parent = stack.empty() ? nullptr : &stack.back();
                if (open.element == QLatin1String("widget")) {
                    if (parent != nullptr && parent->tabs >= 0) {
                        FileTabs& t = tabs[static_cast<std::size_t>(parent->tabs)];
                        open.page = static_cast<int>(t.pages.size());
                        open.pageTabs = parent->tabs;
                        t.pages.push_back(FilePage{name, {}, {}, true});
                        if (inPage < 0) {
                            inPageTabs = parent->tabs;
                            inPage = open.page;
                        } else {
                            // A tab control inside a page: that page is built whole.
                            page(tabs, inPageTabs, inPage).lazyable = false;
                            t.pages.back().lazyable = false;
                        }
                    } else if (inPage >= 0) {
                        FilePage& p = page(tabs, inPageTabs, inPage);
                        open.widget = static_cast<int>(p.widgets.size());
                        FileWidget w;
                        w.widget.className = open.cls;
                        w.name = name;
                        p.widgets.push_back(std::move(w));
                    }
                    if (open.cls == QLatin1String("QTabWidget")) {
                        open.tabs = static_cast<int>(tabs.size());
                        tabs.emplace_back();
                        if (inPage >= 0) page(tabs, inPageTabs, inPage).lazyable = false;
                    }
                } else if (open.element == QLatin1String("property")) {
                    open.property = name;
                } else if (inPage >= 0 && (open.element == QLatin1String("action") ||
                                           open.element == QLatin1String("addaction"))) {
                    page(tabs, inPageTabs, inPage).lazyable = false;  // menus are wired at load
                }
                stack.push_back(std::move(open));
            } else if (token == QXmlStreamReader::Characters && !stack.empty() &&
                       stack.size() >= 2) {
                // The value of a property: <property name="x"><number>3</number></property>
                Open& holder = stack[stack.size() - 2];
                if (!holder.property.isEmpty()) value_ += reader_.text();
            } else if (token == QXmlStreamReader::EndElement && !stack.empty()) {
                Open closed = std::move(stack.back());
                stack.pop_back();
                Open* parent = stack.empty() ? nullptr : &stack.back();
                if (closed.element == QLatin1String("property") && parent != nullptr) {
                    if (parent->tabs >= 0 && closed.property == QLatin1String("currentIndex"))
                        tabs[static_cast<std::size_t>(parent->tabs)].current = value_.toInt();
                    if (parent->widget >= 0 && inPage >= 0) {
                        FileWidget& w = page(tabs, inPageTabs, inPage)
                                            .widgets[static_cast<std::size_t>(parent->widget)];
                        w.widget.properties.emplace_back(closed.property, value_);
                        if (closed.property == QLatin1String("control") ||
                            closed.property == QLatin1String("callback"))
                            w.control = true;
                    }
                    value_.clear();
                }
                // A direct child of a page, other than its own properties and attributes,
                // is content.
                if (parent != nullptr && parent->page >= 0 &&
                    closed.element != QLatin1String("property") &&
                    closed.element != QLatin1String("attribute")) {
                    page(tabs, parent->pageTabs, parent->page)
                        .content.push_back(Span{closed.begin, end});
                }
                if (closed.page >= 0 && closed.page == inPage && closed.pageTabs == inPageTabs) {
                    inPage = -1;
                    inPageTabs = -1;
                }
                if (closed.element == QLatin1String("customwidgets"))
                    customWidgets_ = Span{closed.begin, end};
            }
            at = end;
        }
        return !reader_.hasError();
    }

    QString customWidgets() const {
        return customWidgets_.end > customWidgets_.begin
                   ? text_.mid(customWidgets_.begin, customWidgets_.end - customWidgets_.begin)
                   : QString();
    }

  private:
    static FilePage& page(std::vector<FileTabs>& tabs, int t, int p) {
        return tabs[static_cast<std::size_t>(t)].pages[static_cast<std::size_t>(p)];
    }
    const QString& text_;
    QXmlStreamReader reader_;
    QString value_;
    Span customWidgets_;
};

// Whether the registry knows a class's defaults well enough to describe its control unbuilt.
bool Plannable(const FilePage& page) {
    for (const FileWidget& w : page.widgets) {
        if (!w.control) continue;
        bool saved = false;
        StateLayout::Slot slot;
        if (PlanControl(w.widget, saved, slot) == nullptr) return false;
    }
    return true;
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

QWidget* LoadPanelTree(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    std::vector<FileTabs> tabs;
    Scanner scanner(text);
    std::vector<std::pair<QString, QString>> cut;  // page name, its contents as a panel file
    if (g_lazyPages && scanner.scan(tabs)) {
        std::vector<Span> spans;
        for (const FileTabs& t : tabs) {
            for (std::size_t i = 0; i < t.pages.size(); ++i) {
                const FilePage& p = t.pages[i];
                if (static_cast<int>(i) == t.current || !p.lazyable || p.content.empty() ||
                    p.name.isEmpty() ||
                    text.count(QStringLiteral("name=\"%1\"").arg(p.name)) != 1 || !Plannable(p))
                    continue;
                QString content;
                for (const Span& s : p.content) content += text.mid(s.begin, s.end - s.begin);
                cut.emplace_back(p.name,
                                 QStringLiteral("<ui version=\"4.0\"><widget class=\"QWidget\" "
                                                "name=\"%1\">%2</widget>%3</ui>")
                                     .arg(p.name, content, scanner.customWidgets()));
                spans.insert(spans.end(), p.content.begin(), p.content.end());
            }
        }
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.begin > b.begin; });
        for (const Span& s : spans) text.remove(s.begin, s.end - s.begin);
    }
    QByteArray trimmed = text.toUtf8();
    QBuffer buffer(&trimmed);
    buffer.open(QIODevice::ReadOnly);
    const auto loader = Loader::WithoutDesignerPlugins();
    QWidget* root = loader->load(&buffer, nullptr);
    if (root == nullptr) return nullptr;
    for (auto& [name, content] : cut) {
        if (QWidget* page = root->findChild<QWidget*>(name))
            page->setProperty(kLazyContent, content);
    }
    return root;
}

bool LazyContent(QWidget* page, QString& content) {
    const QVariant v = page->property(kLazyContent);
    if (!v.isValid()) return false;
    content = v.toString();
    return true;
}

std::vector<std::pair<QString, PlannedControl>> PlanPage(const QString& content) {
    std::vector<FileTabs> tabs;
    // The page's file names it inside a tab control of its own, for the scanner.
    const QString wrapped =
        QStringLiteral("<ui><widget class=\"QTabWidget\">%1</widget></ui>")
            .arg(content.mid(content.indexOf(QLatin1String("<widget")),
                             content.lastIndexOf(QLatin1String("</widget>")) -
                                 content.indexOf(QLatin1String("<widget")) + 9));
    Scanner scanner(wrapped);
    std::vector<std::pair<QString, PlannedControl>> planned;
    if (!scanner.scan(tabs) || tabs.empty() || tabs[0].pages.empty()) return planned;
    for (const FileWidget& w : tabs[0].pages[0].widgets) {
        if (!w.control) continue;
        PlannedControl c;
        c.ops = PlanControl(w.widget, c.saved, c.slot);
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

void BuildPageContents(QWidget* page, const QString& content) {
    page->setProperty(kLazyContent, QVariant());
    QByteArray bytes = content.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto loader = Loader::WithoutDesignerPlugins(page);
    loader->load(&buffer, nullptr);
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
