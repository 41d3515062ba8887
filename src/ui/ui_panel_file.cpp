// Reading a panel file and building its widgets as its text goes by: no document tree is made,
// each element becomes its widget, layout or value as it is read. What it builds is what Qt
// Designer's own loader builds from the same file (the test of the real panel file compares
// the two widget by widget): the same classes, the same order of children, the same layout
// margins (resolved when the layout is made, as that loader does), the same size policies.
#include "ui/ui_panel_file.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QXmlStreamReader>

#include <climits>
#include <memory>

#include "ui/ui_widget_classes.h"
#include "ui/ui_widgets.h"

namespace solvanti::ui {

namespace {

// Gives each widget class a plain function of one signature, so that the tables below can hold
// them side by side.
template <class W>
QWidget* Make(QWidget* parent) {
    return new W(parent);
}

QWidget* MakePushButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    // Outside a dialog a push button takes Space only; a technician expects Enter on the
    // focused button to press it too.
    button->setAutoDefault(true);
    return button;
}

// One row of a class table: the name as the file's class attribute spells it, and the function
// that makes the widget under a given parent.
struct WidgetClass {
    const char16_t* name;
    WidgetFactory make;
};

// Our own widgets first, then the classes the application registers, then the toolkit's.
const WidgetClass kOwnClasses[] = {
    {u"SolvantiLed", Make<Led>},
    {u"SolvantiTable", Make<TableView>},
    {u"SolvantiGraph", Make<GraphView>},
    {u"SolvantiHexInput", Make<HexSpinBox>},
};
// A toolkit class that is neither here nor registered by the application fails the load, even
// though Qt has it. A class added here must take the parent as its one constructor argument, or
// bring a function of its own as the push button does.
const WidgetClass kToolkitClasses[] = {
    {u"QWidget", Make<QWidget>},
    {u"QLabel", Make<QLabel>},
    {u"QPushButton", MakePushButton},
    {u"QCheckBox", Make<QCheckBox>},
    {u"QGroupBox", Make<QGroupBox>},
    {u"QFrame", Make<QFrame>},
    {u"QScrollArea", Make<QScrollArea>},
    {u"QSplitter", Make<QSplitter>},
    {u"QTabWidget", Make<QTabWidget>},
    {u"QSpinBox", Make<QSpinBox>},
    {u"QDoubleSpinBox", Make<QDoubleSpinBox>},
    {u"QComboBox", Make<QComboBox>},
    {u"QLineEdit", Make<QLineEdit>},
    {u"QPlainTextEdit", Make<QPlainTextEdit>},
    {u"QMenuBar", Make<QMenuBar>},
    {u"QMenu", Make<QMenu>},
};

// The order of the search decides who wins a name: a registered class can stand in for a toolkit
// class of the same name, but not for one of our own. Returns nullptr for an unknown or missing
// name, which the callers turn into a load error.
WidgetFactory FindClass(QStringView name) {
    for (const WidgetClass& c : kOwnClasses) {
        if (name == QStringView(c.name)) return c.make;
    }
    if (WidgetFactory registered = FindWidgetClass(name.toUtf8().constData())) return registered;
    for (const WidgetClass& c : kToolkitClasses) {
        if (name == QStringView(c.name)) return c.make;
    }
    return nullptr;
}

// Turns "Qt::AlignRight|Qt::AlignTop" into the two flags together. Empty text is valid and means
// no alignment. One unknown part clears `ok` even if the others are known, and so does a stray bar
// at the end, since it leaves an empty part.
Qt::Alignment AlignmentOf(QStringView text, bool& ok) {
    static const std::pair<const char16_t*, Qt::AlignmentFlag> kNames[] = {
        {u"Qt::AlignLeft", Qt::AlignLeft},       {u"Qt::AlignRight", Qt::AlignRight},
        {u"Qt::AlignHCenter", Qt::AlignHCenter}, {u"Qt::AlignJustify", Qt::AlignJustify},
        {u"Qt::AlignTop", Qt::AlignTop},         {u"Qt::AlignBottom", Qt::AlignBottom},
        {u"Qt::AlignVCenter", Qt::AlignVCenter}, {u"Qt::AlignCenter", Qt::AlignCenter},
    };
    Qt::Alignment alignment;
    ok = true;
    if (text.isEmpty()) return alignment;
    for (QStringView part : text.split(u'|')) {
        bool found = false;
        for (const auto& [name, flag] : kNames) {
            if (part.trimmed() == QStringView(name)) {
                alignment |= flag;
                found = true;
            }
        }
        ok = ok && found;
    }
    return alignment;
}

// A comma-separated number per row, column or item ("0,1,0"); the ones not given are 0.
template <class Setter>
bool PerCell(QStringView text, int count, Setter set) {
    // Without the attribute no setter is called, so the layout keeps its own defaults; this
    // differs from a list that is given but short.
    if (text.isEmpty()) return true;
    int i = 0;
    for (QStringView part : text.split(u',')) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        // An empty part counts as no number, so "1,,2" fails. The cells before the bad part have
        // been set by then, which does not matter as the caller gives up the whole load.
        if (!ok || value < 0) return false;
        if (i < count) set(i, value);
        ++i;
    }
    // With "0,1" and three cells the setter gets 0, 1 and then 0 for the last. Numbers beyond the
    // count are checked above but not set.
    for (; i < count; ++i) set(i, 0);
    return true;
}

// The properties of a header that a table's attributes name with a prefix
// ("horizontalHeaderStretchLastSection" is the horizontal header's stretchLastSection).
bool HeaderProperty(QStringView attribute, bool& horizontal, QByteArray& property) {
    // For "verticalHeaderDefaultSectionSize" the prefix is cut off and the first letter lowered,
    // which gives "defaultSectionSize" with `horizontal` false. The outputs are written only when
    // a prefix matches.
    for (const auto& [prefix, isHorizontal] : {std::pair{QStringView(u"horizontalHeader"), true},
                                               std::pair{QStringView(u"verticalHeader"), false}}) {
        // The name must be longer than the prefix, or there would be no first letter to lower.
        if (attribute.startsWith(prefix) && attribute.size() > prefix.size()) {
            QString name = attribute.mid(prefix.size()).toString();
            name[0] = name[0].toLower();
            horizontal = isHorizontal;
            property = name.toLatin1();
            return true;
        }
    }
    return false;
}

// Rows and columns a layout item may name (the panel file's grids have a few).
constexpr int kMaxCells = 1000;

// Whether an item can go into this cell of the form. A row past the end is free, because the form
// grows to take it. An item that spans the row fills both cells, so it blocks either role, and a
// spanning item in turn needs both cells empty.
bool FormCellFree(const QFormLayout& form, int row, QFormLayout::ItemRole role) {
    if (row >= form.rowCount()) return true;
    if (form.itemAt(row, QFormLayout::SpanningRole) != nullptr) return false;
    if (role == QFormLayout::SpanningRole) {
        return form.itemAt(row, QFormLayout::LabelRole) == nullptr &&
               form.itemAt(row, QFormLayout::FieldRole) == nullptr;
    }
    return form.itemAt(row, role) == nullptr;
}

// Reads one text once, by readFile for a whole file or readInto for the contents of a page. The
// methods call each other as the elements nest, and each leaves the XML reader at the end of the
// element it was called on. Errors are kept in the XML reader itself: after the first one it
// yields no more elements, so the loops end and the callers return. Actions and buddies are
// gathered by name on the way, because they may be used before or far from where they are defined.
class Reader {
  public:
    // `text` is held by reference and must outlive the reader. `later` may be null only when
    // `laterPages` is false, as pages are then not set aside. `outerActions` are the actions of
    // the reader around this one, if there is one. With `shownPanel` 0 no panel is set aside for
    // its number.
    Reader(const QString& text, bool laterPages, std::vector<LaterPage>* later,
           const QHash<QString, QAction*>* outerActions = nullptr, int shownPanel = 0)
        : text_(text),
          r_(text),
          laterPages_(laterPages),
          shownPanel_(shownPanel),
          later_(later),
          outerActions_(outerActions) {}

    // Returns the finished top widget, which the caller then owns, or nullptr with the reason in
    // error(). Until the end the widget is held here, so a failure at any point deletes everything
    // built under it. A second top-level widget ends up in the last branch and fails as an unknown
    // element.
    QWidget* readFile() {
        if (!r_.readNextStartElement() || r_.name() != u"ui") {
            fail(QStringLiteral("this is no panel file (it has no <ui> element)"));
            return nullptr;
        }
        std::unique_ptr<QWidget> root;
        while (r_.readNextStartElement()) {
            const QStringView n = r_.name();
            if (n == u"widget" && !root) {
                root.reset(readWidget(nullptr, Keep::No, true));
            } else if (n == u"class" || n == u"customwidgets") {
                // The form's name, and the classes it promotes: each widget names its class,
                // which the reader knows or fails on.
                r_.skipCurrentElement();
            } else if (n == u"resources" || n == u"connections") {
                // The name is the reader's, and gone once it reads on.
                const QString element = n.toString();
                // An empty element is accepted and passed over; the first child in it fails the
                // load, so that a connection or resource is not silently dropped.
                if (r_.readNextStartElement())
                    fail(QStringLiteral("<%1> in a panel file is not supported").arg(element));
            } else {
                unknownElement(u"ui");
            }
        }
        if (!r_.hasError() && !root) fail(QStringLiteral("the file holds no widget"));
        while (!r_.hasError() && !r_.atEnd()) r_.readNext();
        // The rest of the document has been read by now, so broken text after the top widget fails
        // the load as well.
        if (r_.hasError()) return nullptr;
        // Buddies are searched by name in the whole window, so this has to wait until the last
        // widget is built.
        resolveBuddies();
        return root.release();
    }

    // The children of the text's top element, into `page`. A panel of the file kept as text
    // is a window by now; its layout is laid out as it was when it lay inside the file's top
    // widget.
    bool readInto(QWidget* page, bool filePanel) {
        // The top element is a mere wrapper and its name is not looked at. If this fails, what was
        // built so far stays in the page, which belongs to the caller.
        if (!r_.readNextStartElement()) return fail(QStringLiteral("a page without contents"));
        if (filePanel) laidOutAsChild_ = page;
        Extras extras;
        if (!readWidgetBody(page, nullptr, false, Keep::No, extras)) return false;
        // The page's own action list is applied after its contents, where the named actions and
        // menus are defined.
        if (!addActions(page, extras)) return false;
        while (!r_.hasError() && !r_.atEnd()) r_.readNext();
        if (r_.hasError()) return false;
        resolveBuddies();
        return true;
    }

    QString error() const {
        return QStringLiteral("line %1: %2").arg(r_.lineNumber()).arg(r_.errorString());
    }

  private:
    // What a widget's element holds besides its children, applied once they are built.
    struct Extras {
        // Name and value as read. They wait here because a tab's title and tips need the index
        // that adding the page returns, and a header's properties are set once the table's body is
        // read.
        std::vector<std::pair<QString, QVariant>> attributes;
        std::vector<std::pair<QString, qint64>> addActions;  // with the line that names it
        // -1 when the file gives none.
        int currentIndex = -1;
        // A page being kept as text: its content's spans and widgets, and whether it can wait
        // (see scan).
        bool canWait = true;
        // Start and end offsets into `text_`, one pair for each kept element. There can be
        // several, since properties that stand between them are applied at once and not kept.
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        std::vector<FileWidget> widgets;
    };

    // Widgets, layouts and kept elements are read by recursion, and a widget tree is deleted
    // by it: a file nested deeper than any panel (the real one nests some 10 deep) would run
    // out of stack.
    static constexpr int kMaxDepth = 100;
    // Counts one level for as long as it lives, so that every early return in the recursive
    // methods gives the level back.
    struct Nested {
        explicit Nested(int& depth) : depth_(++depth) {}
        ~Nested() { --depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        int& depth_;
    };
    // Called right after a Nested is made, so the count includes the current element: level 100
    // still passes and level 101 fails.
    bool tooDeep() {
        if (depth_ <= kMaxDepth) return false;
        fail(QStringLiteral("the file nests deeper than %1 widgets, layouts or elements")
                 .arg(kMaxDepth));
        return true;
    }

    // Keeps the first error, as later ones tend to follow from it and would hide the cause. It
    // returns false so that a caller can fail and return in one statement.
    bool fail(const QString& why) {
        if (!r_.hasError()) r_.raiseError(why);
        return false;
    }
    // Names the element the reader stands on, so it must be called before reading on.
    bool unknownElement(QStringView where) {
        return fail(QStringLiteral("<%1> in <%2> is not known here").arg(r_.name(), where));
    }

    // ---- widgets ----

    // Whether a widget's contents are kept as text: no; yes (a tab page not shown first); or,
    // for a panel inside the file's top widget, when its panel number (a property, read before
    // its contents) is not the one being loaded.
    enum class Keep { No, Page, OtherPanel };

    // With panel 3 being loaded, a widget with panel number 5 is kept as text, while panel 3
    // itself is built. So is a widget without the property, since it does not convert to a number.
    bool keepsPanel(const QWidget* w) const {
        bool ok = false;
        const int number = w->property("panel").toInt(&ok);
        return ok && number != shownPanel_;
    }

    // Makes the widget, reads its body, sets aside or builds what was kept, applies actions and
    // late values, and only then hands it to its parent. A nullptr result comes with an error
    // raised. The order matters for tab pages, which must be complete before they are added.
    // Widgets in layouts are placed by readLayoutItem after this returns.
    QWidget* readWidget(QWidget* parent, Keep keep, bool fileRoot) {
        const Nested nested(depth_);
        if (tooDeep()) return nullptr;
        const QXmlStreamAttributes attributes = r_.attributes();
        const QStringView cls = attributes.value(QLatin1String("class"));
        WidgetFactory make = FindClass(cls);
        if (make == nullptr) {
            fail(QStringLiteral("the widget class '%1' is not known").arg(cls));
            return nullptr;
        }
        // A tab page is made without a parent and then given to its tab control, as
        // Designer's loader does: its layout's margins are resolved while it is a window.
        auto* tabs = qobject_cast<QTabWidget*>(parent);
        QWidget* w = make(tabs != nullptr ? nullptr : parent);
        // Ours until it is given away: a tab page until it is added, the file's top widget
        // until it is whole (a load that fails takes what it built with it).
        std::unique_ptr<QWidget> owned(tabs != nullptr || parent == nullptr ? w : nullptr);
        w->setObjectName(attributes.value(QLatin1String("name")).toString());
        Extras extras;
        if (!readWidgetBody(w, parent, fileRoot, keep, extras)) return nullptr;
        // No spans means that nothing was held back, either because the widget was built directly
        // or because it holds only properties and attributes; such a page needs no later loading.
        if (!extras.spans.empty() && !keepPage(w, extras)) return nullptr;
        if (!addActions(w, extras) || !finishWidget(w, extras)) return nullptr;
        // Nothing below can fail for a tab page or the top widget, so ownership can pass on here:
        // to the tab control, or to the caller through the return value.
        owned.release();
        if (tabs != nullptr) {
            // The title used when the page has no title attribute.
            QString title = QStringLiteral("Page");
            for (const auto& [name, value] : extras.attributes) {
                if (name == u"title") title = value.toString();
            }
            // Tips are stored per tab and not on the page, so they can be set only once the page
            // has an index.
            const int index = tabs->addTab(w, title);
            for (const auto& [name, value] : extras.attributes) {
                if (name == u"toolTip") tabs->setTabToolTip(index, value.toString());
                if (name == u"whatsThis") tabs->setTabWhatsThis(index, value.toString());
            }
        } else if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
            // The widget is a child of the splitter already; adding it places it last, so the
            // parts follow the order of the file.
            splitter->addWidget(w);
        } else if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            // A second widget would replace the first and delete it, with whatever points
            // into it (a label's buddy, an action, a kept page).
            if (scroll->widget() != nullptr) {
                fail(QStringLiteral("the scroll area '%1' holds more than one widget")
                         .arg(scroll->objectName()));
                return nullptr;
            }
            scroll->setWidget(w);
        }
        return w;
    }

    // Reads the children of a widget's element. Properties and attributes are applied or noted in
    // either mode. Everything else is built at once, or, when the widget is being kept, only
    // scanned and remembered as a span of text. What needs the whole body first (actions, current
    // index, header attributes) goes into `extras` for the caller.
    bool readWidgetBody(QWidget* w, QWidget* parent, bool fileRoot, Keep keepMode, Extras& extras) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        int page = 0;
        // The page that is built at once: the first, unless a currentIndex read before the pages
        // names another.
        int current = 0;
        bool keep = keepMode == Keep::Page;
        // For a panel the choice stays open at first, because its number is itself a property that
        // has yet to be read.
        bool decided = keepMode != Keep::OtherPanel;
        while (r_.readNextStartElement()) {
            const QStringView n = r_.name();
            // The first child that is neither property nor attribute forces the decision, so the
            // panel number has to stand before the contents in the file.
            if (!decided && n != u"property" && n != u"attribute") {
                decided = true;
                keep = keepsPanel(w);
            }
            if (n == u"property") {
                QString name;
                QVariant value;
                if (!readProperty(w, fileRoot, &name, &value)) return false;
                if (name == u"currentIndex") current = extras.currentIndex = value.toInt();
            } else if (n == u"attribute") {
                if (!readAttribute(w, parent, extras)) return false;
            } else if (keep) {
                // The reader stands just behind the start tag here. A raw '<' cannot occur inside
                // an attribute value in well-formed XML, so the nearest one backwards opens this
                // very element.
                const qsizetype begin = text_.lastIndexOf(u'<', r_.characterOffset() - 1);
                // Scanning also moves the reader to the element's end, which gives the end of the
                // span below.
                scan(extras, -1);
                if (r_.hasError()) return false;
                extras.spans.emplace_back(begin, r_.characterOffset());
            } else if (n == u"widget") {
                // In a tab control with currentIndex 1 and three pages, pages 0 and 2 are kept and
                // page 1 is built. Panels are set aside only as direct children of the file's top
                // widget, and only if that is no tab control. Without `laterPages_` everything is
                // built, whatever panel is shown.
                const Keep later = !laterPages_                            ? Keep::No
                                   : tabs != nullptr && page != current    ? Keep::Page
                                   : fileRoot && shownPanel_ != 0 && !tabs ? Keep::OtherPanel
                                                                           : Keep::No;
                if (readWidget(w, later, false) == nullptr) return false;
                // Kept pages count too, so that `page` stays the index the tab will have.
                if (tabs != nullptr) ++page;
            } else if (n == u"layout") {
                if (readLayout(nullptr, w) == nullptr) return false;
            } else if (n == u"action") {
                if (!readAction(w)) return false;
            } else if (n == u"addaction") {
                // Only the name is noted, because the action or menu may be defined further down.
                // The line number goes with it, as the reader will have moved on when a missing
                // name is reported.
                extras.addActions.emplace_back(
                    r_.attributes().value(QLatin1String("name")).toString(), r_.lineNumber());
                r_.skipCurrentElement();
            } else if (n == u"item" && qobject_cast<QComboBox*>(w) != nullptr) {
                if (!readComboItem(static_cast<QComboBox*>(w))) return false;
            } else {
                return unknownElement(u"widget");
            }
        }
        return !r_.hasError();
    }

    bool finishWidget(QWidget* w, const Extras& extras) {
        // The current page or entry once they are all there.
        if (extras.currentIndex >= 0) {
            // The index was also written when its property was read, but the pages or entries did
            // not exist then, so it is set again now.
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                tabs->setCurrentIndex(extras.currentIndex);
            if (auto* combo = qobject_cast<QComboBox*>(w))
                combo->setCurrentIndex(extras.currentIndex);
        }
        auto* table = qobject_cast<QTableView*>(w);
        if (table == nullptr) return true;
        // A table that is a tab page also carries the tab's title and tips here; those are no
        // header properties and are passed over.
        for (const auto& [name, value] : extras.attributes) {
            bool horizontal = false;
            QByteArray property;
            if (!HeaderProperty(name, horizontal, property)) continue;
            QHeaderView* header = horizontal ? table->horizontalHeader() : table->verticalHeader();
            const int index = header->metaObject()->indexOfProperty(property.constData());
            // Fails both for a property the header does not have and for a value of a type it
            // cannot take.
            if (index < 0 || !header->metaObject()->property(index).write(header, value))
                return fail(QStringLiteral("the table attribute '%1' cannot be set").arg(name));
        }
        return true;
    }

    // Adds the actions in the order the file lists them, which is the order they get in a menu. A
    // name is looked up first among the actions and then among the menus inside `w`, where a menu
    // is represented by its own menu action.
    bool addActions(QWidget* w, const Extras& extras) {
        for (const auto& [name, line] : extras.addActions) {
            if (name == u"separator") {
                auto* separator = new QAction(w);
                separator->setSeparator(true);
                w->addAction(separator);
            } else if (QAction* action = findAction(name)) {
                w->addAction(action);
            } else if (auto* menu = w->findChild<QMenu*>(name)) {
                w->addAction(menu->menuAction());
            } else {
                return fail(QStringLiteral("the action '%1' (line %2) is not in the file")
                                .arg(name)
                                .arg(line));
            }
        }
        return true;
    }

    // The reader's own actions go first; the outer ones serve a page that is built by a second
    // reader but names an action defined outside it.
    QAction* findAction(const QString& name) const {
        if (QAction* a = actions_.value(name)) return a;
        return outerActions_ != nullptr ? outerActions_->value(name) : nullptr;
    }

    bool readAction(QWidget* parent) {
        auto* action = new QAction(parent);
        const QString name = r_.attributes().value(QLatin1String("name")).toString();
        action->setObjectName(name);
        // Filed under its name for the whole text, not only for the parent widget, so an element
        // elsewhere can list it. If a name occurs twice, the later action is the one found from
        // then on.
        actions_.insert(name, action);
        while (r_.readNextStartElement()) {
            if (r_.name() != u"property") return unknownElement(u"action");
            if (!readProperty(action, false, nullptr, nullptr)) return false;
        }
        return !r_.hasError();
    }

    // Adds one entry with a label and no item data. An item element without any property still
    // adds an entry, with an empty label.
    bool readComboItem(QComboBox* combo) {
        QString text;
        while (r_.readNextStartElement()) {
            if (r_.name() != u"property" || r_.attributes().value(QLatin1String("name")) != u"text")
                return fail(QStringLiteral("a list entry holds only a text"));
            if (!r_.readNextStartElement() || r_.name() != u"string")
                return fail(QStringLiteral("a list entry's text is a <string>"));
            text = r_.readElementText();
            // This call does two jobs: it finds a second value, and when there is none it moves
            // the reader past the end of the property. The loop around it relies on that to see
            // the next sibling. The same pattern returns wherever a single value is read.
            if (r_.readNextStartElement()) return fail(QStringLiteral("a text with two values"));
        }
        combo->addItem(text);
        return !r_.hasError();
    }

    // Accepts the tab attributes only on a page of a tab control and header attributes only on a
    // table, so a misplaced one fails the load instead of being ignored.
    bool readAttribute(QWidget* w, QWidget* parent, Extras& extras) {
        const QString name = r_.attributes().value(QLatin1String("name")).toString();
        bool horizontal = false;
        QByteArray property;
        const bool known =
            (qobject_cast<QTabWidget*>(parent) != nullptr &&
             (name == u"title" || name == u"toolTip" || name == u"whatsThis")) ||
            (qobject_cast<QTableView*>(w) != nullptr && HeaderProperty(name, horizontal, property));
        if (!known) return fail(QStringLiteral("the attribute '%1' is not known here").arg(name));
        if (!r_.readNextStartElement())
            return fail(QStringLiteral("the attribute '%1' has no value").arg(name));
        // No property is passed, so an attribute given as an enum or set is refused: there is
        // nothing to look its keys up in.
        QVariant value = readValue(nullptr, name);
        if (r_.hasError()) return false;
        if (r_.readNextStartElement())
            return fail(QStringLiteral("the attribute '%1' has two values").arg(name));
        extras.attributes.emplace_back(name, std::move(value));
        return true;
    }

    // ---- a page kept as text ----

    // Reads one element of a kept page's contents, noting each widget in it and what keeps
    // the page from waiting: a tab control of its own, or menus wired as the file is read.
    void scan(Extras& extras, int widget) {
        // `widget` is the index of the widget whose direct properties are being read, or -1. For
        // `<property name="control"><number>12</number></property>` under a widget, the pair
        // "control" and "12" is noted on it.
        const Nested nested(depth_);
        if (tooDeep()) return;
        const QStringView n = r_.name();
        if (n == u"widget") {
            FileWidget w;
            w.widget.className = r_.attributes().value(QLatin1String("class")).toString();
            w.name = r_.attributes().value(QLatin1String("name")).toString();
            // Checked now although the widget is made later, so that an unknown class fails the
            // load of the file and not the first showing of the page.
            if (FindClass(w.widget.className) == nullptr) {
                fail(QStringLiteral("the widget class '%1' is not known").arg(w.widget.className));
                return;
            }
            if (w.widget.className == u"QTabWidget" || w.widget.className == u"QMenuBar")
                extras.canWait = false;
            // An index and not a pointer, since nested widgets are added to the same list and may
            // move its elements.
            widget = static_cast<int>(extras.widgets.size());
            extras.widgets.push_back(std::move(w));
        } else if (n == u"action" || n == u"addaction") {
            extras.canWait = false;
        } else if (n == u"property" && widget >= 0) {
            QString name = r_.attributes().value(QLatin1String("name")).toString();
            // Only text directly inside the value element is taken. A value made of child
            // elements, such as a rectangle, leaves just the white space between them.
            QString value;
            while (r_.readNextStartElement()) value += directText();
            FileWidget& w = extras.widgets[static_cast<std::size_t>(widget)];
            // Either property marks the widget as a control while it is still only text.
            if (name == u"control" || name == u"callback") w.control = true;
            w.widget.properties.emplace_back(std::move(name), std::move(value));
            // The loop above has already read to the end of the property, so going on to the loop
            // below would eat into the elements that follow.
            return;
        }
        // Children get the index only directly under a widget. Below a layout it is -1, so the
        // layout's margins are not noted as properties of the widget around it.
        const int inside = n == u"widget" ? widget : -1;  // `n` is gone once the reader reads on
        while (r_.readNextStartElement()) scan(extras, inside);
    }

    // The text directly inside the current element, to its end.
    QString directText() {
        // Skips over child elements, where readElementText would by default raise an error.
        QString text;
        int depth = 0;
        while (!r_.atEnd()) {
            const auto token = r_.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                // At depth 0 this is the end of the current element itself; otherwise it closes a
                // child, and the count goes down by one.
                if (depth-- == 0) break;
            } else if (token == QXmlStreamReader::Characters && depth == 0) {
                text += r_.text();
            }
        }
        return text;
    }

    // Puts the kept spans together and either hands them to the caller's list or, if the page
    // cannot wait, builds them right away. Its properties are on the page in both cases.
    bool keepPage(QWidget* page, const Extras& extras) {
        QString content;
        for (const auto& [begin, end] : extras.spans)
            content += QStringView(text_).mid(begin, end - begin);
        if (extras.canWait) {
            // The entry points to the page without owning it, so it is of use only as long as the
            // widget tree lives.
            later_->push_back(LaterPage{page, std::move(content), extras.widgets});
            return true;
        }
        // Built now after all, with the actions read so far at hand.
        const QString wrapped = QStringLiteral("<page>") + content + QStringLiteral("</page>");
        // The second reader keeps no pages of its own, so a tab control inside this page is built
        // with all its pages.
        Reader reader(wrapped, false, nullptr, &actions_);
        // No special layout rule is needed here: a tab page still has no parent, and a panel is
        // still a child of the top widget, just as if each had been built directly.
        if (!reader.readInto(page, false))
            return fail(QStringLiteral("in page '%1': %2").arg(page->objectName(), reader.error()));
        return true;
    }

    // ---- layouts ----

    QLayout* readLayout(QLayout* parentLayout, QWidget* parentWidget) {
        const Nested nested(depth_);
        if (tooDeep()) return nullptr;
        const QXmlStreamAttributes attributes = r_.attributes();
        const QStringView cls = attributes.value(QLatin1String("class"));
        // Qt would keep the first layout and refuse the second with no more than a warning, so the
        // load fails instead.
        if (parentLayout == nullptr && parentWidget->layout() != nullptr) {
            fail(QStringLiteral("the widget '%1' has two layouts").arg(parentWidget->objectName()));
            return nullptr;
        }
        // Only a widget's own layout is given the widget, which installs it there. A nested one
        // starts without an owner and is added by readLayoutItem, while the widgets inside it
        // still become children of `parentWidget`.
        QWidget* owner = parentLayout == nullptr ? parentWidget : nullptr;
        QLayout* layout = nullptr;
        if (cls == u"QVBoxLayout") {
            layout = new QVBoxLayout(owner);
        } else if (cls == u"QHBoxLayout") {
            layout = new QHBoxLayout(owner);
        } else if (cls == u"QGridLayout") {
            layout = new QGridLayout(owner);
        } else if (cls == u"QFormLayout") {
            layout = new QFormLayout(owner);
        } else {
            fail(QStringLiteral("the layout class '%1' is not known").arg(cls));
            return nullptr;
        }
        // A nested layout belongs to its parent once it is added; until then it is ours.
        std::unique_ptr<QLayout> owned(owner == nullptr ? layout : nullptr);
        layout->setObjectName(attributes.value(QLatin1String("name")).toString());
        // The stretch and minimum lists are kept as text until all items are in, because the
        // number of rows, columns or items is not known before.
        const QString stretch = attributes.value(QLatin1String("stretch")).toString();
        const QString rowStretch = attributes.value(QLatin1String("rowstretch")).toString();
        const QString columnStretch = attributes.value(QLatin1String("columnstretch")).toString();
        const QString rowMinimum = attributes.value(QLatin1String("rowminimumheight")).toString();
        const QString columnMinimum =
            attributes.value(QLatin1String("columnminimumwidth")).toString();

        // The margins the layout has as it is made (the style's for a widget's own layout,
        // none for a nested one) are set for good, as Designer's loader sets them.
        int margins[4] = {0, 0, 0, 0};
        layout->getContentsMargins(&margins[0], &margins[1], &margins[2], &margins[3]);
        // Designer's loader gives a plain widget that only holds a layout none (its "layout
        // widget"), unless it is a page of a scroll area or a window.
        if (owner != nullptr && owner->metaObject() == &QWidget::staticMetaObject &&
            (owner->parentWidget() != nullptr || owner == laidOutAsChild_) &&
            qobject_cast<QScrollArea*>(owner->parentWidget()) == nullptr) {
            // A plain QWidget inside a group box gets margins of 0, unless the file sets them
            // below. The same widget as a tab page, without a parent at this time, keeps the
            // style's margins, and so does the content of a scroll area.
            for (int& m : margins) m = 0;
        }
        // INT_MIN stands for "not given" in these four, so that a 0 or a negative number from the
        // file still counts as given.
        int margin = INT_MIN;
        int spacing = INT_MIN;
        int horizontalSpacing = INT_MIN;
        int verticalSpacing = INT_MIN;
        bool spaced = false;
        // Applies margins and spacing once: before the first item goes in, or after the loop for a
        // layout without items. Later calls do nothing, so margins and spacing have to stand
        // before the items in the file.
        auto space = [&] {
            if (spaced) return;
            spaced = true;
            // The common margin wins over the single sides: with a margin of 9 and a leftMargin of
            // 2 all four sides become 9.
            if (margin != INT_MIN) {
                layout->setContentsMargins(margin, margin, margin, margin);
            } else {
                layout->setContentsMargins(margins[0], margins[1], margins[2], margins[3]);
            }
            // In the same way, a common spacing wins over a grid's horizontal and vertical ones.
            if (spacing != INT_MIN) {
                layout->setSpacing(spacing);
            } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
                if (horizontalSpacing != INT_MIN) grid->setHorizontalSpacing(horizontalSpacing);
                if (verticalSpacing != INT_MIN) grid->setVerticalSpacing(verticalSpacing);
            }
        };
        static const std::pair<const char16_t*, int> kMargins[] = {
            {u"leftMargin", 0}, {u"topMargin", 1}, {u"rightMargin", 2}, {u"bottomMargin", 3}};
        while (r_.readNextStartElement()) {
            if (r_.name() == u"item") {
                space();
                if (!readLayoutItem(layout, parentWidget)) return nullptr;
                continue;
            }
            if (r_.name() != u"property") {
                unknownElement(u"layout");
                return nullptr;
            }
            const QString name = r_.attributes().value(QLatin1String("name")).toString();
            int* target = nullptr;
            // A known name yields the address of the variable its number goes into; a name that
            // yields none is set as an ordinary property of the layout.
            for (const auto& [marginName, side] : kMargins) {
                if (name == QStringView(marginName)) target = &margins[side];
            }
            if (name == u"margin") target = &margin;
            if (name == u"spacing") target = &spacing;
            // Held back for a grid only. A form has properties of these names too, and they are
            // written directly by readProperty.
            if (qobject_cast<QGridLayout*>(layout) != nullptr) {
                if (name == u"horizontalSpacing") target = &horizontalSpacing;
                if (name == u"verticalSpacing") target = &verticalSpacing;
            }
            if (target == nullptr) {
                if (!readProperty(layout, false, nullptr, nullptr)) return nullptr;
                continue;
            }
            if (!r_.readNextStartElement() || r_.name() != u"number") {
                fail(QStringLiteral("the layout's '%1' is a <number>").arg(name));
                return nullptr;
            }
            bool ok = false;
            *target = r_.readElementText().toInt(&ok);
            if (!ok || r_.readNextStartElement()) {
                fail(QStringLiteral("the layout's '%1' is one whole number").arg(name));
                return nullptr;
            }
        }
        if (r_.hasError()) return nullptr;
        space();
        bool ok = true;
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            // The count includes spacers and nested layouts, so the list has one number for each
            // item of the box and not for each widget.
            ok = PerCell(stretch, box->count(), [box](int i, int v) { box->setStretch(i, v); });
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            ok = PerCell(rowStretch, grid->rowCount(),
                         [grid](int i, int v) { grid->setRowStretch(i, v); }) &&
                 PerCell(columnStretch, grid->columnCount(),
                         [grid](int i, int v) { grid->setColumnStretch(i, v); }) &&
                 PerCell(rowMinimum, grid->rowCount(),
                         [grid](int i, int v) { grid->setRowMinimumHeight(i, v); }) &&
                 PerCell(columnMinimum, grid->columnCount(),
                         [grid](int i, int v) { grid->setColumnMinimumWidth(i, v); });
        }
        if (!ok) {
            fail(QStringLiteral("the layout '%1' has a stretch that is no list of numbers")
                     .arg(layout->objectName()));
            return nullptr;
        }
        // From here the caller has to add a nested layout to its parent at once, as nothing else
        // owns it.
        owned.release();
        return layout;
    }

    // Reads the place of an item, then the one widget, layout or spacer in it, and adds that to
    // whichever kind of layout this is. The place is checked in full before anything is built.
    bool readLayoutItem(QLayout* layout, QWidget* parentWidget) {
        const QXmlStreamAttributes attributes = r_.attributes();
        // A missing attribute gives the fallback and is no error. `ok` is only ever cleared, so
        // one bad number among the four is still known after the last.
        auto number = [&](const char* name, int fallback, bool& ok) {
            const QStringView text = attributes.value(QLatin1String(name));
            if (text.isEmpty()) return fallback;
            bool valid = false;
            const int value = text.toInt(&valid);
            ok = ok && valid;
            return value;
        };
        bool ok = true;
        const int row = number("row", 0, ok);
        const int column = number("column", 0, ok);
        const int rowSpan = number("rowspan", 1, ok);
        const int columnSpan = number("colspan", 1, ok);
        bool aligned = true;
        const Qt::Alignment alignment =
            AlignmentOf(attributes.value(QLatin1String("alignment")), aligned);
        // A grid or form makes room for every row and column up to the place it is given.
        ok = ok && row >= 0 && column >= 0 && rowSpan >= 1 && columnSpan >= 1 &&
             row < kMaxCells - rowSpan && column < kMaxCells - columnSpan;
        // With a span of 1, row 998 is the last one accepted. The limit is written as a
        // subtraction from 1000, so that a huge span makes it negative instead of overflowing a
        // sum.
        if (!ok || !aligned)
            return fail(QStringLiteral("a layout item's place or alignment cannot be read"));
        if (!r_.readNextStartElement()) return fail(QStringLiteral("an empty layout item"));
        auto* grid = qobject_cast<QGridLayout*>(layout);
        auto* form = qobject_cast<QFormLayout*>(layout);
        auto* box = qobject_cast<QBoxLayout*>(layout);
        // In a form a column span above 1 takes the whole row; otherwise column 0 is the label and
        // any other column the field.
        const QFormLayout::ItemRole role = columnSpan > 1 ? QFormLayout::SpanningRole
                                           : column == 0  ? QFormLayout::LabelRole
                                                          : QFormLayout::FieldRole;
        // A form refuses a second item in a cell (and would lose it): fail instead.
        if (form != nullptr && !FormCellFree(*form, row, role))
            return fail(QStringLiteral("the form's row %1 has that cell filled already").arg(row));
        const QStringView n = r_.name();
        if (n == u"widget") {
            QWidget* w = readWidget(parentWidget, Keep::No, false);
            if (w == nullptr) return false;
            if (grid != nullptr) {
                grid->addWidget(w, row, column, rowSpan, columnSpan, alignment);
            } else if (form != nullptr) {
                form->setWidget(row, role, w);
                // The form finds the widget among its items to align it, so this has to come after
                // the widget is set.
                if (alignment) form->setAlignment(w, alignment);
            } else {
                // The stretch of 0 is a start value; readLayout sets the real ones from the
                // layout's stretch list at the end.
                box->addWidget(w, 0, alignment);
            }
        } else if (n == u"layout") {
            if (alignment) return fail(QStringLiteral("a nested layout takes no alignment"));
            QLayout* sub = readLayout(layout, parentWidget);
            if (sub == nullptr) return false;
            if (grid != nullptr) {
                grid->addLayout(sub, row, column, rowSpan, columnSpan);
            } else if (form != nullptr) {
                form->setLayout(row, role, sub);
            } else {
                box->addLayout(sub);
            }
        } else if (n == u"spacer") {
            QSpacerItem* spacer = readSpacer();
            if (spacer == nullptr) return false;
            if (grid != nullptr) {
                grid->addItem(spacer, row, column, rowSpan, columnSpan);
            } else if (form != nullptr) {
                form->setItem(row, role, spacer);
            } else {
                box->addSpacerItem(spacer);
            }
        } else {
            return unknownElement(u"item");
        }
        if (r_.readNextStartElement())
            return fail(QStringLiteral("a layout item holds two things"));
        return !r_.hasError();
    }

    // Reads a spacer's size, direction and policy. Without any properties it is horizontal,
    // expanding and of size 0 by 0. The caller must add the result to a layout, which then owns
    // it.
    QSpacerItem* readSpacer() {
        QSize size(0, 0);
        QSizePolicy::Policy type = QSizePolicy::Expanding;
        bool vertical = false;
        while (r_.readNextStartElement()) {
            const QString name = r_.attributes().value(QLatin1String("name")).toString();
            if (r_.name() != u"property" || !r_.readNextStartElement()) {
                unknownElement(u"spacer");
                return nullptr;
            }
            bool ok = false;
            if (name == u"sizeHint" && r_.name() == u"size") {
                size = readValue(nullptr, name).toSize();
                ok = !r_.hasError();
            } else if (name == u"orientation" && r_.name() == u"enum") {
                const QString text = r_.readElementText();
                vertical = text == u"Qt::Vertical";
                ok = vertical || text == u"Qt::Horizontal";
            } else if (name == u"sizeType" && r_.name() == u"enum") {
                // An unknown key clears `ok`, and the check below returns before the value made
                // from it is used.
                const int value = QMetaEnum::fromType<QSizePolicy::Policy>().keyToValue(
                    r_.readElementText().toLatin1().constData(), &ok);
                type = static_cast<QSizePolicy::Policy>(value);
            }
            if (!ok || r_.readNextStartElement()) {
                fail(QStringLiteral("the spacer's '%1' cannot be read").arg(name));
                return nullptr;
            }
        }
        if (r_.hasError()) return nullptr;
        // The size type holds along the spacer's direction, and Minimum across it. A vertical one
        // of 20 by 40 with type Fixed is thus exactly 40 high and at least 20 wide.
        return vertical ? new QSpacerItem(size.width(), size.height(), QSizePolicy::Minimum, type)
                        : new QSpacerItem(size.width(), size.height(), type, QSizePolicy::Minimum);
    }

    // ---- properties ----

    bool readProperty(QObject* o, bool fileRoot, QString* outName, QVariant* outValue) {
        // Reads one property and sets it on `o`, which may be a widget, an action or a layout. A
        // property the class declares is written through its meta object, even when marked
        // stdset="0"; an undeclared one is accepted only with that mark. The outputs may be null,
        // and are filled only on success.
        const QXmlStreamAttributes attributes = r_.attributes();
        const QString name = attributes.value(QLatin1String("name")).toString();
        const bool standard = attributes.value(QLatin1String("stdset")) != u"0";
        const QByteArray key = name.toLatin1();
        const QMetaObject* meta = o->metaObject();
        const int index = meta->indexOfProperty(key.constData());
        const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
        if (!r_.readNextStartElement())
            return fail(QStringLiteral("the property '%1' has no value").arg(name));
        // The property goes along so that enum keys can be looked up and a text can become a key
        // sequence.
        QVariant value = readValue(index >= 0 ? &property : nullptr, name);
        if (r_.hasError()) return false;
        if (r_.readNextStartElement())
            return fail(QStringLiteral("the property '%1' has two values").arg(name));
        auto* widget = o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr;
        if (fileRoot && widget != nullptr && name == u"geometry") {
            // The file's top widget takes only the size, wherever it was drawn.
            widget->resize(value.toRect().size());
        } else if (auto* label = qobject_cast<QLabel*>(o); label != nullptr && name == u"buddy") {
            // The file gives the buddy by name, and that widget may come later than the label.
            buddies_.emplace_back(label, value.toString());  // once every widget is there
        } else if (index >= 0) {
            if (!property.write(o, value))
                return fail(QStringLiteral("the property '%1' of %2 cannot take that value")
                                .arg(name, QString::fromLatin1(meta->className())));
        } else if (!standard) {
            // Becomes a dynamic property, which can be read back by name with property().
            o->setProperty(key.constData(), value);
        } else {
            return fail(QStringLiteral("%1 has no property '%2' (a property of the file's own "
                                       "is marked stdset=\"0\")")
                            .arg(QString::fromLatin1(meta->className()), name));
        }
        if (outName != nullptr) *outName = name;
        if (outValue != nullptr) *outValue = std::move(value);
        return true;
    }

    // Reads the value element the reader stands on, to its end. `property` is the object's
    // own property of that name (nullptr for one of the file's own, or for an attribute).
    QVariant readValue(const QMetaProperty* property, const QString& name) {
        // Copied, because the reader's name changes as soon as the value is read, and the
        // comparisons and messages below still need it.
        const QString kind = r_.name().toString();
        // The value returned is an invalid one, but callers tell a failure by the reader's error
        // and not by the value.
        auto bad = [&] {
            fail(QStringLiteral("the value of '%1' cannot be read as <%2>").arg(name, kind));
            return QVariant();
        };
        if (kind == u"string") {
            const QString text = r_.readElementText();
            // A shortcut is stored as plain text in the file; it is parsed here because the
            // property holds a key sequence.
            if (property != nullptr && property->metaType() == QMetaType::fromType<QKeySequence>())
                return QKeySequence(text);
            return text;
        }
        if (kind == u"cstring") return r_.readElementText().toUtf8();
        if (kind == u"number") {
            bool ok = false;
            const int value = r_.readElementText().toInt(&ok);
            return ok ? QVariant(value) : bad();
        }
        if (kind == u"double") {
            bool ok = false;
            const double value = r_.readElementText().toDouble(&ok);
            return ok ? QVariant(value) : bad();
        }
        if (kind == u"bool") {
            const QString text = r_.readElementText();
            if (text != u"true" && text != u"false") return bad();
            return text == u"true";
        }
        if (kind == u"enum" || kind == u"set") {
            const QByteArray text = r_.readElementText().toLatin1();
            // The keys mean something only with the property's own enumerator, so a property of
            // the file's own cannot be an enum or a set.
            if (property == nullptr || !property->isEnumType()) return bad();
            bool ok = false;
            const QMetaEnum e = property->enumerator();
            // An enum is a single key, while a set may join several with a bar, as in
            // "Qt::AlignLeft|Qt::AlignTop".
            const int value = kind == u"enum" ? e.keyToValue(text.constData(), &ok)
                                              : e.keysToValue(text.constData(), &ok);
            return ok ? QVariant(value) : bad();
        }
        if (kind == u"rect") {
            int v[4] = {0, 0, 0, 0};
            if (!readFields({u"x", u"y", u"width", u"height"}, v)) return bad();
            // A rectangle keeps its far corner as a whole number too.
            for (int i : {0, 1}) {
                // Pairs x with width and y with height, in 64 bits so that the sum itself cannot
                // overflow. With x at 2147483647 a width of 1 still fits, while a width of 2 ends
                // one past the largest int and is refused.
                const qint64 end = qint64(v[i]) + v[i + 2] - 1;
                if (end > INT_MAX || end < INT_MIN) return bad();
            }
            return QRect(v[0], v[1], v[2], v[3]);
        }
        if (kind == u"size") {
            int v[2] = {0, 0};
            if (!readFields({u"width", u"height"}, v)) return bad();
            return QSize(v[0], v[1]);
        }
        if (kind == u"sizepolicy") {
            const QMetaEnum policies = QMetaEnum::fromType<QSizePolicy::Policy>();
            bool hOk = false;
            bool vOk = false;
            const QXmlStreamAttributes a = r_.attributes();
            const int h = policies.keyToValue(
                a.value(QLatin1String("hsizetype")).toLatin1().constData(), &hOk);
            const int v = policies.keyToValue(
                a.value(QLatin1String("vsizetype")).toLatin1().constData(), &vOk);
            int stretch[2] = {0, 0};
            if (!hOk || !vOk || !readFields({u"horstretch", u"verstretch"}, stretch)) return bad();
            // From a default policy, as Designer's loader makes it: the control type is the
            // default one, not the widget's own.
            QSizePolicy policy;
            policy.setHorizontalStretch(stretch[0]);
            policy.setVerticalStretch(stretch[1]);
            policy.setHorizontalPolicy(static_cast<QSizePolicy::Policy>(h));
            policy.setVerticalPolicy(static_cast<QSizePolicy::Policy>(v));
            return policy;
        }
        // The font comes back in `font_`, as readFont itself returns only whether it could be
        // read.
        if (kind == u"font") return readFont() ? QVariant(font_) : bad();
        fail(
            QStringLiteral("the value of '%1' is of a kind not known here (<%2>)").arg(name, kind));
        return {};
    }

    // Whole numbers in named child elements, each at most once, in any order.
    bool readFields(std::initializer_list<const char16_t*> names, int* values) {
        // Fields the file leaves out keep what the caller put in, which is 0 in all its uses here.
        // On an unknown name or a bad number it returns false without a message of its own; the
        // caller then reports the whole value as unreadable.
        while (r_.readNextStartElement()) {
            int at = -1;
            int i = 0;
            for (const char16_t* name : names) {
                if (r_.name() == QStringView(name)) at = i;
                ++i;
            }
            bool ok = false;
            const int value = r_.readElementText().toInt(&ok);
            if (at < 0 || !ok) return false;
            values[at] = value;
        }
        return !r_.hasError();
    }

    bool readFont() {
        // Starts afresh, so that nothing of a font read earlier carries over. What the file does
        // not set stays unset, and the widget goes on inheriting it from its parent.
        font_ = QFont();
        while (r_.readNextStartElement()) {
            const QString n = r_.name().toString();  // the reader's own is gone once it reads on
            const QString text = r_.readElementText();
            bool ok = true;
            if (n == u"family") {
                // An empty family is passed over, as is a point size of 0 or less below; both
                // leave the default and are no error.
                if (!text.isEmpty()) font_.setFamily(text);
            } else if (n == u"pointsize") {
                const int size = text.toInt(&ok);
                if (ok && size > 0) font_.setPointSize(size);
            } else if (n == u"bold" || n == u"italic" || n == u"underline" || n == u"strikeout" ||
                       n == u"kerning") {
                ok = text == u"true" || text == u"false";
                const bool on = text == u"true";
                if (n == u"bold") font_.setBold(on);
                if (n == u"italic") font_.setItalic(on);
                if (n == u"underline") font_.setUnderline(on);
                if (n == u"strikeout") font_.setStrikeOut(on);
                if (n == u"kerning") font_.setKerning(on);
            } else {
                ok = false;
            }
            if (!ok) return false;
        }
        return !r_.hasError();
    }

    void resolveBuddies() {
        // As Designer's loader finds them: the first of the name in the window, depth first.
        for (auto& [label, name] : buddies_) {
            // Searches from the label's window, so a page built later can find a buddy elsewhere
            // in the window it lies in by then. If no widget has the name, the label gets no buddy
            // and the load still succeeds.
            const QList<QWidget*> found = label->window()->findChildren<QWidget*>(name);
            label->setBuddy(found.isEmpty() ? nullptr : found.first());
        }
    }

    // The caller's string, not a copy; the offsets of kept spans count in it.
    const QString& text_;
    QXmlStreamReader r_;
    bool laterPages_;
    int shownPanel_;
    const QWidget* laidOutAsChild_ = nullptr;
    // Borrowed from the caller and written only in keepPage.
    std::vector<LaterPage>* later_;
    const QHash<QString, QAction*>* outerActions_;
    // The actions read so far, by name. The pointers do not own them; each belongs to the widget
    // whose element held it.
    QHash<QString, QAction*> actions_;
    std::vector<std::pair<QLabel*, QString>> buddies_;
    QFont font_;
    int depth_ = 0;
};

}  // namespace

QWidget* BuildPanelFile(const QString& text, bool laterPages, std::vector<LaterPage>& later,
                        QString& error, int shownPanel) {
    // Collected apart from the caller's list, because a failed load deletes the widgets and these
    // entries would then point to pages that are gone.
    std::vector<LaterPage> kept;
    Reader reader(text, laterPages, &kept, nullptr, shownPanel);
    QWidget* root = reader.readFile();
    if (root == nullptr) {
        error = reader.error();
        return nullptr;
    }
    // Appended, so pages already waiting from other files stay in the list. The caller owns the
    // returned widget.
    later.insert(later.end(), std::make_move_iterator(kept.begin()),
                 std::make_move_iterator(kept.end()));
    return root;
}

// Builds the contents of a page that was kept as text into the page that is already there. Nothing
// is set aside this time.
bool BuildPanelPage(QWidget* page, const QString& content, QString& error, bool filePanel) {
    // The content can be several elements side by side, while XML allows only one at the top, so
    // it needs the wrapper. The wrapper adds no line break, which keeps the line numbers of errors
    // those of the content.
    const QString wrapped = QStringLiteral("<page>") + content + QStringLiteral("</page>");
    Reader reader(wrapped, false, nullptr);
    if (reader.readInto(page, filePanel)) return true;
    error = reader.error();
    return false;
}

}  // namespace solvanti::ui
