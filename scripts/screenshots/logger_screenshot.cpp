// Shows the measurement page while logging runs, after the real start-up, with an in-memory
// sensor on the line and a log file in a scratch folder, and photographs the screen:
//   xvfb-run -s "-screen 0 1280x900x24" logger_screenshot out.png [seconds]
// Run it with XDG_CONFIG_HOME pointing at a scratch folder so that no saved state of a real run
// is used. It ends without saving any state.
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "harness/app_harness.h"
#include "logger/logger_control.h"
#include "logger/logger_outputs.h"
#include "panel/panel_contract.h"
#include "platform/serial_backend.h"
#include "ui/ui.h"

namespace {

QWidget* find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name)) return w;
    }
    return nullptr;
}

// A sensor whose readings drift a little from tick to tick.
std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& bytes) {
    static int tick = 0;
    const auto command = harness::zeta_command(bytes);
    if (!command) return {};
    char text[32];
    if (*command == "GetCounts!") {
        ++tick;
        std::snprintf(text, sizeof text, "%d", 810 + tick % 5);
    } else if (*command == "GetWaterContent!") {
        std::snprintf(text, sizeof text, "%.2f", 23.40 + 0.01 * (tick % 7));
    } else if (*command == "GetTemperature!") {
        if (tick == 4) return {};  // one silent reading, shown as Error
        std::snprintf(text, sizeof text, "%.2f", 21.50 - 0.05 * (tick % 3));
    } else {
        return {};
    }
    return harness::zeta_frame(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: logger_screenshot <out.png> [seconds]\n");
        return 2;
    }
    const std::string out = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 4.0;
    static solvanti::serial::MemoryPort line;
    line.set_responder(answer);
    solvanti::serial::set_backend(&line);
    if (start_up(argc, argv) != 0) return 1;

    if (auto* tabs = qobject_cast<QTabWidget*>(find("MainTabs"))) tabs->setCurrentIndex(3);
    const std::string log_path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
        "/solvanti_logger_screenshot.csv";
    SetCtrlVal(MeasurementPage, LogFilePathDisplay, log_path.c_str());
    SetCtrlVal(MeasurementPage, LogIntervalInput, 0.5);
    // LOGGER_SHOT_BROKER=1: the CSV format and a broker that is not there, scrolled into view.
    const char* broker = std::getenv("LOGGER_SHOT_BROKER");
    const bool show_broker = broker != nullptr && broker[0] == '1';
    if (show_broker) {
        SetCtrlIndex(MeasurementPage, LogFormatSelector, 1);
        SetCtrlVal(MeasurementPage, BrokerToggle, 1);
        SetCtrlVal(MeasurementPage, BrokerUrlInput, "mqtt://127.0.0.1:9/lab");
    }
    start_stop_logger_measurement(MeasurementPage, StartStopLoggingButton, EVENT_COMMIT, nullptr, 0,
                                  0);

    int rc = 0;
    if (show_broker) {
        QTimer::singleShot(200, [] {
            auto* scroll = qobject_cast<QScrollArea*>(find("MeasurementScroll"));
            if (QWidget* group = find("BrokerGroup"); scroll != nullptr && group != nullptr) {
                scroll->ensureWidgetVisible(group);
            }
        });
    }
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr || !screen->grabWindow(0).save(QString::fromStdString(out))) {
            std::fprintf(stderr, "logger_screenshot: cannot save %s\n", out.c_str());
            rc = 1;
        }
        QuitUserInterface(0);
    });
    RunUserInterface();
    shut_down();  // quitting while logging: the timer stops, the file is closed
    solvanti::serial::set_backend(nullptr);
    // The log file was only there to be shown being written; a photograph leaves nothing behind.
    std::remove(log_path.c_str());
    std::printf("%s\n", out.c_str());
    return rc;
}
