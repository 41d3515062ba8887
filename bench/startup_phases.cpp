// Where the tool's start-up goes: the steps of start_up, made one by one with the same platform
// calls, each timed, then the first paint. A diagnostic beside startup_bench (which times the
// real start_up as a whole); if start_up changes, this follows it by hand.
//   startup_phases   (on a display: bench.sh runs it under xvfb-run, several times, and prints
//                     each step's median beside the start-up figures)
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app_controls.h"
#include "app/callback_table.h"
#include "app/com_port_label.h"
#include "app/comm_log_callbacks.h"
#include "app/logger_timer.h"
#include "app/port_watch.h"
#include "app/state_file.h"
#include "app/window_callbacks.h"
#include "bench_support.h"
#include "calibration/curve_plot.h"
#include "logger/logger_control.h"
#include "logger/logger_outputs.h"
#include "panel/panel_contract.h"
#include "panel/panel_widgets.h"
#include "platform/serial.h"
#include "platform/timer.h"
#include "ui/ui.h"

namespace {

double g_mark = 0;
void phase(const char* what) {
    const double now = bench::now_s();
    std::printf("  %-40s %7.1f ms\n", what, (now - g_mark) * 1e3);
    // For bench.sh, which takes the median of several starts.
    std::printf("PHASE|%s|%.2f\n", what, (now - g_mark) * 1e3);
    g_mark = now;
}

class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                phase("event loop to first paint done");
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const double start = bench::now_s();
    g_mark = start;
    std::printf("startup_phases:\n");
    if (InitUserInterface(argc, argv) != 0) return 1;
    phase("InitUserInterface (QApplication)");
    qApp->installEventFilter(new FirstPaint);
    RegisterCallbacks(callback_table());
    std::thread port_lister(RefreshComPortList);  // as start_up does: beside the panel loading
    RegisterPanelWidgets();
    MainPanel = LoadPanel(0, "Solvanti_Configuration_Tool_V1.uir", kMainPanelNumber);
    phase("LoadPanel main (parse the panel file)");
    CommPanel = LoadPanel(0, "Solvanti_Configuration_Tool_V1.uir", kCommPanelNumber);
    phase("LoadPanel communication window");
    int* pages[] = {&SettingsPage, &ProgrammingPage, &CalibrationPage, &MeasurementPage,
                    &ModbusPage};
    for (int index = 0; index < 5; ++index)
        GetPanelHandleFromTabPage(MainPanel, MainTabs, index, *pages[index]);
    RecallPanelState(MainPanel, PanelStatePath(kPanelStateFileName).c_str(), kPanelStateIndex);
    phase("RecallPanelState");
    // The rest of start_up's set-up, in its order: the settings table's values cleared, the
    // restored curve left to its page, the status texts, the options of other pages and
    // windows, the callbacks installed.
    int rows = 0;
    GetNumTableRows(SettingsPage, SettingsTable, rows);
    for (int row = 1; row <= rows; ++row) {
        SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), "");
        for (int column = 1; column <= 2; ++column)
            SetTableCellAttribute(SettingsPage, SettingsTable, MakePoint(column, row),
                                  ATTR_CELL_JUSTIFY, VAL_CENTER_LEFT_JUSTIFIED);
    }
    CallWhenPageBuilt(CalibrationPage, solvanti::calibration::plot_restored_curve);
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourIdle);
    SetCtrlVal(MainPanel, StatusText, "");
    SetCtrlVal(MainPanel, ModeHintText, "");
    SetCtrlVal(MainPanel, CommWindowToggle, 0);
    recall_comm_log_options();
    recall_log_format();
    recall_logger_protocol();
    SetPanelCloseCallback(MainPanel, main_panel_close_requested);
    SetPanelCloseCallback(CommPanel, comm_panel_close_requested);
    InstallCtrlCallback(MainPanel, ComPortSelector, com_port_selector_changed, nullptr);
    SetCancelControl(MainPanel, CancelButton);
    SetQuitControl(MainPanel, QuitButton);
    InstallCtrlCallback(MainPanel, PortPicker, port_picker_chosen, nullptr);
    InstallCtrlCallback(MainPanel, FindSensorButton, find_sensor_on_ports, nullptr);
    InstallCtrlCallback(MainPanel, FindResultTable, find_result_chosen, nullptr);
    phase("set-up after the panel state");
    show_com_port_device();
    port_lister.join();
    phase("COM port label (port list made meanwhile)");
    start_port_watch();
    phase("port watch (its first look at the ports)");
    NewAsyncTimer(0.1, -1, 0, logger_tick_function(), nullptr);
    phase("logger timer");
    RecallPanelPlacement(MainPanel, kMainWindowPlace);
    phase("RecallPanelPlacement");
    DisplayPanel(MainPanel);
    phase("DisplayPanel");
    RunUserInterface();
    stop_port_watch();
    std::printf("  %-40s %7.1f ms\n", "total, process start excluded",
                (bench::now_s() - start) * 1e3);
    return 0;
}
