// A page left to be built later is known from the panel file's text until it is built. What
// the text says of each of its controls must be what the built control is: the panel state
// read meanwhile is judged by those kinds and limits.
#include <gtest/gtest.h>

#include <QFile>
#include <QWidget>

#include <memory>

#include "panel/panel_widgets.h"
#include "ui/ui_qt.h"
#include "ui/ui_registry.h"
#include "ui_fixture.h"

namespace {

using namespace solvanti::ui;

TEST(LazyPagePlans, EveryControlOfALaterPageIsPlannedAsItIsBuilt) {
    uitest::InitUi();
    RegisterPanelWidgets();  // the real panel file names the application's own chart
    for (const char* file : {SOLVANTI_PANEL_FILE, UI_FIXTURE_DIR "/ui_fixture.ui"}) {
        QFile in(QString::fromUtf8(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file;
        const QByteArray bytes = in.readAll();
        // Once with the tab pages kept, once with every panel of the file kept as well (as
        // when none of them is the one being loaded).
        for (const int shownPanel : {0, -1}) {
            std::unique_ptr<QWidget> lazy(LoadPanelTree(bytes, shownPanel));
            SetLazyPages(false);
            std::unique_ptr<QWidget> whole(LoadPanelTree(bytes));
            SetLazyPages(true);
            ASSERT_TRUE(lazy && whole) << file;
            int pages = 0;
            int controls = 0;
            for (QWidget* page : lazy->findChildren<QWidget*>()) {
                if (!IsKeptPage(page)) continue;
                ++pages;
                EXPECT_TRUE(page->children().isEmpty()) << page->objectName().toStdString();
                for (const auto& [name, planned] : PlannedControls(page)) {
                    const std::string where = std::string(file) + ": " + name.toStdString();
                    QWidget* w = whole->findChild<QWidget*>(name);
                    ASSERT_NE(w, nullptr) << where;
                    const ControlOps& built = OpsFor(w);
                    if (built.prepare != nullptr) built.prepare(w);
                    EXPECT_EQ(planned.ops, &built)
                        << where << " is planned as " << planned.ops->name;
                    EXPECT_EQ(planned.saved, built.saved != nullptr && built.saved(w)) << where;
                    StateLayout::Slot slot;
                    slot.kind = built.stateKind;
                    if (built.slot != nullptr) built.slot(w, slot);
                    EXPECT_EQ(planned.slot.kind, slot.kind) << where;
                    EXPECT_EQ(planned.slot.columns, slot.columns) << where;
                    EXPECT_EQ(planned.slot.rows, slot.rows) << where;
                    EXPECT_EQ(planned.slot.min_int, slot.min_int) << where;
                    EXPECT_EQ(planned.slot.max_int, slot.max_int) << where;
                    EXPECT_DOUBLE_EQ(planned.slot.min_real, slot.min_real) << where;
                    EXPECT_DOUBLE_EQ(planned.slot.max_real, slot.max_real) << where;
                    EXPECT_EQ(planned.slot.max_text_bytes, slot.max_text_bytes) << where;
                    EXPECT_EQ(planned.slot.max_text_units, slot.max_text_units) << where;
                    EXPECT_EQ(planned.number, w->property("control").toInt()) << where;
                    EXPECT_EQ(planned.callbackName,
                              w->property("callback").toString().toStdString())
                        << where;
                    ++controls;
                }
            }
            EXPECT_GE(pages, 1) << file;
            EXPECT_GE(controls, pages + (shownPanel == 0 ? 1 : 0)) << file;
        }
    }
}

}  // namespace
