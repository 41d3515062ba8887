// The window worked by the keyboard alone, page by page: Tab to a control, Enter or Space,
// type into an input, read what the window then shows. Tab walks each page in the order it is
// laid out and always comes back round: no control keeps it.
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "harness/app_harness.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace {

// The control a focused part stands for (the spin box of its line).
QWidget* Owner(QWidget* w) {
    while (w != nullptr && w->parentWidget() != nullptr && w->parentWidget()->focusProxy() == w)
        w = w->parentWidget();
    return w;
}

std::string Name(QWidget* w) {
    return w == nullptr ? "(nothing)" : w->objectName().toStdString();
}

class Keyboard : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        main_ = solvanti::ui::PanelWidget(MainPanel);
        main_->show();
        QApplication::setActiveWindow(main_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(main_, 5000));
    }
    static QWidget* focused() { return Owner(QApplication::focusWidget()); }
    static void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : QApplication::activeWindow(),
                        static_cast<Qt::Key>(k), modifiers);
        QApplication::processEvents();
    }
    // Tab until `name` has the keyboard; false when a whole round of the window passes first.
    static bool tabTo(const char* name) {
        for (int i = 0; i < 150; ++i) {
            if (Name(focused()) == name) return true;
            key(Qt::Key_Tab);
        }
        return false;
    }
    // Each key to whatever has the keyboard then (a table's first key opens its editor).
    static void type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            QTest::keyClick(QApplication::focusWidget(), *c);
            QApplication::processEvents();
        }
    }
    // The page shown, by its mnemonic as a user switches pages.
    void page(char mnemonic) {
        QTest::keyClick(main_, static_cast<Qt::Key>(Qt::Key_A + (mnemonic - 'a')), Qt::AltModifier);
        QApplication::processEvents();
    }
    // The controls Tab can reach now: shown, usable, taking Tab focus.
    std::set<QWidget*> reachable() const {
        std::set<QWidget*> all;
        for (QWidget* w : main_->findChildren<QWidget*>()) {
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
                w->focusProxy() == nullptr)
                all.insert(Owner(w));
        }
        return all;
    }
    QWidget* main_ = nullptr;
};

TEST_F(Keyboard, EveryPageIsWorkedByTheKeyboardAlone) {
    answer_zeta([](const std::string& c) -> std::optional<std::string> {
        if (c == "GetFirmwareVersion!") return "V1.07";
        if (c == "GetCounts!") return "8123";
        if (c.rfind("Set", 0) == 0) return c.substr(c.find('!') + 1);  // the echo
        if (c.rfind("Get", 0) == 0) return "0C";
        return std::nullopt;
    });
    answer_modbus([](const harness::Bytes& request) -> harness::Bytes {
        return request.size() == 8 ? harness::modbus_read_response(request[0], 4711)
                                   : harness::Bytes{};
    });
    confirm_answers = {1, 1};

    page('s');
    ASSERT_TRUE(tabTo("ReadSettingsButton"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "V1.07");
    EXPECT_EQ(status_text(), "OK!");

    page('p');
    ASSERT_TRUE(tabTo("IdnInput"));
    key(Qt::Key_A, Qt::ControlModifier);
    type("SOL-7");
    ASSERT_TRUE(tabTo("ProgramIdnButton"));
    key(Qt::Key_Space);
    EXPECT_EQ(zeta_commands().back(), "SetIDN!SOL-7");
    EXPECT_EQ(status_text(), "OK!");

    page('c');
    ASSERT_TRUE(tabTo("CalibrationTable"));
    key(Qt::Key_Home, Qt::ControlModifier);
    type("812");
    key(Qt::Key_Return);
    key(Qt::Key_Right);
    type("3,5");
    key(Qt::Key_Return);
    EXPECT_EQ(cell(CalibrationPage, CalibrationTable, 1, 1), "812");
    EXPECT_EQ(cell(CalibrationPage, CalibrationTable, 2, 1), "3.5");
    std::vector<PlotInfo> plots;
    GetGraphPlots(CalibrationPage, CalibrationGraph, plots);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].points, (std::vector<std::pair<double, double>>{{812.0, 3.5}}));

    page('m');
    ASSERT_TRUE(tabTo("SingleMeasurementButton"));
    key(Qt::Key_Return);
    EXPECT_EQ(text(MeasurementPage, CountsDisplay), "8123");

    page('b');
    ASSERT_TRUE(tabTo("ModbusAddressInput"));
    key(Qt::Key_A, Qt::ControlModifier);
    type("7");
    ASSERT_TRUE(tabTo("ReadCountsButton"));
    key(Qt::Key_Space);
    ASSERT_FALSE(modbus_requests().empty());
    EXPECT_EQ(modbus_requests().back()[0], 7);  // the slave typed
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "4711");
}

// On every page Tab visits every control in reach once and comes back to where it started,
// Shift+Tab walks the same round backwards, and on the page it never goes back up within a
// column or back left within a row.
TEST_F(Keyboard, TabWalksEachPageInItsLayoutAndNeverTraps) {
    auto* tabs = qobject_cast<QTabWidget*>(solvanti::ui::ControlWidget(MainPanel, MainTabs));
    ASSERT_NE(tabs, nullptr);
    for (char mnemonic : {'s', 'p', 'c', 'm', 'b'}) {
        page(mnemonic);
        QWidget* pageWidget = tabs->currentWidget();
        SCOPED_TRACE(Name(pageWidget));
        QWidget* start = solvanti::ui::ControlWidget(MainPanel, ComPortSelector);
        start->setFocus();
        QApplication::processEvents();
        std::vector<QWidget*> round = {focused()};
        for (int i = 0; i < 150; ++i) {
            key(Qt::Key_Tab);
            if (focused() == round.front()) break;
            round.push_back(focused());
        }
        std::string walked;
        for (QWidget* w : round) walked += Name(w) + " ";
        ASSERT_EQ(focused(), round.front()) << "Tab never came back: " << walked;
        SCOPED_TRACE(walked);
        const std::set<QWidget*> visited(round.begin(), round.end());
        EXPECT_EQ(visited.size(), round.size()) << "a control was visited twice";
        EXPECT_EQ(visited.count(tabs->tabBar()), 1u) << "the page tabs are never reached by Tab";
        for (QWidget* w : reachable()) {
            EXPECT_EQ(visited.count(w), 1u) << Name(w) << " is never reached by Tab";
        }
        std::vector<QWidget*> back = {focused()};
        for (std::size_t i = 1; i < round.size(); ++i) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            back.push_back(focused());
        }
        for (std::size_t i = 1; i < round.size(); ++i) {
            EXPECT_EQ(back[i], round[round.size() - i]) << "Shift+Tab at step " << i;
        }
        for (std::size_t i = 1; i < round.size(); ++i) {
            QWidget* a = round[i - 1];
            QWidget* b = round[i];
            if (!pageWidget->isAncestorOf(a) || !pageWidget->isAncestorOf(b)) continue;
            const QRect ra(a->mapTo(main_, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(main_, QPoint(0, 0)), b->size());
            const bool sameColumn = rb.left() < ra.right() && ra.left() < rb.right();
            const bool sameRow = rb.top() < ra.bottom() && ra.top() < rb.bottom();
            EXPECT_FALSE(sameColumn && rb.bottom() <= ra.top())
                << Name(a) << " -> " << Name(b) << " goes back up";
            EXPECT_FALSE(sameRow && rb.right() <= ra.left())
                << Name(a) << " -> " << Name(b) << " goes back left";
        }
    }
}

}  // namespace
