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

#include "app/callback_table.h"
#include "app/com_port_label.h"
#include "app/logger_timer.h"
#include "app/port_watch.h"
#include "bench_support.h"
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
    for (int index = 0; index < 5; ++index) {
        int handle = 0;
        GetPanelHandleFromTabPage(MainPanel, MainTabs, index, handle);
    }
    RecallPanelState(MainPanel, PanelStatePath("Solvanti_V1_settings.set").c_str(), 0);
    phase("RecallPanelState");
    show_com_port_device();
    port_lister.join();
    phase("COM port label (port list made meanwhile)");
    start_port_watch();
    phase("port watch (its first look at the ports)");
    NewAsyncTimer(0.1, -1, 0, logger_tick_function(), nullptr);
    phase("logger timer");
    DisplayPanel(MainPanel);
    phase("DisplayPanel");
    RunUserInterface();
    stop_port_watch();
    std::printf("  %-40s %7.1f ms\n", "total, process start excluded",
                (bench::now_s() - start) * 1e3);
    return 0;
}
