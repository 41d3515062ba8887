// The UI services an operation calls around each exchange, one by one, in the real window
// offscreen with the communication window open: what each costs on the UI thread when it is
// made (the repaint it causes comes later, in the wait hook, and is timed apart). A text box
// takes its text on the next turn of the event loop: its call is the queueing, and putting
// the text into the document is part of the repaint after it.
//   ui_calls_bench [repeats]   (default 200)
// Figures only: where an operation's time before and after its exchanges goes.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_app.h"
#include "bench_support.h"
#include "calibration/calibration_rows.h"
#include "calibration/curve_plot.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace {

// `prepare` runs untimed before each call (with its repaint), to start from an operation's state.
void time_call(const char* what, int repeats, const std::function<void(int)>& call,
               const std::function<void(int)>& prepare = {}) {
    std::vector<double> call_us, paint_us;
    for (int i = 0; i < repeats; ++i) {
        if (prepare) {
            prepare(i);
            ProcessDrawEvents();
        }
        const double t0 = bench::now_s();
        call(i);
        const double t1 = bench::now_s();
        ProcessDrawEvents();
        call_us.push_back((t1 - t0) * 1e6);
        paint_us.push_back((bench::now_s() - t1) * 1e6);
    }
    std::printf("%-44s call median %8.1f us  p90 %8.1f us   repaint after it median %8.1f us\n",
                what, bench::median(call_us), bench::percentile(call_us, 0.9),
                bench::median(paint_us));
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    int qt_argc = 1;
    char name[] = "ui_calls_bench";
    char* qt_argv[] = {name, nullptr};
    if (!bench::start_app(qt_argc, qt_argv, 7, "/nonexistent")) return 1;
    DisplayPanel(CommPanel);
    DisplayPanel(SettingsPage);
    ProcessDrawEvents();

    time_call("nothing (ProcessDrawEvents alone)", repeats, [](int) {});
    // Every call changes what is shown (a repeated value could cost nothing).
    time_call("StatusLed colour + StatusText", repeats, [](int i) {
        SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, i % 2 ? kColourBusy : kColourOk);
        SetCtrlVal(MainPanel, StatusText,
                   i % 2 ? "Communication\nin progress!\n\nPlease Wait!" : "OK!");
    });
    time_call("ResetTextBox(CommLog, title)", repeats, [](int i) {
        ResetTextBox(CommPanel, CommLog,
                     i % 2 ? "Read all parameters from Solvanti:\n\n" : "Program IDN:\n\n");
    });
    // As in an operation: a fresh log, then some twenty lines.
    time_call(
        "append a line to CommLog (up to 20 lines)", repeats,
        [](int) { SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetFirmwareVersion!\n"); },
        [](int i) {
            if (i % 20 == 0) ResetTextBox(CommPanel, CommLog, "Read all parameters:\n\n");
        });
    time_call(
        "append 3 characters to ModbusLog (up to 20)", repeats,
        [](int) { SetCtrlVal(ModbusPage, ModbusLog, " 5A"); },
        [](int i) {
            if (i % 20 == 0) {
                DisplayPanel(ModbusPage);
                ResetTextBox(ModbusPage, ModbusLog, "Switch to Zeta-Communication Mode:\n\n");
            }
        });
    DisplayPanel(SettingsPage);
    ResetTextBox(CommPanel, CommLog, "");
    time_call("SetTableCellVal(SettingsTable)", repeats, [](int i) {
        SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, 1), i % 2 ? "V1.03" : "");
    });
    time_call("dim + undim a button", repeats, [](int) {
        SetCtrlAttribute(SettingsPage, ReadSettingsButton, ATTR_DIMMED, 1);
        SetCtrlAttribute(SettingsPage, ReadSettingsButton, ATTR_DIMMED, 0);
    });
    int port = 0;
    time_call("GetCtrlVal(ComPortSelector)", repeats,
              [&](int) { GetCtrlVal(MainPanel, ComPortSelector, port); });

    // Reading the curve logs the reply, its longest line, in one append.
    time_call(
        "append the curve's reply to CommLog", repeats,
        [](int) {
            SetCtrlVal(CommPanel, CommLog,
                       "Sensor --> PC: 0,0.0,500,4.1,1000,8.2,1500,12.3,2000,16.4,2500,20.5,3000,"
                       "25.0,3500,29.6,4000,34.2,4500,39.0,5200,48.0,6000,55.5,7000,61.0,8500,"
                       "66.5,10000,70.0\n\n\n\nControl Points successfully read!");
        },
        [](int) {
            ResetTextBox(CommPanel, CommLog, "Read Calibration Points:\n\n");
            SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetCPs!\n");
        });

    // What reading the curve does after its reply: the table filled (15 rows, the same call
    // that empties it), the graph drawn afresh from the table. Two curves in turn, so every call
    // changes the table and the graph; then the same curve again, as a second read of one
    // sensor gives.
    namespace cal = solvanti::calibration;
    DisplayPanel(CalibrationPage);
    ProcessDrawEvents();
    auto curve = [](int i) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int row = 1; row <= 15; ++row) {
            rows.emplace_back(std::to_string(1000 * row + (i % 2) * 37),
                              bench::format("%.1f", 2.5 * row + (i % 2)));
        }
        return rows;
    };
    time_call("curve table filled, 15 rows (one call)", repeats,
              [&](int i) { cal::write_table_texts(curve(i)); });
    time_call(
        "curve table emptied (one call)", repeats, [](int) { cal::write_table_texts({}); },
        [&](int i) { cal::write_table_texts(curve(i)); });
    time_call("curve table: 15 rows read", repeats, [](int) { (void)cal::read_table_rows(); });
    time_call(
        "graph drawn from the table (15 points)", repeats,
        [](int) { cal::plot_calibration_curve(cal::PlotForm::kSensorRead); },
        [&](int i) { cal::write_table_texts(curve(i)); });
    time_call("graph drawn again, same curve", repeats,
              [](int) { cal::plot_calibration_curve(cal::PlotForm::kSensorRead); });
    bench::stop_app();
    return 0;
}
