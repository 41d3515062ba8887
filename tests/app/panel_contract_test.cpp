// The real panel file offscreen: every panel, page and control the code relies on, with its
// number, kind, value type and callback, found through the UI services.
#include <QLabel>
#include <QTabWidget>
#include <QVariant>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "app/callback_table.h"
#include "app/contract_check.h"
#include "app_run.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace {

// What the control takes through the UI services: its value type, or for the kinds without a
// value the service that only that kind serves.
enum class Value { None, Int, Double, Text, Label, Colour, Rows, Axes };

// One row of the layout contract. The panel is held by address because the table is initialised
// before any test calls start(); the handle is read only when a check dereferences the pointer,
// after the window exists.
struct Expected {
    const int* panel;
    const char* panelName;  // objectName of the panel or page widget
    const char* name;
    // A number above zero must match exactly. With -1 the control may carry whatever positive
    // number the panel file gives it, as long as it has one.
    int number;
    const char* widgetClass;  // the widget must inherit this class
    Value value;
    const char* callback;  // "" for none
};

// Written out here from the layout contract, not taken from the code under test.
const std::vector<Expected> kContract = {
    {&MainPanel, "MainPanel", "MainTabs", 2, "QTabWidget", Value::None, ""},
    {&MainPanel, "MainPanel", "ComPortSelector", 5, "QSpinBox", Value::Int, ""},
    {&MainPanel, "MainPanel", "ComPortDeviceLabel", 6, "QLabel", Value::Text, ""},
    {&MainPanel, "MainPanel", "StatusLed", 7, "QWidget", Value::Colour, ""},
    {&MainPanel, "MainPanel", "StatusText", 10, "QLabel", Value::Text, ""},
    {&MainPanel, "MainPanel", "CommWindowToggle", 12, "QPushButton", Value::Int,
     "check_communication_window_button"},
    {&MainPanel, "MainPanel", "QuitButton", -1, "QPushButton", Value::Label, "quit_program"},
    {&CommPanel, "CommPanel", "CommLog", 3, "QPlainTextEdit", Value::Text, ""},
    {&CommPanel, "CommPanel", "CommCloseButton", -1, "QPushButton", Value::Label,
     "hide_communication_panel"},
    {&SettingsPage, "SettingsPage", "ReadSettingsButton", 2, "QPushButton", Value::Label,
     "ReadAllSettingsFromSensor"},
    {&SettingsPage, "SettingsPage", "SettingsTable", 3, "QTableView", Value::Rows, ""},
    {&ProgrammingPage, "ProgrammingPage", "AddressInput", 11, "QSpinBox", Value::Int, ""},
    {&ProgrammingPage, "ProgrammingPage", "IdnInput", 12, "QLineEdit", Value::Text, ""},
    {&ProgrammingPage, "ProgrammingPage", "FamilyInput", 13, "QSpinBox", Value::Int, ""},
    {&ProgrammingPage, "ProgrammingPage", "ProgramIdnButton", -1, "QPushButton", Value::Label,
     "program_idn"},
    {&ProgrammingPage, "ProgrammingPage", "ProgramAddressButton", -1, "QPushButton", Value::Label,
     "program_Zeta_address"},
    {&ProgrammingPage, "ProgrammingPage", "ProgramFamilyButton", -1, "QPushButton", Value::Label,
     "program_Zeta_family"},
    {&CalibrationPage, "CalibrationPage", "CalibrationGraph", 2, "QWidget", Value::Axes, ""},
    {&CalibrationPage, "CalibrationPage", "CalibrationTable", 3, "QTableView", Value::Rows,
     "CalibrationTable_Callback"},
    {&CalibrationPage, "CalibrationPage", "GraphXMin", 10, "QDoubleSpinBox", Value::Double,
     "modify_x_min_max_value"},
    {&CalibrationPage, "CalibrationPage", "GraphXMax", 11, "QDoubleSpinBox", Value::Double,
     "modify_x_min_max_value"},
    {&CalibrationPage, "CalibrationPage", "ReadCurveButton", -1, "QPushButton", Value::Label,
     "read_calibration_curve_from_Solvanti"},
    {&CalibrationPage, "CalibrationPage", "ProgramCurveButton", -1, "QPushButton", Value::Label,
     "program_calibration_curve_to_Solvanti"},
    {&CalibrationPage, "CalibrationPage", "SaveCurveFileButton", -1, "QPushButton", Value::Label,
     "save_calibration_table_to_file"},
    {&CalibrationPage, "CalibrationPage", "LoadCurveFileButton", -1, "QPushButton", Value::Label,
     "read_calibration_file_to_table"},
    {&MeasurementPage, "MeasurementPage", "LoggerTable", 2, "QTableView", Value::Rows, ""},
    {&MeasurementPage, "MeasurementPage", "StartStopLoggingButton", 4, "QPushButton", Value::Label,
     "start_stop_logger_measurement"},
    {&MeasurementPage, "MeasurementPage", "SingleMeasurementButton", 8, "QPushButton", Value::Label,
     "perform_single_measurement"},
    {&MeasurementPage, "MeasurementPage", "LogIntervalInput", 14, "QDoubleSpinBox", Value::Double,
     ""},
    {&MeasurementPage, "MeasurementPage", "SupplyVoltageDisplay", 17, "QLabel", Value::Text, ""},
    {&MeasurementPage, "MeasurementPage", "TemperatureDisplay", 18, "QLabel", Value::Text, ""},
    {&MeasurementPage, "MeasurementPage", "WaterContentDisplay", 19, "QLabel", Value::Text, ""},
    {&MeasurementPage, "MeasurementPage", "CountsDisplay", 20, "QLabel", Value::Text, ""},
    {&MeasurementPage, "MeasurementPage", "LogFilePathDisplay", 24, "QLabel", Value::Text, ""},
    {&MeasurementPage, "MeasurementPage", "SelectLogFileButton", -1, "QPushButton", Value::Label,
     "select_path_for_loggerfile"},
    {&ModbusPage, "ModbusPage", "ChangeModbusAddressButton", 2, "QPushButton", Value::Label,
     "change_modbus_address"},
    {&ModbusPage, "ModbusPage", "SwitchToModbusButton", 3, "QPushButton", Value::Label,
     "switch_to_MODBUS"},
    {&ModbusPage, "ModbusPage", "ReadTemperatureButton", 4, "QPushButton", Value::Label,
     "read_temperature_via_modbus"},
    {&ModbusPage, "ModbusPage", "ReadWaterContentButton", 5, "QPushButton", Value::Label,
     "read_water_content_via_modbus"},
    {&ModbusPage, "ModbusPage", "ReadCountsButton", 6, "QPushButton", Value::Label,
     "read_counts_via_modbus"},
    {&ModbusPage, "ModbusPage", "SwitchToZetaButton", 7, "QPushButton", Value::Label,
     "switch_to_ZETA"},
    {&ModbusPage, "ModbusPage", "ModbusLog", 10, "QPlainTextEdit", Value::Text, ""},
    {&ModbusPage, "ModbusPage", "ModbusTemperatureDisplay", 15, "QLabel", Value::Text, ""},
    {&ModbusPage, "ModbusPage", "ModbusWaterContentDisplay", 17, "QLabel", Value::Text, ""},
    {&ModbusPage, "ModbusPage", "ModbusCountsDisplay", 19, "QLabel", Value::Text, ""},
    {&ModbusPage, "ModbusPage", "ModbusAddressInput", 23, "QSpinBox", Value::Int, ""},
    {&ModbusPage, "ModbusPage", "NewModbusAddressInput", 24, "QSpinBox", Value::Int, ""},
};

// Starts the application anew for each test, so the panel handles are valid and a value written by
// one test is not what the next one finds in its widgets.
class PanelContract : public AppRun {
  protected:
    void SetUp() override {
        AppRun::SetUp();
        start();
    }
};

// Checks the skeleton the other tests rest on: two separate windows, five tab pages in a fixed
// order, and a handle for each page that matches the global the code uses.
TEST_F(PanelContract, PanelsAndPagesAreWhereTheCodeLooks) {
    ASSERT_GT(MainPanel, 0);
    ASSERT_GT(CommPanel, 0);
    EXPECT_NE(MainPanel, CommPanel);
    EXPECT_EQ(widget("MainPanel")->windowTitle().toStdString(), "Solvanti Configuration Tool");
    EXPECT_TRUE(widget("MainPanel")->isWindow());
    EXPECT_TRUE(widget("CommPanel")->isWindow());
    // The panel number comes from the property stored on the widget and is a different thing from
    // the run-time handle in MainPanel, which only has to be positive and distinct.
    EXPECT_EQ(widget("MainPanel")->property("panel").toInt(), kMainPanelNumber);
    EXPECT_EQ(widget("CommPanel")->property("panel").toInt(), kCommPanelNumber);

    auto* tabs = qobject_cast<QTabWidget*>(widget("MainTabs"));
    // qobject_cast gives null if the widget is not a QTabWidget, so this also checks its class
    // before it is used.
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 5);
    // Names and handles are parallel arrays in tab order, and the tab index is zero-based.
    // Inserting or moving a page means changing both arrays together.
    const char* pageNames[] = {"SettingsPage", "ProgrammingPage", "CalibrationPage",
                               "MeasurementPage", "ModbusPage"};
    const int pageHandles[] = {SettingsPage, ProgrammingPage, CalibrationPage, MeasurementPage,
                               ModbusPage};
    // Starts with the two window handles; the loop adds five page handles. A size of 7 at the end
    // proves that no two of them coincide, because a set drops duplicates.
    std::set<int> distinct{MainPanel, CommPanel};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(pageNames[index]);
        EXPECT_EQ(tabs->widget(index)->objectName().toStdString(), pageNames[index]);
        int handle = 0;
        // Asks the service for the handle instead of trusting the global alone, then compares the
        // two. Index 0 must lead to SettingsPage and index 4 to ModbusPage.
        ASSERT_EQ(GetPanelHandleFromTabPage(MainPanel, MainTabs, index, handle), 0);
        EXPECT_EQ(handle, pageHandles[index]);
        EXPECT_GT(handle, 0);
        distinct.insert(handle);
        // A page is addressed by its panel handle, so it must not also carry a control number.
        EXPECT_FALSE(tabs->widget(index)->property("control").isValid());
    }
    EXPECT_EQ(distinct.size(), 7u);
    // The program's own contract check has to agree that the real panel file is complete.
    EXPECT_TRUE(MissingContractParts().empty());
}

// Walks the table once and checks every row both ways: through Qt for the class, parent and
// properties, and through the UI services for the number and value type. A failed EXPECT lets the
// remaining rows run, while a null widget ends the test because it is dereferenced next.
TEST_F(PanelContract, EveryControlHasItsNumberKindValueTypeAndCallback) {
    for (const Expected& c : kContract) {
        SCOPED_TRACE(c.name);
        // The lookup builds every page first, so controls on pages that have not been shown yet
        // are found too.
        QWidget* w = widget(c.name);
        ASSERT_NE(w, nullptr);
        QWidget* owner = widget(c.panelName);
        ASSERT_NE(owner, nullptr);
        // Ancestry, not direct parentage: a control may sit inside group boxes or other containers
        // on its page.
        EXPECT_TRUE(owner->isAncestorOf(w)) << "not on " << c.panelName;
        // inherits() accepts subclasses, so a custom widget passes as long as it derives from the
        // named class. This is why the LED and the graph are listed simply as QWidget.
        EXPECT_TRUE(w->inherits(c.widgetClass)) << w->metaObject()->className();
        EXPECT_EQ(w->accessibleDescription().toStdString(), c.name);
        // A control without the property yields an invalid QVariant, whose string is empty, so it
        // matches the "" in the table. A callback added by mistake to such a control fails here.
        EXPECT_EQ(w->property("callback").toString().toStdString(), c.callback);

        // Controls the code never addresses still carry a number, so callbacks receive one.
        const int number = w->property("control").toInt();
        // toInt() gives 0 for a missing or non-numeric property, so this also catches a control
        // that was never numbered.
        EXPECT_GT(number, 0);
        EXPECT_TRUE(ControlExists(*c.panel, number));
        if (c.number > 0) {
            EXPECT_EQ(number, c.number);
        }
        int i = 0;
        double d = 0;
        std::string s;
        // Each kind is probed with a service it must serve. For most kinds only the return code
        // matters, since the contents depend on the state at start; they are checked in the tests
        // further down.
        switch (c.value) {
            case Value::Int:
                EXPECT_EQ(GetCtrlVal(*c.panel, number, i), 0);
                break;
            case Value::Double:
                EXPECT_EQ(GetCtrlVal(*c.panel, number, d), 0);
                break;
            case Value::Text:
                EXPECT_EQ(GetCtrlVal(*c.panel, number, s), 0);
                break;
            case Value::Label:
                EXPECT_EQ(GetCtrlAttribute(*c.panel, number, ATTR_LABEL_TEXT, s), 0);
                // A button has no value to read, so its caption stands in for one and must not be
                // blank.
                EXPECT_FALSE(s.empty());
                break;
            case Value::Colour:
                EXPECT_EQ(GetCtrlAttribute(*c.panel, number, ATTR_ON_COLOR, i), 0);
                // The LED has a colour but no value, so reading one has to be refused with a
                // negative code.
                EXPECT_LT(GetCtrlVal(*c.panel, number, s), 0);
                break;
            case Value::Rows:
                EXPECT_EQ(GetNumTableRows(*c.panel, number, i), 0);
                break;
            case Value::Axes: {
                int mode = 0;
                // The same variable receives both limits because only the return code is of
                // interest here.
                EXPECT_EQ(GetAxisScalingMode(*c.panel, number, VAL_XAXIS, mode, d, d), 0);
                break;
            }
            case Value::None:
                break;
        }
        // Numeric controls must refuse to be read as text. For example, asking ComPortSelector for
        // a string gives kUiWrongType and not the digits of the port.
        if (c.value == Value::Int || c.value == Value::Double) {
            EXPECT_EQ(GetCtrlVal(*c.panel, number, s), kUiWrongType);
        }
    }
}

// Numbers only have to be unique within one panel or page: 2 is used by MainTabs,
// ReadSettingsButton and CalibrationGraph alike. The key is therefore the pair of panel name and
// number.
TEST_F(PanelContract, NumbersAreUniqueOnEachPanelAndPage) {
    std::set<std::pair<std::string, int>> seen;
    for (const Expected& c : kContract) {
        // Reads the number from the widget, not from the table, so controls listed with -1 are
        // checked against the fixed ones as well.
        const int number = widget(c.name)->property("control").toInt();
        // insert() reports false in second when the pair is already there, which names the later
        // of the two clashing controls.
        EXPECT_TRUE(seen.insert({c.panelName, number}).second)
            << c.name << " repeats number " << number << " on " << c.panelName;
    }
}

// Compares three sources of callback names: the contract, the table that binds names to functions,
// and the program's own report of names left unbound.
TEST_F(PanelContract, EveryCallbackNameOfThePanelFileIsKnownAndTheWindowOnesAreBound) {
    std::set<std::string> inFile;
    for (const Expected& c : kContract) {
        // Several controls may share a callback, as GraphXMin and GraphXMax share
        // modify_x_min_max_value; the set keeps the name once.
        if (*c.callback != '\0') inFile.insert(c.callback);
    }
    std::set<std::string> bound;
    for (const CallbackEntry& entry : callback_table()) bound.insert(entry.name);
    const std::vector<std::string> unbound = UnboundCallbackNames();

    // What the table binds plus what is reported unbound is exactly what the file names.
    std::set<std::string> accounted(unbound.begin(), unbound.end());
    // Bound names that the contract does not mention are passed over, so the table may hold extra
    // entries. A contract name that is neither bound nor reported is missing from the result, and
    // a reported name outside the contract is one too many; either breaks the equality.
    for (const std::string& name : bound) {
        if (inFile.count(name)) accounted.insert(name);
    }
    EXPECT_EQ(accounted, inFile);
    // The comparison above would still hold if these names were merely reported as unbound, so the
    // callbacks of the two windows are required by name to be bound.
    for (const char* name :
         {"quit_program", "check_communication_window_button", "hide_communication_panel"}) {
        EXPECT_EQ(std::count(unbound.begin(), unbound.end(), name), 0) << name;
        EXPECT_EQ(bound.count(name), 1u) << name;
    }
}

// Table cells are addressed as MakePoint(column, row), both counted from 1. Each table's width is
// proved by an access one column past its last, which must fail.
TEST_F(PanelContract, TablesCarryTheirShapeCaptionsAndColours) {
    int rows = -1;
    ASSERT_EQ(GetNumTableRows(SettingsPage, SettingsTable, rows), 0);
    EXPECT_EQ(rows, 5);
    const char* captions[] = {"Firmware version", "Serial number", "IDN", "Family-ID",
                              "Zeta address"};
    // Column 1 holds the fixed captions. Their order is part of the contract: the firmware
    // version, for instance, is expected in row 1.
    for (int row = 1; row <= 5; ++row) {
        std::string text;
        ASSERT_EQ(GetTableCellVal(SettingsPage, SettingsTable, MakePoint(1, row), text), 0);
        EXPECT_EQ(text, captions[row - 1]);
    }
    std::string beyond;
    // The settings table has two columns, caption and value, so column 3 does not exist.
    EXPECT_LT(GetTableCellVal(SettingsPage, SettingsTable, MakePoint(3, 1), beyond), 0);

    ASSERT_EQ(GetNumTableRows(CalibrationPage, CalibrationTable, rows), 0);
    EXPECT_EQ(rows, 15);
    for (int row = 1; row <= 15; ++row) {
        for (int column = 1; column <= 2; ++column) {
            // The start values are ones the check rejects. A service that returned 0 without
            // filling in its output would leave -1 and "x" behind and fail.
            int colour = -1;
            std::string text = "x";
            ASSERT_EQ(GetTableCellAttribute(CalibrationPage, CalibrationTable,
                                            MakePoint(column, row), ATTR_TEXT_BGCOLOR, colour),
                      0);
            // White, as 0xRRGGBB, is the background of every calibration cell at start.
            EXPECT_EQ(colour, 0xFFFFFF) << "row " << row << " column " << column;
            ASSERT_EQ(
                GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(column, row), text),
                0);
            EXPECT_EQ(text, "");
        }
    }
    EXPECT_LT(GetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(3, 1), beyond), 0);

    ASSERT_EQ(GetNumTableRows(MeasurementPage, LoggerTable, rows), 0);
    // The logger table starts without rows, so the one inserted below becomes row 1 and gives the
    // column check a cell to write to.
    EXPECT_EQ(rows, 0);
    // Six columns: a logger row fills all of them.
    ASSERT_EQ(InsertTableRows(MeasurementPage, LoggerTable, -1, 1), 0);
    EXPECT_EQ(SetTableCellVal(MeasurementPage, LoggerTable, MakePoint(6, 1), "21.5"), 0);
    // Column 7 is one past the end. The row exists by now, so the refusal can only be about the
    // column.
    EXPECT_LT(SetTableCellVal(MeasurementPage, LoggerTable, MakePoint(7, 1), "x"), 0);
}

// Covers what a user sees before touching anything. Out variables start at values the checks
// reject, so an output left unset shows up as a failure.
TEST_F(PanelContract, InitialTextsLabelsAndLimits) {
    std::string text;
    ASSERT_EQ(GetCtrlVal(MeasurementPage, LogFilePathDisplay, text), 0);
    EXPECT_EQ(text, "no file selected");
    // The caption is read as an attribute since the button has no value.
    ASSERT_EQ(GetCtrlAttribute(MeasurementPage, StartStopLoggingButton, ATTR_LABEL_TEXT, text), 0);
    EXPECT_EQ(text, "Start Logging!");
    int length = 0;
    ASSERT_EQ(GetCtrlAttribute(ProgrammingPage, IdnInput, ATTR_MAX_ENTRY_LENGTH, length), 0);
    // The longest identification text the input accepts, in characters.
    EXPECT_EQ(length, 92);
    int toggle = -1;
    ASSERT_EQ(GetCtrlVal(MainPanel, CommWindowToggle, toggle), 0);
    // The toggle starts at 0, in step with the communication window being closed at start.
    EXPECT_EQ(toggle, 0);

    // The y axis is water content; only the x axis is ever set by the program.
    int mode = -1;
    double low = -1, high = -1;
    // The mode is checked along with the limits: a manual scale stays at 0 to 100 whatever points
    // are plotted.
    ASSERT_EQ(
        GetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_LEFT_YAXIS, mode, low, high), 0);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(low, 0.0);
    EXPECT_DOUBLE_EQ(high, 100.0);
    // The x axis is compared with the two inputs and not with fixed numbers. The starting range
    // may change in the panel file, but the graph and its inputs have to agree on it.
    ASSERT_EQ(GetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_XAXIS, mode, low, high), 0);
    double xMin = -1, xMax = -1;
    GetCtrlVal(CalibrationPage, GraphXMin, xMin);
    GetCtrlVal(CalibrationPage, GraphXMax, xMax);
    EXPECT_DOUBLE_EQ(low, xMin);
    EXPECT_DOUBLE_EQ(high, xMax);

    // The status text shows the four lines of the busy text without scrolling.
    auto* status = qobject_cast<QLabel*>(widget("StatusText"));
    // Null if the widget is not a QLabel; the checks below need its word wrap and font.
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->wordWrap());
    // Measured with the label's own font, so the bound follows the font of the machine. With a
    // line spacing of 17 pixels, for example, the minimum height has to be at least 68.
    EXPECT_GE(status->minimumHeight(), 4 * status->fontMetrics().lineSpacing());
}

// One write and the value expected back. Both are held as double so that integer and
// floating-point inputs fit one table; a double represents integers as large as 0x1000000 exactly.
struct RangeCase {
    const int* panel;
    int control;
    const char* name;
    double written;
    double read;
};

// A number outside an input's range is not an error: the write returns 0 and the control holds the
// nearest limit. Code that writes such a value must read it back to learn what was kept.
TEST_F(PanelContract, NumericInputsHoldTheirRanges) {
    // Most inputs are tried on a limit and just beyond it. The value 298 is chosen to tell
    // clamping from wrapping: clamped to a byte it reads 255, while its low eight bits alone would
    // read 42.
    const RangeCase cases[] = {
        {&MainPanel, ComPortSelector, "ComPortSelector", 256, 256},
        {&MainPanel, ComPortSelector, "ComPortSelector", 257, 256},
        {&MainPanel, ComPortSelector, "ComPortSelector", 0, 1},
        {&ProgrammingPage, AddressInput, "AddressInput", 0xFFFFFF, 0xFFFFFF},
        {&ProgrammingPage, AddressInput, "AddressInput", 0x1000000, 0xFFFFFF},
        {&ProgrammingPage, AddressInput, "AddressInput", -1, 0},
        {&ProgrammingPage, FamilyInput, "FamilyInput", 255, 255},
        {&ProgrammingPage, FamilyInput, "FamilyInput", 256, 255},
        // A byte: the operations refuse 0 and 248-255 with a message rather than the input
        // turning them into another address.
        {&ModbusPage, ModbusAddressInput, "ModbusAddressInput", 248, 248},
        {&ModbusPage, ModbusAddressInput, "ModbusAddressInput", 0, 0},
        {&ModbusPage, ModbusAddressInput, "ModbusAddressInput", 298, 255},
        {&ModbusPage, NewModbusAddressInput, "NewModbusAddressInput", 255, 255},
        {&ModbusPage, NewModbusAddressInput, "NewModbusAddressInput", -1, 0},
        {&CalibrationPage, GraphXMin, "GraphXMin", 100000, 100000},
        {&CalibrationPage, GraphXMax, "GraphXMax", -5, 0},
        {&MeasurementPage, LogIntervalInput, "LogIntervalInput", 0.1, 0.1},
        {&MeasurementPage, LogIntervalInput, "LogIntervalInput", 0.0, 0.1},
        {&MeasurementPage, LogIntervalInput, "LogIntervalInput", 86400, 86400},
        {&MeasurementPage, LogIntervalInput, "LogIntervalInput", 90000, 86400},
    };
    for (const RangeCase& c : cases) {
        // The same input appears in several rows, so the trace carries the written value too, for
        // example "FamilyInput <- 256.000000".
        SCOPED_TRACE(std::string(c.name) + " <- " + std::to_string(c.written));
        const bool isDouble = c.control == GraphXMin || c.control == GraphXMax ||
                              (c.panel == &MeasurementPage && c.control == LogIntervalInput);
        if (isDouble) {
            ASSERT_EQ(SetCtrlVal(*c.panel, c.control, c.written), 0);
            double value = -1;
            ASSERT_EQ(GetCtrlVal(*c.panel, c.control, value), 0);
            // Compares within a few units of the last place, as 0.1 has no exact binary form.
            EXPECT_DOUBLE_EQ(value, c.read);
        } else {
            // The cast picks the integer form of the call, because the table stores its numbers as
            // double.
            ASSERT_EQ(SetCtrlVal(*c.panel, c.control, static_cast<int>(c.written)), 0);
            int value = -1;
            ASSERT_EQ(GetCtrlVal(*c.panel, c.control, value), 0);
            EXPECT_EQ(value, static_cast<int>(c.read));
        }
    }
}

}  // namespace
