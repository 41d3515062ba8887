// The UI services an operation calls around each exchange, one by one, in the real window
// offscreen with the communication window open: what each costs on the UI thread when it is
// made (the repaint it causes comes later, in the wait hook, and is timed apart).
//   ui_calls_bench [repeats]   (default 200)
// Figures only: where an operation's time before and after its exchanges goes.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_app.h"
#include "bench_support.h"
#include "platform/panel_contract.h"
#include "platform/ui.h"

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
    bench::stop_app();
    return 0;
}
