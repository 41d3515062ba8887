// Shows one page of the main window (or the communication window) after the real start-up,
// filled with sample texts of the lengths the operations write, for a look at the layout:
//   app_screenshot <0..4 | comm | about | file | picker> [seconds]
// "picker" presents three adapters through the port list's seam and opens the port picker.
// It then ends without saving any state. Run it with XDG_CONFIG_HOME pointing at a scratch
// folder so that no saved state of a real run is used.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "panel/panel_contract.h"
#include "platform/port_list.h"
#include "ui/ui.h"

namespace {

// Top-level widgets are tried in turn, each by its own name before its descendants, and the first
// match wins. With no match the result is null, which qobject_cast passes on as null.
QWidget* find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name)) return w;
    }
    return nullptr;
}

// Fills the controls directly, with no sensor or serial exchange behind the values. main calls it
// after start_up has succeeded.
void fillSamples() {
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourBusy);
    SetCtrlVal(MainPanel, StatusText, "Communication\nin progress!\n\nPlease Wait!");

    const char* settings[] = {"V1.07", "00123456", "SOLVANTI-FIELD-7", "1A", "00012A"};
    // Points are (column, row), counted from 1, while the C array counts from 0: row 4 takes
    // settings[3], "1A".
    for (int row = 1; row <= 5; ++row) {
        SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), settings[row - 1]);
    }

    SetCtrlVal(ProgrammingPage, IdnInput, "SOLVANTI-FIELD-7");
    // The same values as in the settings table, given here as numbers: 0x12A for "00012A" and 0x1A
    // for "1A".
    SetCtrlVal(ProgrammingPage, AddressInput, 0x12A);
    SetCtrlVal(ProgrammingPage, FamilyInput, 0x1A);

    const char* points[][2] = {{"812", "0.0"},   {"1500", "5.5"},   {"4200", "18.2"},
                               {"9000", "31.0"}, {"15000", "42.5"}, {"24000", "55.0"}};
    std::vector<double> x, y;
    for (int row = 1; row <= 6; ++row) {
        SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, row), points[row - 1][0]);
        SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, row), points[row - 1][1]);
        // The plotted numbers are parsed from the cell texts, so the graph cannot drift from the
        // table when a sample point is changed.
        x.push_back(std::atof(points[row - 1][0]));
        y.push_back(std::atof(points[row - 1][1]));
    }
    PlotXY(CalibrationPage, CalibrationGraph, x.data(), y.data(), static_cast<int>(x.size()),
           VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE, VAL_EMPTY_SQUARE, VAL_SOLID, 1, 0x0000FF);
    // The limits are the first and last x of the sample points. They stand here and again in the
    // two range inputs, so a change to the points has to be carried into both places.
    SetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_XAXIS, VAL_MANUAL, 812, 24000);
    SetCtrlVal(CalibrationPage, GraphXMin, 812.0);
    SetCtrlVal(CalibrationPage, GraphXMax, 24000.0);

    SetCtrlVal(MeasurementPage, CountsDisplay, "8123");
    SetCtrlVal(MeasurementPage, WaterContentDisplay, "23.45");
    SetCtrlVal(MeasurementPage, TemperatureDisplay, "21.5");
    SetCtrlVal(MeasurementPage, SupplyVoltageDisplay, "Error!");
    SetCtrlVal(MeasurementPage, LogFilePathDisplay,
               "/home/technician/measurements/field-7/solvanti_log_2024-05-03.csv");
    for (int row = 1; row <= 4; ++row) {
        // The time is completed by one digit, "14:02:01" to "14:02:04", which works up to row 9.
        // Row 3 carries an error text in place of a temperature, so that both kinds of cell can be
        // seen.
        const std::vector<std::string> cells = {std::to_string(row),
                                                "05.03.2017",
                                                "14:02:0" + std::to_string(row),
                                                "8123",
                                                "23.45",
                                                row == 3 ? "Error" : "21.5"};
        AppendTableRow(MeasurementPage, LoggerTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
    }

    SetCtrlVal(ModbusPage, ModbusCountsDisplay, "8123");
    SetCtrlVal(ModbusPage, ModbusWaterContentDisplay, "23.45");
    SetCtrlVal(ModbusPage, ModbusTemperatureDisplay, "error");
    ResetTextBox(ModbusPage, ModbusLog, "Reading counts via MODBUS protocol...\n\n");
    SetCtrlVal(ModbusPage, ModbusLog, "PC --> Sensor: 01 03 00 03 00 01 74 0A\n");
    // The data bytes 1F BB are 0x1FBB = 8123, the count shown in this line and in the display
    // above.
    SetCtrlVal(ModbusPage, ModbusLog, "Sensor --> PC: 01 03 02 1F BB F5 A5\n\nCounts: 8123\n");

    ResetTextBox(CommPanel, CommLog, "Read all parameters from Solvanti:\n\n");
    SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetFirmwareVersion!\n");
    SetCtrlVal(CommPanel, CommLog, "Sensor --> PC:V1.07\n\nFirmwareVersion successfully read!\n\n");
    SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetSerialNumber!\n");
    SetCtrlVal(CommPanel, CommLog, "Sensor --> PC: Error!\n\n");
}

}  // namespace

// Sets up the start-up, the samples and the timers first; the timers fire once an event loop runs.
// Returns 2 for a missing argument and 1 when start_up fails.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_screenshot <0..4|comm|about|file|picker> [seconds]\n");
        return 2;
    }
    const std::string what = argv[1];
    const bool comm = what == "comm";
    const bool picker = what == "picker";
    // Only a one-character argument is read as a tab index: "3" gives 3, while words such as
    // "comm" leave the first tab, 0.
    const int page = what.size() == 1 ? std::atoi(argv[1]) : 0;
    if (picker) {
        // Installed before start_up, so that a port listing made during start-up already gets
        // these entries. The last one has only a path and a name, which shows how sparse details
        // look.
        solvanti::serial::set_port_lister([] {
            return std::vector<solvanti::serial::PortInfo>{
                {"/dev/ttyUSB0", "ttyUSB0", "FT232R USB UART", "FTDI", "0403:6001", "A10KQ3ZP",
                 "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
                {"/dev/ttyUSB1", "ttyUSB1", "USB Serial", "QinHeng", "1a86:7523", "",
                 "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"},
                {"/dev/ttyS0", "ttyS0", "", "", "", "", ""}};
        });
    }
    // Counted from when the closing timer is set, after start_up, not from the launch. It should
    // exceed the delays below: with "picker 1" the program quits at about 1.2 s, before the popup
    // is due at 1.5 s.
    const double seconds = argc > 2 ? std::atof(argv[2]) : 4.0;
    if (start_up(argc, argv) != 0) return 1;
    fillSamples();
    if (auto* tabs = qobject_cast<QTabWidget*>(find("MainTabs"))) tabs->setCurrentIndex(page);
    // The window manager needs a moment to frame the main window before the others open
    // beside it; each opens as the user would open it.
    if (comm) {
        QTimer::singleShot(800, [] {
            if (auto* toggle = qobject_cast<QAbstractButton*>(find("CommWindowToggle")))
                toggle->click();
        });
    } else if (what == "about") {
        QTimer::singleShot(800, [] {
            if (auto* about = find("MainPanel")->findChild<QAction*>("AboutAction"))
                about->trigger();
        });
    } else if (what == "file") {
        // The word "file" left page at 0, so the tab with the curve is chosen here, before the
        // click.
        if (auto* tabs = qobject_cast<QTabWidget*>(find("MainTabs"))) tabs->setCurrentIndex(2);
        QTimer::singleShot(800, [] {
            if (auto* save = qobject_cast<QAbstractButton*>(find("SaveCurveFileButton")))
                save->click();
        });
    }
    if (picker) {
        QTimer::singleShot(1500, [] {
            if (auto* box = qobject_cast<QComboBox*>(find("PortPicker"))) box->showPopup();
        });
    }
    // Ends whatever is open then, a dialog included.
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] {
        // A modal dialog may be running its own event loop inside the click that opened it.
        // Closing it first and quitting 200 ms later gives that loop time to return.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        QTimer::singleShot(200, [] { QuitUserInterface(0); });
    });
    // Blocks until the timer above calls QuitUserInterface; shut_down must come after it, when the
    // interface is no longer running.
    RunUserInterface();
    shut_down();
    return 0;
}
