// The pages that the first paint does not show are built when first shown or addressed.
// Nothing of that may be seen: not through the services, not in the panel state file, not in
// the order the keyboard walks the window.
#include <QApplication>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "app_run.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace {

class LazyPages : public AppRun {
  protected:
    void TearDown() override {
        solvanti::ui::SetLazyPages(true);
        AppRun::TearDown();
    }
    // Looked up in the widget trees as they are (AppRun::widget builds every page first).
    static bool built(const char* objectName) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->findChild<QWidget*>(objectName) != nullptr) return true;
        }
        return false;
    }
    static void quit() {
        ASSERT_EQ(clickInLoop(solvanti::ui::ControlWidget(MainPanel, QuitButton)), 0);
    }
    // The widgets the Tab key reaches, in its order, from the main window.
    static std::vector<std::string> tabOrder() {
        QWidget* main = solvanti::ui::PanelWidget(MainPanel);
        std::vector<std::string> names;
        for (QWidget* w = main->nextInFocusChain(); w != main; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) != 0)
                names.push_back(w->objectName().toStdString());
        }
        return names;
    }
};

TEST_F(LazyPages, AControlOfAPageNeverShownIsWrittenReadAndKeepsItsRestoredValue) {
    start();
    ASSERT_FALSE(built("ModbusAddressInput"));
    ASSERT_FALSE(built("IdnInput"));
    ASSERT_EQ(SetCtrlVal(ModbusPage, ModbusAddressInput, 42), 0);
    ASSERT_EQ(SetCtrlVal(ProgrammingPage, IdnInput, "SOL-4711"), 0);
    // A value set waits for its page; what it cannot take is refused all the same.
    EXPECT_FALSE(built("ModbusAddressInput"));
    EXPECT_EQ(SetCtrlVal(ModbusPage, ModbusAddressInput, std::nan("")), kUiWrongType);
    EXPECT_EQ(SetCtrlVal(ModbusPage, 9999, 1), kUiBadControl);
    int address = 0;
    std::string idn;
    ASSERT_EQ(GetCtrlVal(ModbusPage, ModbusAddressInput, address), 0);
    EXPECT_TRUE(built("ModbusAddressInput"));
    ASSERT_EQ(GetCtrlVal(ProgrammingPage, IdnInput, idn), 0);
    EXPECT_EQ(address, 42);
    EXPECT_EQ(idn, "SOL-4711");
    quit();
    stop();
    const std::string saved = readFile(statePath());
    ASSERT_NE(saved.find("SOL-4711"), std::string::npos);

    // A run that never reaches those pages writes them back as it found them.
    start();
    EXPECT_FALSE(built("ModbusAddressInput"));
    EXPECT_FALSE(built("IdnInput"));
    quit();
    stop();
    EXPECT_EQ(readFile(statePath()), saved);

    // Restored into pages that are built only when first addressed.
    start();
    ASSERT_FALSE(built("IdnInput"));
    idn.clear();
    ASSERT_EQ(GetCtrlVal(ProgrammingPage, IdnInput, idn), 0);
    EXPECT_EQ(idn, "SOL-4711");
    // An attribute call builds the page as well.
    int dimmed = -1;
    ASSERT_FALSE(built("ModbusAddressInput"));
    ASSERT_EQ(GetCtrlAttribute(ModbusPage, ModbusAddressInput, ATTR_DIMMED, dimmed), 0);
    EXPECT_EQ(dimmed, 0);
    EXPECT_TRUE(built("ModbusAddressInput"));
    ASSERT_EQ(GetCtrlVal(ModbusPage, ModbusAddressInput, address), 0);
    EXPECT_EQ(address, 42);
}

TEST_F(LazyPages, APageFirstShownByItsTabShowsItsControlsWithTheirRestoredValues) {
    start();
    ASSERT_EQ(SetCtrlVal(ModbusPage, ModbusAddressInput, 42), 0);
    quit();
    stop();
    start();
    ASSERT_FALSE(built("ModbusAddressInput"));
    QTabWidget* tabs = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = top->findChild<QTabWidget*>("MainTabs")) tabs = found;
    }
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(4).center());
    settle();
    ASSERT_EQ(tabs->currentIndex(), 4);
    auto* input = tabs->findChild<QSpinBox*>("ModbusAddressInput");
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->isVisible());
    EXPECT_EQ(input->value(), 42);
    EXPECT_TRUE(tabs->findChild<QWidget*>("ReadCountsButton")->isVisible());
}

TEST_F(LazyPages, AValueSetBeforeItsPageIsBuiltIsKeptByTheStateFileWrittenAtQuit) {
    start();
    ASSERT_EQ(SetCtrlVal(ProgrammingPage, IdnInput, "SOL-0815"), 0);
    ASSERT_FALSE(built("IdnInput"));
    quit();
    stop();
    EXPECT_NE(readFile(statePath()).find("SOL-0815"), std::string::npos);
}

// The communication window waits as text until it is first opened; what start-up sets in it
// (the time stamps the user chose) is there when it opens, and it looks as if built at start.
TEST_F(LazyPages, TheCommunicationWindowIsBuiltWhenFirstOpenedAsIfBuiltAtStart) {
    auto open = [] {
        QWidget* toggle = solvanti::ui::ControlWidget(MainPanel, CommWindowToggle);
        ASSERT_NE(toggle, nullptr);
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
    };
    // Each child's place in the window, once open.
    auto places = [] {
        std::vector<std::string> out;
        QWidget* comm = solvanti::ui::PanelWidget(CommPanel);
        for (QWidget* w : comm->findChildren<QWidget*>()) {
            const QRect r = w->geometry();
            out.push_back(w->objectName().toStdString() + " " + std::to_string(r.x()) + "," +
                          std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                          std::to_string(r.height()) + (w->isVisible() ? "" : " hidden"));
        }
        return out;
    };
    solvanti::ui::SetLazyPages(false);
    start();
    ASSERT_TRUE(built("CommLog"));
    open();
    const std::vector<std::string> eager = places();
    ASSERT_GT(eager.size(), 5u);
    // The user turns the time stamps on: a preference for the next start.
    QTest::mouseClick(solvanti::ui::ControlWidget(CommPanel, CommTimeStampsBox), Qt::LeftButton);
    quit();
    stop();

    solvanti::ui::SetLazyPages(true);
    start();
    EXPECT_FALSE(built("CommLog"));
    EXPECT_FALSE(built("CommTimeStampsBox"));
    open();
    ASSERT_TRUE(built("CommLog"));
    EXPECT_TRUE(solvanti::ui::PanelWidget(CommPanel)->isVisible());
    EXPECT_EQ(places(), eager);
    int on = 0;
    ASSERT_EQ(GetCtrlVal(CommPanel, CommTimeStampsBox, on), 0);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetIDN!\n"), 0);
    std::string log;
    ASSERT_EQ(GetCtrlVal(CommPanel, CommLog, log), 0);
    EXPECT_EQ(log.rfind("[", 0), 0u) << log;  // time-stamped
}

TEST_F(LazyPages, APageBuiltLateIsAsIfBuiltWithTheWindow) {
    solvanti::ui::SetLazyPages(false);
    start();
    ASSERT_TRUE(built("ModbusAddressInput"));
    const std::vector<std::string> eagerOrder = tabOrder();
    quit();
    stop();
    const std::string eagerState = readFile(statePath());
    std::filesystem::remove(statePath());

    solvanti::ui::SetLazyPages(true);
    start();
    ASSERT_FALSE(built("ModbusAddressInput"));
    quit();
    stop();
    EXPECT_EQ(readFile(statePath()), eagerState);
    std::filesystem::remove(statePath());

    // Pages built out of their order, last page first, by asking each for an attribute of a
    // control it does not have (none has a control 0).
    start();
    for (int page : {ModbusPage, MeasurementPage, CalibrationPage, ProgrammingPage}) {
        int dimmed = 0;
        EXPECT_EQ(GetCtrlAttribute(page, 0, ATTR_DIMMED, dimmed), kUiBadControl);
    }
    EXPECT_TRUE(built("ModbusAddressInput"));
    EXPECT_EQ(tabOrder(), eagerOrder);
    quit();
    stop();
    EXPECT_EQ(readFile(statePath()), eagerState);
}

}  // namespace
