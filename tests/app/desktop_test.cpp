// The window on a desktop: where the communication window opens, what is remembered, the
// keyboard, assistive technology, the menu, and the communication window's own controls.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "app_run.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace {

class Desktop : public AppRun {
  protected:
    void SetUp() override {
        AppRun::SetUp();
        start();
    }
    void TearDown() override {
        SetPopupResponder(nullptr);
        AppRun::TearDown();
    }
    static int commVisible() {
        int visible = -1;
        GetPanelVisible(CommPanel, visible);
        return visible;
    }
    static int toggleValue() {
        int value = -1;
        GetCtrlVal(MainPanel, CommWindowToggle, value);
        return value;
    }
    static QAction* action(const char* name) {
        auto* a = widget("MainPanel")->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    static std::string commLog() {
        std::string text;
        GetCtrlVal(CommPanel, CommLog, text);
        return text;
    }
};

TEST_F(Desktop, CommWindowToggleAnswersTheAccessibilityToggleActionAndToggle) {
    QAccessibleInterface* toggle =
        QAccessible::queryAccessibleInterface(widget("CommWindowToggle"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(toggle->actionInterface(), nullptr);
    ASSERT_TRUE(toggle->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_EQ(toggleValue(), 1);
    EXPECT_EQ(commVisible(), 1);

    static_cast<QAbstractButton*>(widget("CommWindowToggle"))->toggle();
    settle();
    EXPECT_EQ(toggleValue(), 0);
    EXPECT_EQ(commVisible(), 0);

    // A change made by code is not the user's: the window stays as it is.
    ASSERT_EQ(SetCtrlVal(MainPanel, CommWindowToggle, 1), 0);
    settle();
    EXPECT_EQ(commVisible(), 0);
}

TEST_F(Desktop, CommWindowOpensWhollyOnTheScreenBesideTheMainWindowWithoutTheFocus) {
    QWidget* main = widget("MainPanel");
    QWidget* comm = widget("CommPanel");
    main->activateWindow();
    QApplication::setActiveWindow(main);
    const QRect screen = main->screen()->availableGeometry();
    // Small and in a corner, so that there is room beside it.
    main->resize(main->minimumSizeHint());
    main->move(screen.topLeft());
    settle();
    QTest::mouseClick(widget("CommWindowToggle"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(comm->isVisible());
    const QRect frame = comm->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    const QRect mainFrame = main->frameGeometry();
    const bool room = screen.right() - mainFrame.right() >= comm->minimumSizeHint().width() ||
                      screen.bottom() - mainFrame.bottom() >= comm->minimumSizeHint().height();
    if (room) {
        EXPECT_FALSE(frame.intersects(mainFrame));
    }
    // Shown without taking the keyboard from the main window (the offscreen platform of the
    // tests activates every window it shows; a window manager honours this).
    EXPECT_TRUE(comm->testAttribute(Qt::WA_ShowWithoutActivating));

    // Escape closes it as its Close button does.
    QTest::keyClick(comm, Qt::Key_Escape);
    settle();
    EXPECT_EQ(commVisible(), 0);
    EXPECT_EQ(toggleValue(), 0);
}

TEST_F(Desktop, WindowPlacesAreRememberedFromOneRunToTheNext) {
    QWidget* main = widget("MainPanel");
    QTest::mouseClick(widget("CommWindowToggle"), Qt::LeftButton);
    settle();
    main->resize(main->minimumSizeHint() + QSize(40, 30));
    main->move(20, 10);
    widget("CommPanel")->resize(widget("CommPanel")->minimumSizeHint() + QSize(10, 10));
    settle();
    const QRect mainBefore = main->geometry();
    const QSize commBefore = widget("CommPanel")->size();
    ASSERT_EQ(clickInLoop(widget("QuitButton")), 0);
    stop();
    start();
    // The size exactly; the position as far as the platform's frame allows (the offscreen
    // platform of the tests puts the frame back a few pixels off).
    const QRect mainAfter = widget("MainPanel")->geometry();
    EXPECT_EQ(mainAfter.size(), mainBefore.size());
    EXPECT_LE((mainAfter.topLeft() - mainBefore.topLeft()).manhattanLength(), 16);
    QTest::mouseClick(widget("CommWindowToggle"), Qt::LeftButton);
    settle();
    EXPECT_EQ(widget("CommPanel")->size(), commBefore);
    EXPECT_TRUE(std::filesystem::exists(PreferencesPath()));
}

// Each control says what it is; the name from the layout contract stays its description, and a
// value display gives what it shows as its value.
TEST_F(Desktop, ControlsCarryAccessibleNamesAndDisplaysTheirValues) {
    int named = 0;
    for (const char* panel : {"MainPanel", "CommPanel"}) {
        for (QWidget* w : widget(panel)->findChildren<QWidget*>()) {
            if (w->accessibleDescription().isEmpty()) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            const QString name = a->text(QAccessible::Name);
            SCOPED_TRACE(w->objectName().toStdString() + ": " + name.toStdString());
            EXPECT_FALSE(name.isEmpty());
            EXPECT_FALSE(name.endsWith(':'));
            EXPECT_EQ(a->text(QAccessible::Description), w->objectName());
            ++named;
        }
    }
    EXPECT_GE(named, 40);

    ASSERT_EQ(SetCtrlVal(MeasurementPage, CountsDisplay, "8123"), 0);
    QAccessibleInterface* counts = QAccessible::queryAccessibleInterface(widget("CountsDisplay"));
    EXPECT_EQ(counts->text(QAccessible::Name).toStdString(), "Counts");
    EXPECT_EQ(counts->text(QAccessible::Value).toStdString(), "8123");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(widget("GraphXMax"))
                  ->text(QAccessible::Name)
                  .toStdString(),
              "Graph x axis maximum");
    // The lamp's every colour in words, as its name says it (the bus test sees green, yellow
    // and grey arrive).
    const std::pair<int, const char*> lamp[] = {{kColourIdle, "Status lamp, grey: idle"},
                                                {kColourBusy, "Status lamp, yellow: busy"},
                                                {kColourOk, "Status lamp, green: OK"},
                                                {kColourError, "Status lamp, red: error"},
                                                {0x123456, "Status lamp, #123456"}};
    for (const auto& [colour, name] : lamp) {
        ASSERT_EQ(SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, colour), 0);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget("StatusLed"))
                      ->text(QAccessible::Name)
                      .toStdString(),
                  name);
    }
}

QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') return text[i + 1].toLower();
            ++i;
        }
    }
    return QChar();
}

// On the smallest screen the tool is made for (1024 x 600: the window 1008 x 552 inside
// openbox's title bar and border) every page shows whole, with no scroll bar of its own.
TEST_F(Desktop, EveryPageFitsTheSmallestScreenWithoutAScrollBar) {
    QWidget* main = widget("MainPanel");
    auto* tabs = qobject_cast<QTabWidget*>(widget("MainTabs"));
    main->resize(1008, 552);
    settle();
    ASSERT_EQ(main->size(), QSize(1008, 552));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle();
        auto* scroll = tabs->widget(i)->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr) << tabs->tabText(i).toStdString();
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
            << tabs->tabText(i).toStdString() << ": "
            << scroll->widget()->minimumSizeHint().height() << " px of content in "
            << scroll->viewport()->height();
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << tabs->tabText(i).toStdString();
    }
}

// What Alt+letter reaches while one page shows: the menu bar, the tab titles, the top bar and
// that page. No letter may stand for two of them, every button has one and a tooltip.
TEST_F(Desktop, MnemonicsAreUniqueWhereverTheyShowAndEveryButtonHasATooltip) {
    auto* tabs = qobject_cast<QTabWidget*>(widget("MainTabs"));
    std::map<QChar, std::string> global;
    auto add = [](std::map<QChar, std::string>& seen, const QString& text, const QString& who) {
        const QChar m = Mnemonic(text);
        if (m.isNull()) return;
        EXPECT_TRUE(seen.emplace(m, who.toStdString()).second)
            << who.toStdString() << " and " << seen[m] << " share Alt+" << QString(m).toStdString();
    };
    for (QAction* menu : widget("MenuBar")->actions()) add(global, menu->text(), menu->text());
    for (int i = 0; i < tabs->count(); ++i) add(global, tabs->tabText(i), tabs->tabText(i));
    auto scan = [&](QWidget* root, std::map<QChar, std::string>& seen, bool skipPages) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (skipPages && tabs->isAncestorOf(w)) continue;
            if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;  // Qt's own
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                add(seen, b->text(), b->objectName());
                EXPECT_FALSE(Mnemonic(b->text()).isNull()) << b->objectName().toStdString();
                EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
            } else if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->buddy() != nullptr) {
                add(seen, l->text(), l->objectName());
            }
        }
    };
    scan(widget("MainPanel"), global, true);
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        std::map<QChar, std::string> seen = global;
        scan(tabs->widget(i), seen, false);
    }
    std::map<QChar, std::string> comm;
    scan(widget("CommPanel"), comm, false);
    for (QAction* a : widget("MainPanel")->findChildren<QAction*>()) {
        if (!a->isSeparator() && a->menu() == nullptr) {
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        }
    }
}

TEST_F(Desktop, TheMenuDoesWhatItsButtonsDo) {
    std::vector<std::string> fileTitles;
    std::vector<std::pair<std::string, std::string>> messages;
    PopupResponder responder;
    responder.fileSelect = [&](const FileSelectRequest& r, std::string&) {
        fileTitles.push_back(r.title);
        return VAL_NO_FILE_SELECTED;
    };
    responder.message = [&](const std::string& t, const std::string& m) {
        messages.emplace_back(t, m);
    };
    SetPopupResponder(&responder);
    action("LoadCurveAction")->trigger();
    action("SaveCurveAction")->trigger();
    action("SelectLogFileAction")->trigger();
    EXPECT_EQ(fileTitles, (std::vector<std::string>{"Please select path and filename!",
                                                    "Please select path and filename!",
                                                    "Please select target file for logging data"}));

    action("CommWindowAction")->trigger();
    settle();
    EXPECT_EQ(commVisible(), 1);
    EXPECT_TRUE(action("CommWindowAction")->isChecked());
    QTest::mouseClick(widget("CommCloseButton"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(action("CommWindowAction")->isChecked());

    action("AboutAction")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "About Solvanti Configuration Tool");
    EXPECT_NE(messages[0].second.find("Solvanti Configuration Tool 0.1.0"), std::string::npos);
    EXPECT_NE(messages[0].second.find("Licence: MIT"), std::string::npos);
    EXPECT_NE(messages[0].second.find("Built with Qt 6."), std::string::npos);

    // A dimmed button's entry is unavailable too.
    SetCtrlAttribute(MeasurementPage, StartStopLoggingButton, ATTR_DIMMED, 1);
    SetCtrlAttribute(CalibrationPage, 6, ATTR_DIMMED, 1);  // SaveCurveFileButton
    emit qobject_cast<QMenu*>(widget("FileMenu"))->aboutToShow();
    EXPECT_FALSE(action("SaveCurveAction")->isEnabled());
    EXPECT_TRUE(action("LoadCurveAction")->isEnabled());
    action("SaveCurveAction")->trigger();
    EXPECT_EQ(fileTitles.size(), 3u);

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QuitUserInterface(-99); });
    watchdog.start(10000);
    QTimer::singleShot(0, [] { action("QuitAction")->trigger(); });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_FALSE(readFile(statePath()).empty());
}

TEST_F(Desktop, CommunicationLogIsSavedClearedAndTimeStampedOnRequest) {
    ResetTextBox(CommPanel, CommLog, "Read all parameters from Solvanti:\n\n");
    SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetIDN!\n");
    const std::string target = configDir_ + "/dialogue.txt";
    PopupResponder responder;
    FileSelectRequest seen{};
    responder.fileSelect = [&](const FileSelectRequest& r, std::string& path) {
        seen = r;
        path = target;
        return VAL_NEW_FILE_SELECTED;
    };
    SetPopupResponder(&responder);
    QTest::mouseClick(widget("CommSaveButton"), Qt::LeftButton);
    EXPECT_EQ(seen.buttonKind, VAL_SAVE_BUTTON);
    EXPECT_EQ(seen.defaultFilePattern, "*.txt");
    // The dialogue as shown, then the history with the same lines, time-stamped.
    const QRegularExpression saved(
        "^Read all parameters from Solvanti:\n\nPC --> Sensor: GetIDN!\n\n"
        "---- History since the program started ----\n"
        "(.*\n)*"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] Read all parameters from Solvanti:\n\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] PC --> Sensor: GetIDN!\n$");
    EXPECT_TRUE(saved.match(QString::fromStdString(readFile(target))).hasMatch())
        << readFile(target);

    QTest::mouseClick(widget("CommClearButton"), Qt::LeftButton);
    EXPECT_EQ(commLog(), "");

    QTest::mouseClick(widget("CommTimeStampsBox"), Qt::LeftButton);
    ResetTextBox(CommPanel, CommLog, "Read all parameters from Solvanti:\n\n");
    SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetIDN!\nSensor --> ");
    SetCtrlVal(CommPanel, CommLog, "PC:SOLVANTI-7\n");
    const QRegularExpression stamped(
        "^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] Read all parameters from Solvanti:\n\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] PC --> Sensor: GetIDN!\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] Sensor --> PC:SOLVANTI-7\n$");
    EXPECT_TRUE(stamped.match(QString::fromStdString(commLog())).hasMatch()) << commLog();

    // The option is the user's: it comes back at the next start.
    stop();
    start();
    int on = 0;
    GetCtrlVal(CommPanel, CommTimeStampsBox, on);
    EXPECT_EQ(on, 1);
}

// A button dimmed while it has the keyboard keeps it: the next Space must not reach the
// control after it.
TEST_F(Desktop, FocusStaysWithADimmedButton) {
    QWidget* main = widget("MainPanel");
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 5000));
    QWidget* read = widget("ReadSettingsButton");
    read->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), read);
    ASSERT_EQ(SetCtrlAttribute(SettingsPage, 2, ATTR_DIMMED, 1), 0);
    EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr);
    ASSERT_EQ(SetCtrlAttribute(SettingsPage, 2, ATTR_DIMMED, 0), 0);
    EXPECT_EQ(QApplication::focusWidget(), read);
}

TEST_F(Desktop, RedCalibrationCellsSayWhyAndEditsAreUndone) {
    auto* table = qobject_cast<QAbstractItemView*>(widget("CalibrationTable"));
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* model = table->model();
    auto type = [&](int row, int column, const char* text) {
        model->setData(model->index(row, column), QString(text), Qt::EditRole);
        settle();
    };
    auto cell = [](int row, int column) {
        std::string text;
        GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(column, row), text);
        return text;
    };
    type(0, 0, "812");
    type(0, 1, "3.5");
    type(0, 0, "12a");
    EXPECT_EQ(cell(1, 1), "12a");
    EXPECT_NE(model->data(model->index(0, 0), Qt::ToolTipRole).toString().indexOf("digits 0-9"),
              -1);
    EXPECT_TRUE(model->data(model->index(0, 1), Qt::ToolTipRole).toString().isEmpty());

    // The keys reach the table as they reach it on a desktop: in the shown, active window.
    ASSERT_EQ(DisplayPanel(CalibrationPage), 0);
    QWidget* main = widget("MainPanel");
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 5000));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(cell(1, 1), "812");
    int colour = 0;
    GetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(1, 1), ATTR_TEXT_BGCOLOR,
                          colour);
    EXPECT_EQ(colour, 0xFFFFFF);  // the row check ran again on the text put back
    std::vector<PlotInfo> plots;
    GetGraphPlots(CalibrationPage, CalibrationGraph, plots);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].points, (std::vector<std::pair<double, double>>{{812.0, 3.5}}));

    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(cell(1, 1), "12a");
}

// Calibration rows come and go by the keyboard and the context menu, each one step of Ctrl+Z:
// the table keeps its 15 rows, a cell's colour moves with its row, the curve follows, and the
// rows are sorted by counts only when asked.
TEST_F(Desktop, CalibrationRowsAreInsertedDeletedAndSortedWithUndo) {
    ASSERT_EQ(DisplayPanel(CalibrationPage), 0);
    QWidget* main = widget("MainPanel");
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 5000));
    auto* table = qobject_cast<QAbstractItemView*>(widget("CalibrationTable"));
    ASSERT_NE(table, nullptr);
    auto set = [](int row, const char* counts, const char* water) {
        SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, row), counts);
        SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, row), water);
    };
    for (int row = 1; row <= 15; ++row) set(row, "", "");
    set(1, "5000", "40");
    set(2, "100", "1.5");
    set(3, "2500", "20");
    SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(2, 2), ATTR_TEXT_BGCOLOR,
                          0xFF0000);
    // Counts of rows 1 to 5, with "*" after a red water content.
    auto rows = [] {
        std::string shown;
        for (int row = 1; row <= 5; ++row) {
            std::string counts;
            int colour = 0;
            GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, row), counts);
            GetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(2, row),
                                  ATTR_TEXT_BGCOLOR, colour);
            shown += (counts.empty() ? "-" : counts) + (colour != 0xFFFFFF ? "*" : "") + " ";
        }
        int count = 0;
        GetNumTableRows(CalibrationPage, CalibrationTable, count);
        return shown + std::to_string(count);
    };
    auto curve = [] {
        std::vector<PlotInfo> plots;
        GetGraphPlots(CalibrationPage, CalibrationGraph, plots);
        return plots.empty() ? std::vector<std::pair<double, double>>{} : plots[0].points;
    };
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(table, static_cast<Qt::Key>(key), modifiers);
        settle();
    };
    table->setFocus();
    table->setCurrentIndex(table->model()->index(1, 0));

    // The last row holds a point: nothing is pushed out of the table.
    set(15, "9999", "99");
    press(Qt::Key_Insert);
    EXPECT_EQ(rows(), "5000 100* 2500 - - 15");
    set(15, "", "");

    press(Qt::Key_Insert);
    EXPECT_EQ(rows(), "5000 - 100* 2500 - 15");
    EXPECT_EQ(curve(), (std::vector<std::pair<double, double>>{{5000, 40}, {2500, 20}}));
    press(Qt::Key_Delete);
    EXPECT_EQ(rows(), "5000 100* 2500 - - 15");

    // The context menu's entries, with the table's keys.
    std::vector<std::string> entries;
    for (QAction* a : table->actions()) entries.push_back(a->objectName().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"InsertRowAction", "DeleteRowAction",
                                                 "SortRowsAction", "UndoAction", "RedoAction"}));
    table->findChild<QAction*>("SortRowsAction")->trigger();
    settle();
    EXPECT_EQ(rows(), "100* 2500 5000 - - 15");
    EXPECT_EQ(curve(), (std::vector<std::pair<double, double>>{{2500, 20}, {5000, 40}}));

    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), "5000 100* 2500 - - 15");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), "5000 - 100* 2500 - 15");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), "5000 100* 2500 - - 15");
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows(), "5000 - 100* 2500 - 15");
    EXPECT_EQ(curve(), (std::vector<std::pair<double, double>>{{5000, 40}, {2500, 20}}));
}

TEST_F(Desktop, TabLeavesEveryTableEnterPressesButtonsAndChoosesAFoundPort) {
    QWidget* main = widget("MainPanel");
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 5000));
    // What Find leaves behind on a machine with two ports.
    const std::string com2[] = {"COM 2", "no answer", "", "/dev/ttyS1"};
    const std::string com7[] = {"COM 7", "Zeta", "SV-1", "/dev/ttyUSB0"};
    ASSERT_EQ(AppendTableRow(MainPanel, FindResultTable, com2, VAL_CENTER_LEFT_JUSTIFIED), 0);
    ASSERT_EQ(AppendTableRow(MainPanel, FindResultTable, com7, VAL_CENTER_LEFT_JUSTIFIED), 0);
    auto* found = qobject_cast<QAbstractItemView*>(widget("FindResultTable"));
    ASSERT_NE(found, nullptr);
    auto port = [] {
        int value = 0;
        GetCtrlVal(MainPanel, ComPortSelector, value);
        return value;
    };

    // Tab and Shift+Tab move on from a table, from any cell, rather than through its cells.
    ASSERT_EQ(DisplayPanel(CalibrationPage), 0);
    settle();
    for (const char* name : {"FindResultTable", "CalibrationTable"}) {
        for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
            auto* table = qobject_cast<QAbstractItemView*>(widget(name));
            ASSERT_NE(table, nullptr) << name;
            table->setFocus();
            table->setCurrentIndex(table->model()->index(0, 0));
            ASSERT_EQ(QApplication::focusWidget(), table) << name;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            settle();
            EXPECT_NE(QApplication::focusWidget(), table) << name << " kept the focus";
        }
    }

    // Enter on a Find row chooses its port; so does a double-click.
    found->setFocus();
    found->setCurrentIndex(found->model()->index(1, 0));
    QTest::keyClick(found, Qt::Key_Return);
    settle();
    EXPECT_EQ(port(), 7);
    const QModelIndex first = found->model()->index(0, 2);
    const QPoint at = found->visualRect(first).center();
    // A double-click as the window system delivers it: press, release, then the second press
    // as a double-click.
    QTest::mouseClick(found->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, found->viewport()->mapToGlobal(at),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(found->viewport(), &second);
    settle();
    EXPECT_EQ(port(), 2);

    // Enter (and the keypad's Enter) on the focused button presses it.
    QWidget* toggle = widget("CommWindowToggle");
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Return);
    settle();
    EXPECT_EQ(commVisible(), 1);
    ResetTextBox(CommPanel, CommLog, "PC --> Sensor: GetIDN!\n");
    QWidget* clear = widget("CommClearButton");
    clear->activateWindow();
    QApplication::setActiveWindow(widget("CommPanel"));
    clear->setFocus();
    QTest::keyClick(clear, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_EQ(commLog(), "");
}

}  // namespace
