// The panel file reader builds what Qt Designer's own loader (QUiLoader, used here only) builds
// from the same file: every widget's class, name, properties, children, layout and actions,
// compared one by one. Whatever the reader does not know fails the load with its line.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QUiLoader>

#include <memory>
#include <string>

#include "panel/panel_widgets.h"
#include "ui/ui_panel_file.h"
#include "ui/ui_registry.h"
#include "ui/ui_widget_classes.h"
#include "ui/ui_widgets.h"
#include "ui_fixture.h"

namespace {

using namespace solvanti::ui;

// Designer's loader, with our classes, and push buttons taking Enter as the reader makes them.
class Reference : public QUiLoader {
  public:
    // The loader calls this for each widget of the file before it sets that widget's properties.
    // Our own classes, which QUiLoader does not know, are made here and named at the end; whatever
    // is left goes to QUiLoader, which names the widget itself.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (className == "SolvantiLed") {
            w = new Led(parent);
        } else if (className == "SolvantiTable") {
            w = new TableView(parent);
        } else if (className == "SolvantiGraph") {
            w = new GraphView(parent);
        } else if (className == "SolvantiHexInput") {
            w = new HexSpinBox(parent);
        } else if (WidgetFactory make = FindWidgetClass(className.toUtf8().constData())) {
            w = make(parent);
        } else {
            w = QUiLoader::createWidget(className, parent, name);
            // Set at creation, so an autoDefault given in the file is applied afterwards and still
            // wins. A class QUiLoader cannot make comes back null, which the cast passes over.
            if (auto* button = qobject_cast<QPushButton*>(w)) button->setAutoDefault(true);
            return w;
        }
        w->setObjectName(name);
        return w;
    }
};

std::unique_ptr<QWidget> LoadWithReference(const QByteArray& bytes) {
    // Without library paths it loads no Designer plugins (which bring Qt Quick along).
    const QStringList paths = QCoreApplication::libraryPaths();
    // Library paths are shared by the whole application, so they are emptied just while the loader
    // is made and its plugin paths cleared, then put back; left empty, plugins Qt needs later
    // might not be found.
    QCoreApplication::setLibraryPaths({});
    Reference loader;
    loader.clearPluginPaths();
    QCoreApplication::setLibraryPaths(paths);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return std::unique_ptr<QWidget>(loader.load(&buffer));
}

// EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that returns a
// value. A file that does not open marks the test as failed and gives empty bytes, which the
// caller then tries to load.
QByteArray ReadFile(const char* path) {
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

// Values that compare as the user would see them: objects by name, pictures not at all (the
// files set none).
bool Same(const QVariant& a, const QVariant& b) {
    // The two trees hold different objects, so equal pointers cannot be asked for: two null
    // pointers match, a null and an object do not, and two objects match when their names do.
    const QMetaType type = a.metaType();
    if (type.flags() & QMetaType::PointerToQObject) {
        const QObject* oa = a.value<QObject*>();
        const QObject* ob = b.value<QObject*>();
        return (oa == nullptr) == (ob == nullptr) &&
               (oa == nullptr || oa->objectName() == ob->objectName());
    }
    if (type == QMetaType::fromType<QIcon>() || type == QMetaType::fromType<QCursor>() ||
        type == QMetaType::fromType<QPixmap>())
        return a.metaType() == b.metaType();
    return a == b;
}

// The temporary QDebug has written its text out by the end of its statement, when it is destroyed,
// so text is complete before it is converted.
std::string Describe(const QVariant& v) {
    QString text;
    QDebug(&text) << v;
    return text.toStdString();
}

// Compares two trees and says where they part; `where` is the path to here.
class Compare {
  public:
    // Walks both trees together, depth first. Class and name are checked first and end the visit
    // on a mismatch, because what comes after relies on equal classes: properties() reads both
    // objects through a's property list, and widget() casts b to what a was found to be.
    void objects(const QObject* a, const QObject* b, const std::string& where) {
        ASSERT_STREQ(a->metaObject()->className(), b->metaObject()->className()) << where;
        ASSERT_EQ(a->objectName(), b->objectName()) << where;
        properties(a, b, where);
        if (a->isWidgetType())
            widget(static_cast<const QWidget*>(a), static_cast<const QWidget*>(b), where);
        const QObjectList ac = kept(a->children());
        const QObjectList bc = kept(b->children());
        ASSERT_EQ(ac.size(), bc.size()) << where << ": children";
        for (qsizetype i = 0; i < ac.size(); ++i) {
            objects(ac[i], bc[i],
                    where + "/" + ac[i]->objectName().toStdString() + "[" +
                        ac[i]->metaObject()->className() + "]");
            // A fatal assertion leaves just the function it stands in. Without this check, each
            // caller up the tree would go on with its other children and bury the first difference
            // under others that follow from it.
            if (::testing::Test::HasFatalFailure()) return;
        }
        ++compared;
    }
    // Objects whose visit came to its end; the test asks for more than ten, so that two nearly
    // empty trees do not pass as a match.
    int compared = 0;

  private:
    // Layouts are children too, but layout() compares them with their items; other helper objects
    // that Qt makes for itself are left out.
    static QObjectList kept(const QObjectList& children) {
        QObjectList list;
        for (QObject* c : children) {
            if (c->isWidgetType() || qobject_cast<QAction*>(c) != nullptr) list << c;
        }
        return list;
    }

    // The property list includes inherited ones, so what a button has from QWidget is compared as
    // well. Differences are expected, not asserted, so that one run reports all that differ on an
    // object.
    static void properties(const QObject* a, const QObject* b, const std::string& where) {
        const QMetaObject* meta = a->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            const std::string name = p.name();
            // A native window would be made to answer winId.
            if (name == "winId") continue;
            const QVariant va = p.read(a);
            const QVariant vb = p.read(b);
            EXPECT_TRUE(Same(va, vb))
                << where << "." << name << ": " << Describe(va) << " vs " << Describe(vb);
        }
        // Fonts can compare equal although one was set explicitly and the other inherited. The
        // mask tells which font attributes were set, and so which would not follow a later change
        // of the parent's font.
        if (const auto* fa = qobject_cast<const QWidget*>(a)) {
            EXPECT_EQ(fa->font().resolveMask(),
                      static_cast<const QWidget*>(b)->font().resolveMask())
                << where;
        }
        // The order of the names may differ between the loaders without meaning anything, so they
        // are sorted. A name that b lacks reads as an invalid value there and is reported by the
        // loop as well.
        QList<QByteArray> da = a->dynamicPropertyNames();
        QList<QByteArray> db = b->dynamicPropertyNames();
        std::sort(da.begin(), da.end());
        std::sort(db.begin(), db.end());
        EXPECT_EQ(da, db) << where << ": dynamic properties";
        for (const QByteArray& n : da) {
            EXPECT_TRUE(Same(a->property(n), b->property(n)))
                << where << "." << n.toStdString() << ": " << Describe(a->property(n)) << " vs "
                << Describe(b->property(n));
        }
    }

    // Covers what properties() does not see, such as actions, tab pages, list entries, label
    // buddies and the layout. The classes are known to match here, so a successful cast of a
    // allows the static_cast of b.
    void widget(const QWidget* a, const QWidget* b, const std::string& where) {
        EXPECT_EQ(a->isWindow(), b->isWindow()) << where;
        EXPECT_EQ(a->windowFlags(), b->windowFlags()) << where;
        const QList<QAction*> aa = a->actions();
        const QList<QAction*> ba = b->actions();
        ASSERT_EQ(aa.size(), ba.size()) << where << ": actions";
        for (qsizetype i = 0; i < aa.size(); ++i) {
            EXPECT_EQ(aa[i]->isSeparator(), ba[i]->isSeparator()) << where;
            EXPECT_EQ(aa[i]->text(), ba[i]->text()) << where;
            EXPECT_EQ(aa[i]->objectName(), ba[i]->objectName()) << where;
        }
        if (auto* ta = qobject_cast<const QTabWidget*>(a)) {
            auto* tb = static_cast<const QTabWidget*>(b);
            ASSERT_EQ(ta->count(), tb->count()) << where;
            EXPECT_EQ(ta->currentIndex(), tb->currentIndex()) << where;
            for (int i = 0; i < ta->count(); ++i) {
                EXPECT_EQ(ta->tabText(i), tb->tabText(i)) << where;
                EXPECT_EQ(ta->tabToolTip(i), tb->tabToolTip(i)) << where;
                EXPECT_EQ(ta->widget(i)->objectName(), tb->widget(i)->objectName()) << where;
            }
        }
        if (auto* ca = qobject_cast<const QComboBox*>(a)) {
            auto* cb = static_cast<const QComboBox*>(b);
            ASSERT_EQ(ca->count(), cb->count()) << where;
            for (int i = 0; i < ca->count(); ++i)
                EXPECT_EQ(ca->itemText(i), cb->itemText(i)) << where;
        }
        // The buddy is no Qt property, so properties() misses it. A label without one is compared
        // as having an empty name.
        if (auto* la = qobject_cast<const QLabel*>(a)) {
            auto* lb = static_cast<const QLabel*>(b);
            EXPECT_EQ(la->buddy() ? la->buddy()->objectName() : QString(),
                      lb->buddy() ? lb->buddy()->objectName() : QString())
                << where << ": buddy";
        }
        ASSERT_EQ(a->layout() != nullptr, b->layout() != nullptr) << where << ": layout";
        if (a->layout() != nullptr)
            layout(a->layout(), b->layout(), where + "/" + a->layout()->objectName().toStdString());
    }

    // A layout item is a widget, a nested layout or a spacer. The kind goes into the text, so
    // equal names of different kinds do not match, and once two texts match both items can be read
    // as the same kind. Spacers give no name; layout() compares their size hint and policy
    // instead.
    static std::string itemName(QLayoutItem* item) {
        if (item->widget() != nullptr)
            return "widget " + item->widget()->objectName().toStdString();
        if (item->layout() != nullptr)
            return "layout " + item->layout()->objectName().toStdString();
        return "spacer";
    }

    // Compares the layout itself, then its items in index order, going into nested layouts.
    // Widgets met as items are checked by name alone, since objects() visits them as children of
    // their parent widget.
    void layout(QLayout* a, QLayout* b, const std::string& where) {
        ASSERT_STREQ(a->metaObject()->className(), b->metaObject()->className()) << where;
        EXPECT_EQ(a->objectName(), b->objectName()) << where;
        EXPECT_EQ(a->contentsMargins(), b->contentsMargins()) << where;
        EXPECT_EQ(a->spacing(), b->spacing()) << where;
        EXPECT_EQ(a->sizeConstraint(), b->sizeConstraint()) << where;
        ASSERT_EQ(a->count(), b->count()) << where;
        auto* ga = qobject_cast<QGridLayout*>(a);
        auto* gb = qobject_cast<QGridLayout*>(b);
        // QGridLayout::spacing() gives -1 when horizontal and vertical spacing differ, so the
        // comparison above cannot tell such grids apart; the two are read one by one here.
        if (ga != nullptr) {
            EXPECT_EQ(ga->horizontalSpacing(), gb->horizontalSpacing()) << where;
            EXPECT_EQ(ga->verticalSpacing(), gb->verticalSpacing()) << where;
            ASSERT_EQ(ga->rowCount(), gb->rowCount()) << where;
            ASSERT_EQ(ga->columnCount(), gb->columnCount()) << where;
            for (int r = 0; r < ga->rowCount(); ++r) {
                EXPECT_EQ(ga->rowStretch(r), gb->rowStretch(r)) << where << " row " << r;
                EXPECT_EQ(ga->rowMinimumHeight(r), gb->rowMinimumHeight(r)) << where;
            }
            for (int c = 0; c < ga->columnCount(); ++c) {
                EXPECT_EQ(ga->columnStretch(c), gb->columnStretch(c)) << where << " column " << c;
                EXPECT_EQ(ga->columnMinimumWidth(c), gb->columnMinimumWidth(c)) << where;
            }
        }
        auto* fa = qobject_cast<QFormLayout*>(a);
        auto* fb = qobject_cast<QFormLayout*>(b);
        for (int i = 0; i < a->count(); ++i) {
            QLayoutItem* ia = a->itemAt(i);
            QLayoutItem* ib = b->itemAt(i);
            const std::string at = where + " item " + std::to_string(i);
            ASSERT_EQ(itemName(ia), itemName(ib)) << at;
            EXPECT_EQ(ia->alignment(), ib->alignment()) << at;
            if (auto* box = qobject_cast<QBoxLayout*>(a)) {
                EXPECT_EQ(box->stretch(i), static_cast<QBoxLayout*>(b)->stretch(i)) << at;
            }
            if (ga != nullptr) {
                // Row, column, row span and column span. As vectors they are compared in one go,
                // and a failure prints all four numbers.
                int pa[4];
                int pb[4];
                ga->getItemPosition(i, &pa[0], &pa[1], &pa[2], &pa[3]);
                gb->getItemPosition(i, &pb[0], &pb[1], &pb[2], &pb[3]);
                EXPECT_EQ(std::vector<int>(pa, pa + 4), std::vector<int>(pb, pb + 4)) << at;
            }
            if (fa != nullptr) {
                int ra = 0;
                int rb = 0;
                QFormLayout::ItemRole roleA{};
                QFormLayout::ItemRole roleB{};
                fa->getItemPosition(i, &ra, &roleA);
                fb->getItemPosition(i, &rb, &roleB);
                EXPECT_EQ(ra, rb) << at;
                EXPECT_EQ(roleA, roleB) << at;
            }
            if (ia->spacerItem() != nullptr) {
                EXPECT_EQ(ia->sizeHint(), ib->sizeHint()) << at;
                EXPECT_EQ(ia->spacerItem()->sizePolicy(), ib->spacerItem()->sizePolicy()) << at;
            }
            if (ia->layout() != nullptr) {
                layout(ia->layout(), ib->layout(),
                       where + "/" + ia->layout()->objectName().toStdString());
            }
        }
    }
};

// What one load gives. The pages in later refer to widgets inside root's tree, so they are of use
// just while root lives. After a failed load root is null and error says why.
struct Loaded {
    std::unique_ptr<QWidget> root;
    std::vector<LaterPage> later;
    QString error;
};

// Both modes of the reader go through here. With laterPages false, pages are built with the rest;
// with true, those that can wait come back in later as text.
Loaded Read(const QByteArray& bytes, bool laterPages) {
    Loaded loaded;
    loaded.root.reset(
        BuildPanelFile(QString::fromUtf8(bytes), laterPages, loaded.later, loaded.error));
    return loaded;
}

// Compares the reader's tree with the one from Designer's loader. A file whose pages were kept
// must end up the same as one built whole, once those pages are filled in.
TEST(PanelFileReader, BuildsWhatDesignersLoaderBuilds) {
    uitest::InitUi();
    RegisterPanelWidgets();  // the real panel file names the application's own chart
    for (const char* file : {SOLVANTI_PANEL_FILE, UI_FIXTURE_DIR "/ui_fixture.ui",
                             UI_FIXTURE_DIR "/panel_file_vocabulary.ui"}) {
        SCOPED_TRACE(file);
        const QByteArray bytes = ReadFile(file);
        for (const bool laterPages : {false, true}) {
            SCOPED_TRACE(laterPages ? "pages built later" : "built whole");
            // Afresh each time: reading a menu bar's properties lays it out.
            const std::unique_ptr<QWidget> reference = LoadWithReference(bytes);
            ASSERT_TRUE(reference);
            Loaded ours = Read(bytes, laterPages);
            ASSERT_TRUE(ours.root) << ours.error.toStdString();
            // A kept page has no children until BuildPanelPage fills it from its text. All of them
            // are filled before the comparison, which would otherwise set empty pages against the
            // reference's full ones.
            for (const LaterPage& page : ours.later) {
                EXPECT_TRUE(page.page->children().isEmpty());
                QString error;
                ASSERT_TRUE(BuildPanelPage(page.page, page.content, error)) << error.toStdString();
            }
            // Qt puts off some work, such as laying out again, to posted events. They are
            // delivered for both trees first, so that neither is read half settled.
            QCoreApplication::sendPostedEvents();
            Compare compare;
            compare.objects(ours.root.get(), reference.get(),
                            ours.root->objectName().toStdString());
            EXPECT_GT(compare.compared, 10);
        }
    }
}

TEST(PanelFileReader, KeepsThePagesNotShownFirstAsText) {
    uitest::InitUi();
    RegisterPanelWidgets();
    const Loaded loaded = Read(ReadFile(SOLVANTI_PANEL_FILE), true);
    ASSERT_TRUE(loaded.root) << loaded.error.toStdString();
    auto* tabs = loaded.root->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Each page but the current one waits: a tab control with four pages, say, leaves three in
    // later.
    ASSERT_EQ(static_cast<int>(loaded.later.size()), tabs->count() - 1);
    for (const LaterPage& page : loaded.later) {
        EXPECT_NE(tabs->indexOf(page.page), tabs->currentIndex());
        EXPECT_TRUE(page.content.startsWith("<layout")) << page.content.left(40).toStdString();
        EXPECT_TRUE(page.content.endsWith("</layout>"));
        EXPECT_FALSE(page.widgets.empty());
    }
    // The current page is built; its tab text and the others' come from the file.
    EXPECT_FALSE(tabs->currentWidget()->children().isEmpty());
    EXPECT_EQ(tabs->tabText(0), "&Settings");
}

TEST(PanelFileReader, APageWithTabsOrMenusOfItsOwnIsBuiltAtOnce) {
    uitest::InitUi();
    struct Case {
        const char* name;
        const char* content;  // of the second page
        bool kept;
        const char* built;  // a widget that is there at once when the page is not kept
    };
    // A page with tabs of its own, or with an addaction naming an action declared outside it, is
    // built at once. Then later stays empty, so the inner tab control's second page y is not put
    // off either.
    const Case cases[] = {
        {"plain widgets wait", "<widget class=\"QLabel\" name=\"label\"/>", true, nullptr},
        {"a tab control of its own",
         "<widget class=\"QTabWidget\" name=\"inner\"><widget class=\"QWidget\" name=\"x\"/>"
         "<widget class=\"QWidget\" name=\"y\"/></widget>",
         false, "y"},
        {"a menu entry of the window's",
         "<widget class=\"QPushButton\" name=\"button\"><addaction name=\"act\"/></widget>", false,
         "button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file =
            QByteArray(
                "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"top\">"
                "<action name=\"act\"><property name=\"text\"><string>Act</string>"
                "</property></action><widget class=\"QTabWidget\" name=\"tabs\">"
                "<widget class=\"QWidget\" name=\"first\"/>"
                "<widget class=\"QWidget\" name=\"second\">") +
            c.content + "</widget></widget></widget></ui>";
        const Loaded loaded = Read(file, true);
        ASSERT_TRUE(loaded.root) << loaded.error.toStdString();
        ASSERT_EQ(loaded.later.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(loaded.later[0].page->objectName(), "second");
            EXPECT_EQ(loaded.later[0].content, QString::fromUtf8(c.content));
            continue;
        }
        QWidget* built = loaded.root->findChild<QWidget*>(c.built);
        ASSERT_NE(built, nullptr);
        // The button's action is the one declared on the top widget: its text Act comes from
        // there, which shows that the name in addaction was resolved.
        if (auto* button = qobject_cast<QPushButton*>(built)) {
            ASSERT_EQ(button->actions().size(), 1);
            EXPECT_EQ(button->actions()[0]->text(), "Act");
        }
    }
}

TEST(PanelFileReader, WhatItDoesNotKnowFailsTheLoadNamingTheLine) {
    uitest::InitUi();
    struct Case {
        const char* name;
        const char* body;  // inside the top widget
        const char* said;  // part of the error
    };
    // 150 nested widgets go past the limit of 100 that the message names. The cases below keep a
    // pointer to this text, so it must be complete by then and live as long as they do.
    std::string deep;
    for (int i = 0; i < 150; ++i) deep += "<widget class=\"QWidget\" name=\"w\">";
    for (int i = 0; i < 150; ++i) deep += "</widget>";
    // The text in said is the part of the message that names the fault. In the rectangle case the
    // far corner is x + width - 1 = 2147483647 + 639, which no int holds. In the form case the
    // spacer spans columns 0 and 1, and the label already fills column 1.
    const Case cases[] = {
        {"unknown class", "<widget class=\"QDial\" name=\"d\"/>", "'QDial' is not known"},
        {"unknown element", "<zorder>x</zorder>", "<zorder> in <widget>"},
        {"property the class lacks", "<property name=\"colour\"><string>red</string></property>",
         "has no property 'colour'"},
        {"enumeration key it lacks",
         "<property name=\"focusPolicy\"><enum>Qt::SomeFocus</enum></property>",
         "'focusPolicy' cannot be read as <enum>"},
        {"value kind not known", "<property name=\"palette\"><palette/></property>",
         "kind not known here (<palette>)"},
        {"number that is none", "<property name=\"maximumWidth\"><number>wide</number></property>",
         "'maximumWidth' cannot be read as <number>"},
        {"value the property cannot take",
         "<property name=\"minimumSize\"><string>big</string></property>",
         "cannot take that value"},
        {"two layouts", "<layout class=\"QVBoxLayout\"/><layout class=\"QHBoxLayout\"/>",
         "has two layouts"},
        {"unknown layout", "<layout class=\"QStackedLayout\"/>", "'QStackedLayout' is not known"},
        {"action not in the file", "<addaction name=\"Nowhere\"/>",
         "'Nowhere' (line 3) is not in the file"},
        {"attribute out of place", "<attribute name=\"title\"><string>x</string></attribute>",
         "'title' is not known here"},
        {"stretch that is no list",
         "<layout class=\"QHBoxLayout\" stretch=\"1,x\"><item><spacer name=\"s\"/></item></layout>",
         "no list of numbers"},
        {"class unknown in a page kept for later",
         "<widget class=\"QTabWidget\" name=\"t\"><widget class=\"QWidget\" name=\"a\"/>"
         "<widget class=\"QWidget\" name=\"b\"><layout class=\"QVBoxLayout\"><item>"
         "<widget class=\"QDial\" name=\"d\"/></item></layout></widget></widget>",
         "'QDial' is not known"},
        // A second widget would replace the first, and delete it with the label pointing at it.
        {"two widgets in a scroll area",
         "<widget class=\"QScrollArea\" name=\"s\"><widget class=\"QLabel\" name=\"a\">"
         "<property name=\"buddy\"><cstring>b</cstring></property></widget>"
         "<widget class=\"QWidget\" name=\"b\"/></widget>",
         "the scroll area 's' holds more than one widget"},
        {"form cell filled twice",
         "<layout class=\"QFormLayout\"><item row=\"0\" column=\"1\"><widget class=\"QLabel\" "
         "name=\"a\"/></item><item row=\"0\" column=\"0\" colspan=\"2\"><spacer "
         "name=\"s\"/></item></layout>",
         "the form's row 0 has that cell filled already"},
        // A grid or form would make room for every row up to it.
        {"row far away",
         "<layout class=\"QGridLayout\"><item row=\"2000000000\" column=\"0\"><spacer "
         "name=\"s\"/></item></layout>",
         "a layout item's place or alignment cannot be read"},
        {"negative column",
         "<layout class=\"QFormLayout\"><item row=\"0\" column=\"-1\"><spacer "
         "name=\"s\"/></item></layout>",
         "a layout item's place or alignment cannot be read"},
        {"rectangle whose far corner is no whole number",
         "<widget class=\"QLabel\" name=\"l\"><property name=\"geometry\"><rect><x>2147483647</x>"
         "<y>0</y><width>640</width><height>480</height></rect></property></widget>",
         "the value of 'geometry' cannot be read as <rect>"},
        {"nesting deeper than any panel", deep.c_str(),
         "nests deeper than 100 widgets, layouts or elements"},
    };
    // Counted before the first case and compared after each, so widgets left over by one failed
    // load show up at that case.
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file =
            QByteArray("<ui version=\"4.0\">\n<widget class=\"QWidget\" name=\"top\">\n") + c.body +
            "\n</widget>\n</ui>\n";
        const Loaded loaded = Read(file, true);
        EXPECT_FALSE(loaded.root);
        EXPECT_TRUE(loaded.error.startsWith("line 3: ") || loaded.error.contains("(line 3)"))
            << loaded.error.toStdString();
        EXPECT_TRUE(loaded.error.contains(QString::fromUtf8(c.said))) << loaded.error.toStdString();
        // What was built before the fault goes with the failed load.
        EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
    }
    // Designer writes these beside the top widget; the message names the element it met.
    for (const char* element : {"resources", "connections"}) {
        const Loaded loaded =
            Read(QByteArray("<ui version=\"4.0\">\n<widget class=\"QWidget\" "
                            "name=\"top\"/>\n<") +
                     element + ">\n<include location=\"icons.qrc\"/>\n</" + element + ">\n</ui>\n",
                 true);
        EXPECT_EQ(loaded.error, QStringLiteral("line 4: <%1> in a panel file is not supported")
                                    .arg(QString::fromLatin1(element)));
    }
    const QByteArray good = ReadFile(UI_FIXTURE_DIR "/ui_fixture.ui");
    // Input that breaks off halfway, has another root element or is empty must fail with a message
    // too, not just give a null tree without a word.
    for (const QByteArray& broken :
         {good.left(good.size() / 2), QByteArray("<html/>"), QByteArray()}) {
        const Loaded loaded = Read(broken, true);
        EXPECT_FALSE(loaded.root);
        EXPECT_FALSE(loaded.error.isEmpty());
    }
}

}  // namespace
