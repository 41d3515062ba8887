// Runs the real program against the simulator, performs one operation and shows the page it
// fills, for a photograph under a virtual display:
//   operations_screenshot <settings | modbus | exception | comm | address | in_use | backups |
//                          restore> [seconds]
// It starts solvanti-sim (beside this program) on a pseudo-terminal as COM 9, prints "ready"
// once the operation has ended and the page is shown, keeps the window up for the given seconds
// (default 6) and ends without saving any state. Run it with XDG_CONFIG_HOME pointing at a
// scratch folder.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "calibration/calibration_callbacks.h"
#include "operations/operations.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t start_simulator(const std::string& sim, const std::string& link, const char* fault) {
    std::string a0 = sim, a1 = "--link", a2 = link, a3 = "--steady", a4 = "--fault", a5 = fault;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, sim.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    for (int i = 0; i < 500 && !fs::exists(link); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(link) ? pid : -1;
}

void select_page(int index) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* tabs = top->findChild<QTabWidget*>("MainTabs")) tabs->setCurrentIndex(index);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scene = argc > 1 ? argv[1] : "settings";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 6;
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path dir = fs::temp_directory_path() / ("solvanti-shot-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "com9").string();
    setenv("SOLVANTI_COM9", link.c_str(), 1);
    // Backups go to the scratch folder, never to the user's.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    // "exception": the switch to Modbus meets a sensor that answers every request with an
    // exception response.
    const pid_t sim = start_simulator((bin / "solvanti-sim").string(), link,
                                      scene == "exception" ? "exception_response"
                                      : scene == "silent"  ? "silent"
                                                           : "none");
    if (sim <= 0) {
        std::fprintf(stderr, "operations_screenshot: the simulator did not start\n");
        return 1;
    }

    // "in_use": solvanti-cli measures on the port, so the window's read is refused.
    pid_t holder = -1;
    if (scene == "in_use") {
        std::string c0 = (bin / "solvanti-cli").string(), c1 = "--port", c2 = "9", c3 = "measure",
                    c4 = "--count", c5 = "40", c6 = "--every", c7 = "0.5";
        char* cargv[] = {c0.data(), c1.data(), c2.data(), c3.data(), c4.data(),
                         c5.data(), c6.data(), c7.data(), nullptr};
        if (posix_spawn(&holder, c0.c_str(), nullptr, nullptr, cargv, environ) != 0) holder = -1;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    int code = start_up(argc, argv);
    if (code == 0) {
        // The scenes show the operations' outcomes, not the question before them.
        SetPreference("programming/askFirst", 0);
        SetCtrlVal(MainPanel, ComPortSelector, 9);
        QTimer::singleShot(200, [&] {
            if (scene == "address") {
                // A reading at an address no sensor can have: the refusal's pop-up waits for the
                // user, so "ready" comes first and the pop-up is closed at the end.
                select_page(4);
                SetCtrlVal(ModbusPage, ModbusAddressInput, 248);
                std::printf("ready\n");
                std::fflush(stdout);
                QTimer::singleShot(seconds * 1000, [] {
                    if (QWidget* popup = QApplication::activeModalWidget()) popup->close();
                    QuitUserInterface(0);
                });
                read_counts_via_modbus(ModbusPage, ReadCountsButton, EVENT_COMMIT, nullptr, 0, 0);
                return;
            }
            if (scene == "backups" || scene == "restore") {
                // The Backups... list with Load and Restore, after one programming left a
                // backup; "restore" presses Restore and shows the question with old -> new.
                select_page(1);
                SetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, 1);
                SetCtrlVal(ProgrammingPage, IdnInput, "Field 7 probe");
                program_idn(ProgrammingPage, 2, EVENT_COMMIT, nullptr, 0, 0);
                SetPreference("programming/askFirst", 1);
                QTimer::singleShot(1500, [&] {
                    QWidget* list = QApplication::activeModalWidget();
                    if (scene == "restore" && list != nullptr) {
                        for (auto* b : list->findChildren<QAbstractButton*>()) {
                            if (b->text() == "Restore") b->click();
                        }
                        QTimer::singleShot(1000, [] {
                            std::printf("ready\n");
                            std::fflush(stdout);
                        });
                    } else {
                        std::printf("ready\n");
                        std::fflush(stdout);
                    }
                    QTimer::singleShot(seconds * 1000, [] {
                        while (QWidget* popup = QApplication::activeModalWidget()) popup->close();
                        QuitUserInterface(0);
                    });
                });
                show_backups(ProgrammingPage, 0, EVENT_COMMIT, nullptr, 0, 0);
                SetPreference("programming/askFirst", 0);
                return;
            }
            if (scene == "modbus" || scene == "exception") {
                select_page(4);
                SetCtrlVal(ModbusPage, ModbusAddressInput, 1);
                switch_to_MODBUS(ModbusPage, SwitchToModbusButton, EVENT_COMMIT, nullptr, 0, 0);
            } else if (scene == "silent") {
                // A sensor that says nothing: the reading gives up after its first command and
                // the line beside the status says why.
                select_page(0);
                ReadAllSettingsFromSensor(SettingsPage, ReadSettingsButton, EVENT_COMMIT, nullptr,
                                          0, 0);
            } else if (scene == "comm") {
                // Two operations: the dialogue shows the last, the history both.
                select_page(0);
                ReadAllSettingsFromSensor(SettingsPage, ReadSettingsButton, EVENT_COMMIT, nullptr,
                                          0, 0);
                SetCtrlVal(ProgrammingPage, IdnInput, "Field 7 probe");
                select_page(1);
                program_idn(ProgrammingPage, 2, EVENT_COMMIT, nullptr, 0, 0);
                SetCtrlVal(MainPanel, CommWindowToggle, 1);
                DisplayPanel(CommPanel);
            } else {
                select_page(0);
                ReadAllSettingsFromSensor(SettingsPage, ReadSettingsButton, EVENT_COMMIT, nullptr,
                                          0, 0);
            }
            std::printf("ready\n");
            std::fflush(stdout);
            QTimer::singleShot(seconds * 1000, [] { QuitUserInterface(0); });
        });
        RunUserInterface();
        shut_down();
    }
    if (holder > 0) {
        kill(holder, SIGTERM);
        waitpid(holder, nullptr, 0);
    }
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return code == 0 ? 0 : 1;
}
