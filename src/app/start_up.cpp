#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_controls.h"
#include "app/callback_table.h"
#include "app/com_port_label.h"
#include "app/comm_log_callbacks.h"
#include "app/command_line.h"
#include "app/contract_check.h"
#include "app/logger_timer.h"
#include "app/panel_file_notes.h"
#include "app/port_watch.h"
#include "app/state_file.h"
#include "app/window_callbacks.h"
#include "calibration/curve_plot.h"
#include "logger/logger_control.h"
#include "logger/logger_outputs.h"
#include "operations/operation_steps.h"
#include "panel/panel_contract.h"
#include "panel/panel_widgets.h"
#include "platform/serial.h"
#include "platform/timer.h"
#include "ui/ui.h"

namespace {

constexpr const char* kProgramName = "solvanti-config";
constexpr const char* kPanelFileName = "Solvanti_Configuration_Tool_V1.uir";

std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += ", ";
        }
        text += item;
    }
    return text;
}

const char* load_problem(int code) {
    switch (code) {
        case kUiFileError:
            return "the file is missing, unreadable or not a valid panel file";
        case kUiPanelNotFound:
            return "the file has no such panel";
        case kUiNotInitialised:
            return "the user interface is not initialised";
        default:
            return "unexpected error";
    }
}

// One line that names the file, the panel and the problem: the technician's only clue when
// the window never appears.
int load_panel_or_report(int panelNumber, const char* what) {
    RegisterPanelWidgets();  // the classes of our own that the panel file names
    const int handle = LoadPanel(0, kPanelFileName, panelNumber);
    if (handle < 0) {
        const std::string detail = take_panel_file_notes();
        std::fprintf(stderr, "%s: cannot load panel %d (%s) from %s: %s (code %d%s%s)\n",
                     kProgramName, panelNumber, what, kPanelFileName, load_problem(handle), handle,
                     detail.empty() ? "" : "; ", detail.c_str());
    }
    return handle;
}

void take_page_handles() {
    int* pages[] = {&SettingsPage, &ProgrammingPage, &CalibrationPage, &MeasurementPage,
                    &ModbusPage};
    for (int index = 0; index < 5; ++index) {
        int handle = 0;
        if (GetPanelHandleFromTabPage(MainPanel, MainTabs, index, handle) == 0) {
            *pages[index] = handle;
        }
    }
}

// Column 1 keeps the captions of the panel file; column 2 holds values of the last reading
// only, which must not look current in a new run.
void prepare_settings_table() {
    int rows = 0;
    if (GetNumTableRows(SettingsPage, SettingsTable, rows) != 0) {
        return;
    }
    for (int row = 1; row <= rows; ++row) {
        SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), "");
        for (int column = 1; column <= 2; ++column) {
            SetTableCellAttribute(SettingsPage, SettingsTable, MakePoint(column, row),
                                  ATTR_CELL_JUSTIFY, VAL_CENTER_LEFT_JUSTIFIED);
        }
    }
}

void report_incomplete_panel_file() {
    // Warnings of the reader about a file that loaded all the same.
    const std::string notes = take_panel_file_notes();
    if (!notes.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgramName, kPanelFileName, notes.c_str());
    }
    const std::vector<std::string> unbound = UnboundCallbackNames();
    if (!unbound.empty()) {
        std::fprintf(stderr, "%s: the panel file names callbacks the program does not have: %s\n",
                     kProgramName, join(unbound).c_str());
    }
    const std::vector<std::string> missing = MissingContractParts();
    if (!missing.empty()) {
        std::fprintf(stderr, "%s: %s lacks: %s\n", kProgramName, kPanelFileName,
                     join(missing).c_str());
    }
}

void clear_status_texts() {
    SetCtrlVal(MainPanel, StatusText, "");
    SetCtrlVal(MainPanel, ModeHintText, "");
}

void discard_panel(int& handle) {
    if (handle > 0) {
        DiscardPanel(handle);
    }
    handle = 0;
}

void forget_page_handles() {
    SettingsPage = ProgrammingPage = CalibrationPage = MeasurementPage = ModbusPage = 0;
}

}  // namespace

int start_up(int& argc, char** argv, StartUpStep step) {
    const auto done = [step](const char* name) {
        if (step != nullptr) step(name);
    };
    if (InitUserInterface(argc, argv) != 0) {
        std::fprintf(stderr, "%s: cannot start the user interface (no display?)\n", kProgramName);
        return -1;
    }
    done("InitUserInterface (QApplication)");
    RegisterCallbacks(callback_table());
    SetPopupWaitObserver(status_waits_for_user);
    // The port label needs the system's port list, which takes as long to make as the panels
    // take to load: made meanwhile on a thread of its own, the window comes up that much sooner.
    std::thread port_lister(RefreshComPortList);
    struct JoinLister {
        std::thread& t;
        ~JoinLister() { t.join(); }
    } join_lister{port_lister};

    MainPanel = load_panel_or_report(kMainPanelNumber, "main window");
    if (MainPanel < 0) {
        MainPanel = 0;
        return -1;
    }
    done("LoadPanel main (parse the panel file)");
    CommPanel = load_panel_or_report(kCommPanelNumber, "communication window");
    if (CommPanel < 0) {
        CommPanel = 0;
        discard_panel(MainPanel);
        return -1;
    }
    done("LoadPanel communication window");
    take_page_handles();
    report_incomplete_panel_file();
    done("page handles and the panel file's notes");

    // A missing, damaged or foreign state file leaves the panel file's values: nothing to say.
    RecallPanelState(MainPanel, PanelStatePath(kPanelStateFileName).c_str(), kPanelStateIndex);
    done("RecallPanelState");

    prepare_settings_table();
    // Reading the calibration table builds its page, which the first paint does not show.
    CallWhenPageBuilt(CalibrationPage, solvanti::calibration::plot_restored_curve);
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourIdle);
    // Beside a grey lamp an old "Error!" would read as the result of something just done.
    clear_status_texts();
    // The communication window starts hidden whatever the saved state held.
    SetCtrlVal(MainPanel, CommWindowToggle, 0);

    recall_comm_log_options();
    recall_log_format();
    recall_logger_protocol();
    forget_communication_window_place();

    SetPanelCloseCallback(MainPanel, main_panel_close_requested);
    SetPanelCloseCallback(CommPanel, comm_panel_close_requested);
    InstallCtrlCallback(MainPanel, ComPortSelector, com_port_selector_changed, nullptr);
    // An operation that waits on a silent sensor can be ended, and the program left, at once.
    SetCancelControl(MainPanel, CancelButton);
    SetQuitControl(MainPanel, QuitButton);
    InstallCtrlCallback(MainPanel, PortPicker, port_picker_chosen, nullptr);
    InstallCtrlCallback(MainPanel, FindSensorButton, find_sensor_on_ports, nullptr);
    InstallCtrlCallback(MainPanel, FindResultTable, find_result_chosen, nullptr);
    done("set-up after the panel state");
    start_port_watch();
    done("port watch (its first look at the ports)");

    logger_timer = NewAsyncTimer(0.1, -1, 0, logger_tick_function(), nullptr);
    if (logger_timer < 0) {
        std::fprintf(stderr,
                     "%s: cannot create the logger's timer (code %d); logging will not run\n",
                     kProgramName, logger_timer);
    }
    done("logger timer");

    // Where the user left it; the first time, where the window manager puts it.
    RecallPanelPlacement(MainPanel, kMainWindowPlace);
    done("RecallPanelPlacement");
    DisplayPanel(MainPanel);
    done("DisplayPanel");
    return 0;
}

void shut_down() {
    // Quitting while logging: the timer stops and a running tick finishes its row and its line
    // while the panels and cross-thread calls still serve it; then the log file is closed.
    end_logging_for_shutdown();
    // Then refuse calls from other threads, so that any tick still waiting on the UI is
    // released, and wait for every tick to end; only then may the panels go.
    CloseCrossThreadCalls();
    stop_port_watch();
    DiscardAllAsyncTimers();
    logger_timer = 0;
    forget_page_handles();
    discard_panel(CommPanel);
    discard_panel(MainPanel);
}

int solvanti_main(int argc, char** argv) {
    // Answered before any window or display is asked for: works over ssh and in scripts.
    const CommandLine command_line = parse_command_line(argc, argv);
    if (command_line.action == CommandLineAction::kPrintAndExit) {
        std::fputs(command_line.text.c_str(), stdout);
        return 0;
    }
    if (start_up(argc, argv) != 0) {
        return -1;
    }
    RunUserInterface();
    shut_down();
    return 0;
}
