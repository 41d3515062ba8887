#include "logger/logger_control.h"

#include <cassert>
#include <string>

#include "logger/logger_controls.h"
#include "logger/logger_outputs.h"
#include "logger/logger_state.h"
#include "logger/logger_tick.h"
#include "operations/exchange_report.h"
#include "panel/chart.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "platform/files.h"
#include "platform/timer.h"
#include "sensor/log_line.h"
#include "ui/ui.h"

namespace {

// The path travels in a 1000-byte text buffer: a longer one is refused like a path that cannot
// be opened, rather than cut into the name of some other file.
constexpr std::size_t kMaxLogPathChars = 999;

constexpr int kDimmedWhileLogging[] = {SingleMeasurementButton, CountsDisplay, WaterContentDisplay,
                                       TemperatureDisplay, SupplyVoltageDisplay};

void dim_single_measurement(int dimmed) {
    for (int control : kDimmedWhileLogging) {
        SetCtrlAttribute(MeasurementPage, control, ATTR_DIMMED, dimmed);
    }
    // Find talks to every port, the logger's among them.
    SetCtrlAttribute(MainPanel, FindSensorButton, ATTR_DIMMED, dimmed);
    // The protocol holds from the start to the stop, as the file does.
    SetCtrlAttribute(MeasurementPage, LoggerProtocolSelector, ATTR_DIMMED, dimmed);
}

constexpr int kFirstSlave = 1;
constexpr int kLastSlave = 247;

// The slave the run reads in Modbus (0: Zeta), or -1 after telling the user why the address in
// ModbusAddressInput cannot be logged (0 is the broadcast, 248 to 255 are reserved: no sensor
// answers there).
int chosen_modbus_slave() {
    int index = 0;
    if (GetCtrlIndex(MeasurementPage, LoggerProtocolSelector, index) != 0 || index != 1) return 0;
    int slave = 0;
    GetCtrlVal(ModbusPage, ModbusAddressInput, slave);
    if (slave >= kFirstSlave && slave <= kLastSlave) return slave;
    MessagePopup("Error", ("The Modbus address " + std::to_string(slave) +
                           " (Modbus page, Sensor address) cannot be logged: a sensor takes 1 to "
                           "247. Logging was not started.")
                              .c_str());
    return -1;
}

// The open log file with its header written, or -1 after telling the user why not.
int open_log_file(const std::string& path) {
    const int file = path.size() > kMaxLogPathChars
                         ? kFileError
                         : CVI_OpenFile(path.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    // Below the message: which file, and the system's own reason.
    auto detail = [&path](const std::string& reason) {
        return "File: " + path + "\nReason: " + reason;
    };
    if (file < 0) {
        const std::string reason =
            path.size() > kMaxLogPathChars
                ? "the path is longer than " + std::to_string(kMaxLogPathChars) + " characters"
                : LastFileError();
        MessagePopupWithDetail("Error!",
                               "Can not open specified file! Please check pathname and check if "
                               "file is protected!",
                               detail(reason).c_str());
        return -1;
    }
    if (write_log_file_header(file, path) < 0) {
        const std::string reason = LastFileError();
        MessagePopupWithDetail("Error",
                               "Cannot write to specified target file! Please make sure the file "
                               "is not protected and not openend by other applications!",
                               detail(reason).c_str());
        CVI_CloseFile(file);
        return -1;
    }
    return file;
}

// Once the timer is disabled: wait for a tick still at work, so that its line is whole in the
// file before the file goes. On the UI thread the wait carries out the tick's table calls.
void close_log_file_after_last_tick() {
    WaitForAsyncTimerIdle(logger_timer);
    if (logger_file != -1) {
        CVI_CloseFile(logger_file);
        logger_file = -1;
    }
    logger_file_path.clear();
}

void start_logging(int modbus_slave) {
    logger_modbus_slave = modbus_slave;
    logging_active = 1;
    SetCtrlAttribute(MeasurementPage, StartStopLoggingButton, ATTR_LABEL_TEXT, kStopLoggingLabel);
    dim_single_measurement(1);
    DeleteTableRows(MeasurementPage, LoggerTable, 1, -1);
    ClearChart(MeasurementPage, LoggerChart);  // the chart shows the rows of this run only
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourBusy);
    SetCtrlVal(MainPanel, StatusText, kLoggingStatusText);

    const std::string path = chosen_log_file();
    logger_file = -1;
    logger_file_path.clear();
    // First: the format decides the file's header.
    start_logger_outputs();
    if (!path.empty()) {
        logger_file = open_log_file(path);
        if (logger_file != -1) logger_file_path = path;
    }
    reset_logger_write_state();
    // Last: the first tick finds an empty table and a file that begins with its header.
    SetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_ENABLED, 1);
    const std::string where = "COM " + std::to_string(chosen_com_port());
    if (!path.empty() && logger_file == -1) {
        report_finished(
            "Start logging", false,
            path + " could not be opened; logging on " + where + " into the table only");
    } else {
        report_finished("Start logging", true,
                        where + (path.empty() ? " into the table only" : " into " + path));
    }
}

void stop_logging() {
    logging_active = 0;
    SetCtrlAttribute(MeasurementPage, StartStopLoggingButton, ATTR_LABEL_TEXT, kStartLoggingLabel);
    dim_single_measurement(0);
    SetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_ENABLED, 0);
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourIdle);
    SetCtrlVal(MainPanel, StatusText, "");
    close_log_file_after_last_tick();
    stop_logger_outputs();
    int rows = 0;
    GetNumTableRows(MeasurementPage, LoggerTable, rows);
    report_finished("Stop logging", true,
                    std::to_string(rows) + (rows == 1 ? " row logged" : " rows logged"));
}

}  // namespace

int select_path_for_loggerfile(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    std::string path;
    const int result = FileSelectPopup("", "*.csv", "Log file (*.csv)",
                                       "Please select target file for logging data",
                                       VAL_WRITE_INTO_BUTTON, 0, 0, 1, 1, path);
    // A new choice while logging runs changes only the display: the running log keeps the
    // file it opened at its start.
    if (result == VAL_EXISTING_FILE_SELECTED || result == VAL_NEW_FILE_SELECTED) {
        choose_log_file(path);
    }
    return 0;
}

int start_stop_logger_measurement(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // Starting and stopping waits for a running tick, which only the UI thread may do without
    // a deadlock (timer.h, WaitForAsyncTimerIdle).
    assert(IsUiThread() && "logging is started and stopped on the UI thread");
    if (logging_active == 0) {
        const int modbus_slave = chosen_modbus_slave();
        if (modbus_slave < 0) return 0;
        start_logging(modbus_slave);
    } else {
        stop_logging();
    }
    return 0;
}

int logger_protocol_chosen(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int index = 0;
    if (GetCtrlIndex(MeasurementPage, LoggerProtocolSelector, index) == 0) {
        SetPreference(kLoggerProtocolPreference, index);
    }
    return 0;
}

void recall_logger_protocol() {
    int index = 0;
    if (GetPreference(kLoggerProtocolPreference, index) == 0 && (index == 0 || index == 1)) {
        SetCtrlIndex(MeasurementPage, LoggerProtocolSelector, index);
    }
}

void end_logging_for_shutdown() {
    if (logging_active == 0) {
        return;
    }
    logging_active = 0;
    SetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_ENABLED, 0);
    close_log_file_after_last_tick();
    stop_logger_outputs();
}
