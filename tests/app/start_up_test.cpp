// Start-up across runs: what comes from the panel file, what the saved state brings back and
// what every start resets.
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/app_controls.h"
#include "app/logger_timer.h"
#include "app_run.h"
#include "panel/panel_contract.h"
#include "platform/com_ports.h"
#include "platform/serial.h"
#include "platform/timer.h"
#include "ui/ui.h"

namespace {

class StartUp : public AppRun {
  protected:
    // The values a user leaves behind in one run, then Quit.
    void leaveValuesAndQuit() {
        ASSERT_EQ(SetCtrlVal(MainPanel, ComPortSelector, 7), 0);
        ASSERT_EQ(SetCtrlVal(ProgrammingPage, IdnInput, "SOL-4711"), 0);
        ASSERT_EQ(SetCtrlVal(ModbusPage, ModbusAddressInput, 42), 0);
        ASSERT_EQ(SetCtrlVal(MeasurementPage, LogIntervalInput, 2.5), 0);
        ASSERT_EQ(SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, 1), "812"), 0);
        ASSERT_EQ(SetCtrlVal(MainPanel, StatusText, "Error!"), 0);
        // What an operation leaves: a red status, values in the settings table.
        ASSERT_EQ(SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourError), 0);
        for (int row = 1; row <= 5; ++row) {
            ASSERT_EQ(SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), "value"), 0);
        }
        // The communication window open when the state is saved.
        ASSERT_EQ(SetCtrlVal(MainPanel, CommWindowToggle, 1), 0);
        ASSERT_EQ(DisplayPanel(CommPanel), 0);
        ASSERT_EQ(clickInLoop(widget("QuitButton")), 0);
        ASSERT_FALSE(readFile(statePath()).empty());
        stop();
    }

    void expectPanelFileValues() {
        int port = 0, address = 0, toggle = -1;
        double interval = 0;
        std::string idn = "x", path, cell = "x";
        GetCtrlVal(MainPanel, ComPortSelector, port);
        GetCtrlVal(ProgrammingPage, IdnInput, idn);
        GetCtrlVal(ModbusPage, ModbusAddressInput, address);
        GetCtrlVal(MeasurementPage, LogIntervalInput, interval);
        GetCtrlVal(MeasurementPage, LogFilePathDisplay, path);
        GetCtrlVal(MainPanel, CommWindowToggle, toggle);
        GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, 1), cell);
        EXPECT_EQ(port, 1);
        EXPECT_EQ(idn, "");
        EXPECT_EQ(address, 1);
        EXPECT_DOUBLE_EQ(interval, 1.0);
        EXPECT_EQ(path, "no file selected");
        EXPECT_EQ(cell, "");
        EXPECT_EQ(toggle, 0);
    }

    void expectResetAtStart() {
        int colour = -1, toggle = -1, visible = -1;
        GetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, colour);
        EXPECT_EQ(colour, kColourIdle);
        GetCtrlVal(MainPanel, CommWindowToggle, toggle);
        EXPECT_EQ(toggle, 0);
        GetPanelVisible(CommPanel, visible);
        EXPECT_EQ(visible, 0);
        EXPECT_FALSE(widget("CommPanel")->isVisible());
        GetPanelVisible(MainPanel, visible);
        EXPECT_EQ(visible, 1);
        EXPECT_FALSE(widget("MainPanel")->isHidden());
    }
};

TEST_F(StartUp, FirstStartShowsThePanelFileValuesIdleStatusAndNoCommunicationWindow) {
    start();
    ASSERT_TRUE(readFile(statePath()).empty());
    expectPanelFileValues();
    expectResetAtStart();
    std::string status = "x";
    GetCtrlVal(MainPanel, StatusText, status);
    EXPECT_EQ(status, "");
    // The logger's timer exists, disabled, at 0.1 s.
    ASSERT_GT(logger_timer, 0);
    int enabled = -1;
    double interval = 0;
    ASSERT_EQ(GetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_ENABLED, enabled), 0);
    ASSERT_EQ(GetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_INTERVAL, interval), 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_DOUBLE_EQ(interval, 0.1);
}

// The system's own list (on a machine without a udev daemon, the kernel's view) and a port the
// environment names are in the picker from the first start, before any Find or plugging.
TEST_F(StartUp, FirstStartListsThePortsInThePicker) {
    const std::string sensor = configDir_ + "/sensor";
    writeFile(sensor, "");
    setenv("SOLVANTI_COM7", sensor.c_str(), 1);
    start();
    auto* picker = qobject_cast<QComboBox*>(widget("PortPicker"));
    ASSERT_NE(picker, nullptr);
    std::vector<std::string> expected;
    for (const auto& port : solvanti::serial::list_com_ports(false))
        expected.push_back(solvanti::serial::com_port_entry_text(port));
    std::vector<std::string> entries;
    for (int i = 0; i < picker->count(); ++i) entries.push_back(picker->itemText(i).toStdString());
    EXPECT_EQ(entries, expected);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "COM 7: " + sensor), entries.end());
    unsetenv("SOLVANTI_COM7");
}

TEST_F(StartUp, TheNextRunRestoresTheValuesLeftAtQuit) {
    start();
    leaveValuesAndQuit();
    start();
    int port = 0, address = 0;
    double interval = 0;
    std::string idn, cell, status;
    GetCtrlVal(MainPanel, ComPortSelector, port);
    GetCtrlVal(ProgrammingPage, IdnInput, idn);
    GetCtrlVal(ModbusPage, ModbusAddressInput, address);
    GetCtrlVal(MeasurementPage, LogIntervalInput, interval);
    GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, 1), cell);
    GetCtrlVal(MainPanel, StatusText, status);
    EXPECT_EQ(port, 7);
    EXPECT_EQ(idn, "SOL-4711");
    EXPECT_EQ(address, 42);
    EXPECT_DOUBLE_EQ(interval, 2.5);
    EXPECT_EQ(cell, "812");
    // A fresh start shows no old result: the status is not part of what comes back.
    EXPECT_EQ(status, "");
    // The device shown beside the selector is that of the restored port, not of port 1.
    std::string device;
    GetCtrlVal(MainPanel, ComPortDeviceLabel, device);
    EXPECT_EQ(device, DescribeComPort(7));
}

// The graph shows the restored table at once, over the range the inputs say, not the
// panel file's 0 to 50000 beside "to: 10000".
TEST_F(StartUp, TheCalibrationGraphDrawsTheRestoredTableOverTheRestoredRange) {
    start();
    const char* rows[][2] = {{"812", "0.0"}, {"4200", "18.25"}, {"12a", "30"}, {"9000", "31.5"}};
    for (int row = 1; row <= 4; ++row) {
        ASSERT_EQ(
            SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, row), rows[row - 1][0]),
            0);
        ASSERT_EQ(
            SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, row), rows[row - 1][1]),
            0);
    }
    ASSERT_EQ(SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(1, 3),
                                    ATTR_TEXT_BGCOLOR, 0xFF0000),
              0);
    ASSERT_EQ(SetCtrlVal(CalibrationPage, GraphXMin, 500.0), 0);
    ASSERT_EQ(SetCtrlVal(CalibrationPage, GraphXMax, 10000.0), 0);
    ASSERT_EQ(clickInLoop(widget("QuitButton")), 0);
    stop();
    start();
    // Drawn once the page is built (here: the graph is addressed), not while the window starts.
    bool tableBuilt = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        tableBuilt = tableBuilt || top->findChild<QWidget*>("CalibrationTable") != nullptr;
    EXPECT_FALSE(tableBuilt);
    std::vector<PlotInfo> plots;
    ASSERT_EQ(GetGraphPlots(CalibrationPage, CalibrationGraph, plots), 0);
    ASSERT_EQ(plots.size(), 1u);
    // The red row stays out, as at every redraw.
    EXPECT_EQ(plots[0].points,
              (std::vector<std::pair<double, double>>{{812, 0.0}, {4200, 18.25}, {9000, 31.5}}));
    int mode = 0;
    double min = 0, max = 0;
    ASSERT_EQ(GetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_XAXIS, mode, min, max), 0);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(min, 500.0);
    EXPECT_DOUBLE_EQ(max, 10000.0);
    double shownMin = 0, shownMax = 0;
    GetCtrlVal(CalibrationPage, GraphXMin, shownMin);
    GetCtrlVal(CalibrationPage, GraphXMax, shownMax);
    EXPECT_DOUBLE_EQ(shownMin, 500.0);
    EXPECT_DOUBLE_EQ(shownMax, 10000.0);
}

// What the window does not show at start is not loaded for it: Qt's image plugins (the menu
// bar's extension icon, drawn only when the bar is too narrow), Qt's SVG library (the icon is
// read from PNGs) and Qt Charts (the graph's module, loaded when the graph is first shown).
// The extension button still gets the style's own icon when it is drawn.
TEST_F(StartUp, TheWindowStartsWithoutImagePluginsSvgOrChartsAndTheMenuBarKeepsItsIcons) {
    start();
    settle();
    auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        return std::string{std::istreambuf_iterator<char>(maps), {}};
    };
    const std::string atStart = mapped();
    for (const char* library : {"/imageformats/", "libQt6Svg", "libQt6Charts"}) {
        EXPECT_EQ(atStart.find(library), std::string::npos) << library << " loaded at start";
    }
    auto* button = widget("MenuBar")->findChild<QToolButton*>("qt_menubar_ext_button");
    ASSERT_NE(button, nullptr);
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    const QImage drawn = button->icon().pixmap(16, 16).toImage();
    const QImage own = style->baseStyle()
                           ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                           .pixmap(16, 16)
                           .toImage();
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(drawn, own);
}

TEST_F(StartUp, EveryStartResetsStatusLedToggleWindowAndSettingsValues) {
    start();
    leaveValuesAndQuit();
    start();
    expectResetAtStart();
    const char* captions[] = {"Firmware version", "Serial number", "IDN", "Family-ID",
                              "Zeta address"};
    for (int row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        std::string caption, value = "x";
        GetTableCellVal(SettingsPage, SettingsTable, MakePoint(1, row), caption);
        GetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), value);
        EXPECT_EQ(caption, captions[row - 1]);
        EXPECT_EQ(value, "");
        for (int column = 1; column <= 2; ++column) {
            int justify = -1;
            GetTableCellAttribute(SettingsPage, SettingsTable, MakePoint(column, row),
                                  ATTR_CELL_JUSTIFY, justify);
            EXPECT_EQ(justify, VAL_CENTER_LEFT_JUSTIFIED) << "column " << column;
        }
    }
}

TEST_F(StartUp, ADamagedStateFileStartsWithThePanelFileValues) {
    start();
    leaveValuesAndQuit();
    const std::string good = readFile(statePath());
    ASSERT_GT(good.size(), 20u);
    const std::string damaged[] = {
        "",
        std::string("\x00\xff\x13garbage\n\x01", 11),
        "not a panel state\nComPortSelector=9\n",
        good.substr(0, good.size() / 2),
    };
    for (const std::string& content : damaged) {
        SCOPED_TRACE("state file of " + std::to_string(content.size()) + " bytes");
        writeFile(statePath(), content);
        start();
        expectPanelFileValues();
        expectResetAtStart();
        stop();
    }
}

// A file that is sound as text but gives a value the panel file does not allow loses that value
// only (the control keeps the panel file's); a table that does not fit stays as the panel file
// has it, whole. The start does not touch the file.
TEST_F(StartUp, AValueOutsideThePanelsBoundsIsLeftOutAndTheRestRestored) {
    start();
    leaveValuesAndQuit();
    const std::string good = readFile(statePath());
    for (const char* line : {"t 1 3 5\n", "t 3 3 15\n", "v 0 5 i 7\n", "v 2 12 t SOL-4711\n"}) {
        ASSERT_NE(good.find(line), std::string::npos) << line;
    }
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string content;
        bool portBack, idnBack, curveBack;
    } cases[] = {
        {"settings table without rows", edited("t 1 3 5\n", "t 1 3 0\n"), true, true, true},
        {"calibration table without rows", edited("t 3 3 15\n", "t 3 3 0\n"), true, true, false},
        {"calibration table of 16 rows", edited("t 3 3 15\n", "t 3 3 16\n"), true, true, false},
        {"calibration table of 100000 rows", edited("t 3 3 15\n", "t 3 3 100000\n"), true, true,
         false},
        {"port number as a double", edited("v 0 5 i 7\n", "v 0 5 d 7\n"), false, true, true},
        {"port number above its maximum", edited("v 0 5 i 7\n", "v 0 5 i 257\n"), false, true,
         true},
        {"IDN over its 92 characters",
         edited("v 2 12 t SOL-4711\n", "v 2 12 t " + std::string(93, 'A') + "\n"), true, false,
         true},
        {"IDN not UTF-8", edited("v 2 12 t SOL-4711\n", "v 2 12 t SOL-\xC3\x28\n"), true, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(statePath(), c.content);
        start();
        int port = 0, address = 0, rows = 0;
        std::string idn, cell, name;
        GetCtrlVal(MainPanel, ComPortSelector, port);
        GetCtrlVal(ProgrammingPage, IdnInput, idn);
        GetCtrlVal(ModbusPage, ModbusAddressInput, address);
        GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, 1), cell);
        EXPECT_EQ(port, c.portBack ? 7 : 1);
        EXPECT_EQ(idn, c.idnBack ? "SOL-4711" : "");
        EXPECT_EQ(cell, c.curveBack ? "812" : "");
        EXPECT_EQ(address, 42) << "the values that fit come back";
        GetNumTableRows(SettingsPage, SettingsTable, rows);
        EXPECT_EQ(rows, 5);
        GetTableCellVal(SettingsPage, SettingsTable, MakePoint(1, 1), name);
        EXPECT_EQ(name, "Firmware version");
        GetNumTableRows(CalibrationPage, CalibrationTable, rows);
        EXPECT_EQ(rows, 15);
        stop();
        EXPECT_EQ(readFile(statePath()), c.content) << "the start left the file as it was";
    }
}

// The state the build of 3 January 2027 saved (port 7, a log interval of 12.5 s, the graph's
// x range 200..42000, a log file path and a five-point curve): an update keeps all of it, and
// starting the new build leaves the file as it was until the user quits.
TEST_F(StartUp, AStateSavedByTheBuildOfJanuary2027RestoresInThisBuild) {
    const std::string old =
        readFile(std::string(SOLVANTI_APP_FIXTURES) + "/panel_state_199cfad.set");
    ASSERT_NE(old.find("layout e63c0bb6c3cc1dac"), std::string::npos);
    writeFile(statePath(), old);
    start();
    int port = 0;
    double interval = 0, xMin = 0, xMax = 0;
    std::string path, status;
    GetCtrlVal(MainPanel, ComPortSelector, port);
    GetCtrlVal(MeasurementPage, LogIntervalInput, interval);
    GetCtrlVal(CalibrationPage, GraphXMin, xMin);
    GetCtrlVal(CalibrationPage, GraphXMax, xMax);
    GetCtrlVal(MeasurementPage, LogFilePathDisplay, path);
    EXPECT_EQ(port, 7);
    EXPECT_DOUBLE_EQ(interval, 12.5);
    EXPECT_DOUBLE_EQ(xMin, 200);
    EXPECT_DOUBLE_EQ(xMax, 42000);
    EXPECT_EQ(path, "/home/tech/logs/field-7.csv");
    const char* curve[][2] = {{"812", "0.0"},    {"5400", "12.5"},  {"11800", "25.0"},
                              {"19250", "38.5"}, {"26000", "50.0"}, {"", ""}};
    for (int row = 1; row <= 6; ++row) {
        for (int column = 1; column <= 2; ++column) {
            std::string cell = "?";
            GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(column, row), cell);
            EXPECT_EQ(cell, curve[row - 1][column - 1]) << "row " << row << " column " << column;
        }
    }
    stop();
    EXPECT_EQ(readFile(statePath()), old) << "reading the old file did not rewrite it";
    start();
    ASSERT_EQ(clickInLoop(widget("QuitButton")), 0);
    stop();
    const std::string saved = readFile(statePath());
    EXPECT_NE(saved.find("v 4 24 t /home/tech/logs/field-7.csv\n"), std::string::npos);
}

// A FIFO in the file's place would hold a plain open() for good; a folder cannot be read. The
// start goes on with the panel file's values at once, and the quit leaves the thing alone.
TEST_F(StartUp, AFifoOrFolderAsStateFileNeitherBlocksNorIsReplaced) {
    namespace fs = std::filesystem;
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        fs::create_directories(fs::path(statePath()).parent_path());
        if (std::string(kind) == "fifo") {
            ASSERT_EQ(mkfifo(statePath().c_str(), 0600), 0);
        } else {
            fs::create_directory(statePath());
        }
        const auto begin = std::chrono::steady_clock::now();
        start();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                  5.0);
        expectPanelFileValues();
        ASSERT_EQ(SetCtrlVal(MainPanel, ComPortSelector, 7), 0);
        ASSERT_EQ(clickInLoop(widget("QuitButton")), 0);
        stop();
        EXPECT_TRUE(std::string(kind) == "fifo" ? fs::is_fifo(statePath())
                                                : fs::is_directory(statePath()));
        fs::remove(statePath());
    }
}

}  // namespace
