#include "logger/logger_tick.h"

#include <array>
#include <string>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "sensor/log_line.h"
#include "logger/logger_controls.h"
#include "logger/logger_state.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/panel_contract.h"
#include "platform/timer.h"
#include "platform/ui.h"

namespace {

// Touched by the tick only (one at a time) and by a start while no tick runs.
bool g_write_failing = false;

struct Reading {
    int column;
    const char* command;
};
constexpr std::array<Reading, 3> kReadings{{
    {4, "GetCounts!"},
    {5, "GetWaterContent!"},
    {6, "GetTemperature!"},
}};

// One framed exchange under the link lock; the reply leaves reply_buffer before the lock does,
// so an operation of the window may overwrite the buffer right after.
std::string read_from_sensor(int port, const char* command) {
    solvanti::link::LinkGuard guard;
    current_com_port = port;
    if (SendZetaMessage(port, command, reply_buffer) != 0) {
        return kLogReadingError;
    }
    return std::string(reply_buffer);
}

// The row was appended with every cell centred, so a text set later shows centred too.
void set_cell(int row, int column, const std::string& text) {
    SetTableCellVal(MeasurementPage, LoggerTable, MakePoint(column, row), text.c_str());
}

void show_write_result(bool written) {
    if (!written && !g_write_failing) {
        g_write_failing = true;
        SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourError);
        SetCtrlVal(MainPanel, StatusText, "Error!");
    } else if (written && g_write_failing) {
        g_write_failing = false;
        // Only our own red status is taken back: an operation's result shown since then stays.
        int colour = 0;
        std::string text;
        if (GetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, colour) == 0 &&
            GetCtrlVal(MainPanel, StatusText, text) == 0 && colour == kColourError &&
            text == "Error!") {
            SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourBusy);
            SetCtrlVal(MainPanel, StatusText, kLoggingStatusText);
        }
    }
}

}  // namespace

void reset_logger_write_state() {
    g_write_failing = false;
}

int logger_callback(int, int, int, void*, int, int) {
    int port = 0;
    GetCtrlVal(MainPanel, ComPortSelector, port);
    double interval_s = 0;
    if (GetCtrlVal(MeasurementPage, LogIntervalInput, interval_s) == 0) {
        // Unchecked: the timer runs an interval of zero or less as 0.1 s.
        SetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_INTERVAL, interval_s);
    }

    const std::array<std::string, 6> empty_row{};
    if (AppendTableRow(MeasurementPage, LoggerTable, empty_row, VAL_CENTER_CENTER_JUSTIFIED) != 0) {
        // The window is going away (shutdown): there is no row to fill.
        return 0;
    }
    int row = 0;
    if (GetNumTableRows(MeasurementPage, LoggerTable, row) != 0) {
        return 0;
    }
    SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(1, row));

    LogRow texts;
    texts.index = std::to_string(row);
    set_cell(row, 1, texts.index);
    // The time stamp marks the start of the tick, before the readings.
    int month = 0, day = 0, year = 0;
    GetSystemDate(month, day, year);
    texts.date = format_log_date(day, month, year);
    set_cell(row, 2, texts.date);
    int hours = 0, minutes = 0, seconds = 0;
    CVI_GetSystemTime(hours, minutes, seconds);
    texts.time = format_log_time(hours, minutes, seconds);
    set_cell(row, 3, texts.time);

    std::string* values[] = {&texts.counts, &texts.water_content, &texts.temperature};
    for (std::size_t i = 0; i < kReadings.size(); ++i) {
        *values[i] = read_from_sensor(port, kReadings[i].command);
        set_cell(row, kReadings[i].column, *values[i]);
    }

    if (logger_file == -1) {
        return 0;
    }
    // The line is built from the texts this tick put into the cells: the same texts as the
    // row shows, without reading them back across threads.
    const std::string line = build_log_line(texts);
    show_write_result(WriteLine(logger_file, line.c_str(), -1) >= 0);
    return 0;
}
