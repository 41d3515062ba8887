// The order in which Tab walks a window: that of its layout, so that the keyboard reads the
// window as the eye does. Building a page late, or a file whose elements were written in
// another order than they are laid out, leaves the toolkit's chain in the order the widgets
// were made; this puts it back to the layout's.
#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "ui/ui_registry.h"

namespace solvanti::ui {

namespace {

bool TakesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) != 0 || w->focusProxy() != nullptr;
}

class Walk {
  public:
    explicit Walk(QWidget* root) : root_(root) {}

    void widget(QWidget* w) {
        if (!seen_.insert(w).second || (w->isWindow() && w != root_)) return;
        // A tab control takes the keyboard with its bar, to which it hands its focus. Named
        // itself, it would stand for its last child in the chain (that is how Qt orders a
        // widget whose focus goes to another), inside its last page; and its own place in the
        // chain, wherever that is left, is a second stop that sends Tab back to the bar from
        // the page. So the bar takes the place and the control keeps none of its own.
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            QTabBar* bar = tabs->tabBar();
            const Qt::FocusPolicy policy = tabs->focusPolicy();
            tabs->setFocusProxy(nullptr);
            tabs->setFocusPolicy(Qt::NoFocus);
            bar->setFocusPolicy(policy == Qt::NoFocus ? bar->focusPolicy() : policy);
            if (TakesTab(bar)) order.push_back(bar);
            for (int i = 0; i < tabs->count(); ++i) widget(tabs->widget(i));
            return;
        }
        if (w != root_ && TakesTab(w)) order.push_back(w);
        // A control made of parts (a spin box and its line, a table and its scroll bars)
        // keeps its own order; only containers are walked into.
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (scroll->widget() != nullptr) widget(scroll->widget());
            return;
        }
        if (auto* split = qobject_cast<QSplitter*>(w)) {
            for (int i = 0; i < split->count(); ++i) widget(split->widget(i));
            return;
        }
        if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
            for (int i = 0; i < stack->count(); ++i) widget(stack->widget(i));
            return;
        }
        if (qobject_cast<QAbstractScrollArea*>(w) != nullptr) return;
        if (w->layout() == nullptr && w != root_) return;
        if (w->layout() != nullptr) layout(w->layout());
        // Children outside the layout, in the order they were made.
        for (QObject* child : w->children()) {
            if (auto* c = qobject_cast<QWidget*>(child)) widget(c);
        }
    }

    std::vector<QWidget*> order;

  private:
    struct Item {
        int row, column, index;
        QLayoutItem* item;
    };

    // Whether a comes before b: left of it where their rows overlap, else above it.
    static bool Before(QGridLayout* grid, const Item& a, const Item& b) {
        int ar = 0, ac = 0, ars = 1, acs = 1, br = 0, bc = 0, brs = 1, bcs = 1;
        grid->getItemPosition(a.index, &ar, &ac, &ars, &acs);
        grid->getItemPosition(b.index, &br, &bc, &brs, &bcs);
        const bool rowsOverlap = ar < br + brs && br < ar + ars;
        if (rowsOverlap && ac + acs <= bc) return true;
        if (rowsOverlap && bc + bcs <= ac) return false;
        return std::tie(ar, ac) < std::tie(br, bc);
    }

    // Repeatedly the first item (in row order) that no other remaining item comes before.
    static std::vector<Item> ReadingOrder(QGridLayout* grid, std::vector<Item> rest) {
        std::vector<Item> ordered;
        while (!rest.empty()) {
            std::size_t pick = 0;
            for (std::size_t i = 0; i < rest.size(); ++i) {
                bool first = true;
                for (std::size_t j = 0; j < rest.size() && first; ++j)
                    first = j == i || !Before(grid, rest[j], rest[i]);
                if (first) {
                    pick = i;
                    break;
                }
            }
            ordered.push_back(rest[pick]);
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        return ordered;
    }

    void layout(QLayout* l) {
        std::vector<Item> items;
        auto* grid = qobject_cast<QGridLayout*>(l);
        for (int i = 0; i < l->count(); ++i) {
            int row = 0, column = i, rowSpan = 0, columnSpan = 0;
            if (grid != nullptr) grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            items.push_back({row, column, i, l->itemAt(i)});
        }
        // A grid row by row, each from the left, where an item that spans several rows comes
        // after the items left of it in those rows (a column beside a block of rows); a box
        // in its own order.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return std::tie(a.row, a.column, a.index) < std::tie(b.row, b.column, b.index);
        });
        if (grid != nullptr) items = ReadingOrder(grid, std::move(items));
        for (const Item& i : items) {
            if (QWidget* w = i.item->widget()) {
                widget(w);
            } else if (QLayout* inner = i.item->layout()) {
                layout(inner);
            }
        }
    }

    QWidget* root_;
    std::set<QWidget*> seen_;
};

}  // namespace

void OrderFocusByLayout(QWidget* window) {
    Walk walk(window);
    walk.widget(window);
    for (std::size_t i = 1; i < walk.order.size(); ++i)
        QWidget::setTabOrder(walk.order[i - 1], walk.order[i]);
}

}  // namespace solvanti::ui
