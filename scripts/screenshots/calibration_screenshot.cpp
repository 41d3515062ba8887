// Shows CalibrationPage after the program's real start-up with a curve in the table, one row
// marked invalid by the row check and the graph redrawn as a table commit redraws it, for a
// look under a virtual display:   calibration_screenshot [seconds]
// Run it with XDG_CONFIG_HOME pointing at a scratch folder (calibration_screenshot.sh does).
#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>

#include "app/app.h"
#include "calibration/calibration_callbacks.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 6.0;
    if (start_up(argc, argv) != 0) return 1;

    const char* rows[][2] = {{"0", "0.0"},      {"812", "4.5"},    {"2500", "20.5"},
                             {"5200", "48.0"},  {"7000", "1.2.3"}, {"9000", "61.0"},
                             {"12000", "70.0"}, {"15000", "74,5"}};
    const int count = sizeof rows / sizeof rows[0];
    for (int row = 1; row <= count; ++row) {
        SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, row), rows[row - 1][0]);
        SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, row), rows[row - 1][1]);
        // As if the user had typed the row: the check runs, then the redraw.
        CalibrationTable_Callback(CalibrationPage, CalibrationTable, EVENT_VAL_CHANGED, nullptr,
                                  row, 2);
    }
    CalibrationTable_Callback(CalibrationPage, CalibrationTable, EVENT_COMMIT, nullptr, count, 2);

    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* tabs = top->findChild<QTabWidget*>("MainTabs")) tabs->setCurrentIndex(2);
    }
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QuitUserInterface(0); });
    RunUserInterface();
    shut_down();
    return 0;
}
