#include "logger/logger_tick.h"

#include <array>
#include <string>
#include <vector>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/modbus_bus.h"
#include "link/modbus_exchange.h"
#include "link/port_hold.h"
#include "link/zeta_exchange.h"
#include "logger/logger_controls.h"
#include "logger/logger_outputs.h"
#include "logger/logger_state.h"
#include "operations/exchange_report.h"
#include "panel/chart.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/timer.h"
#include "sensor/log_line.h"
#include "sensor/modbus_measurement.h"
#include "sensor/modbus_scaling.h"
#include "sensor/zeta_commands.h"
#include "ui/ui.h"

namespace {

// Touched by the tick only (one at a time) and by a start while no tick runs.
bool g_write_failing = false;
// The StatusDetail line the tick's trouble put there ("" for none).
std::string g_trouble_detail;

// What a tick found on the line, for the lines that say why it gave up.
struct TickRow {
    int row = 0;
    std::string time;                      // of the tick's start, "14:02:07"
    LineOutcome first = LineOutcome::kOk;  // of its first reading
    std::vector<std::string> left_out;     // the readings it did not ask for
};
// The line StatusDetail shows because another program has the port ("" for none).
std::string g_in_use_shown;

struct Reading {
    int column;
    const char* command;
};
// A logged row reads the first three values of a single measurement, each into its column.
constexpr std::array<Reading, 3> kReadings{{
    {4, solvanti::sensor::kMeasurementCommands[0].command},
    {5, solvanti::sensor::kMeasurementCommands[1].command},
    {6, solvanti::sensor::kMeasurementCommands[2].command},
}};

// One framed exchange under the link lock; the reply leaves reply_buffer before the lock does,
// so an operation of the window may overwrite the buffer right after. `outcome` says what the
// exchange came to (operations/exchange_report.h).
std::string read_from_sensor(int port, const char* command, LineOutcome& outcome) {
    solvanti::link::LinkGuard guard;
    use_com_port(port);
    const LineWatch watch;
    const LinkResult result = zeta_exchange(port, command, reply_buffer, kReplyBufferSize);
    outcome =
        classify_exchange(port, result, watch.received(), result.ok() ? reply_buffer : nullptr);
    if (!result.ok()) return kLogReadingError;
    return std::string(reply_buffer);
}

// What StatusDetail and the history say about a tick that gave up after its first reading:
// shown from the first tick that finds the line so, and taken back (only where it still stands)
// by the first tick that gets an answer again. Touched by the tick only, and by a start.
std::string g_trouble_shown;

void show_trouble(const std::string& why, int port, const TickRow& tick, const std::string& asked) {
    if (why == g_trouble_shown) return;
    const std::string row = "Logging, row " + std::to_string(tick.row) + ": ";
    std::string detail;
    std::string history;
    if (!why.empty()) {
        detail = "Logging at " + tick.time + ": " + why;
        history = "\n" + row + "PC --> Sensor: " + asked + "\n" +
                  failure_line(tick.first, "Error\n\n") + not_sent_text(tick.left_out) + why + "\n";
    } else {
        detail =
            "Logging: the sensor on COM " + std::to_string(port) + " answers again, " + tick.time;
        history = "\n" + row + "the sensor on COM " + std::to_string(port) + " answers again\n";
    }
    const std::string shown_before = g_trouble_detail;
    g_trouble_shown = why;
    g_trouble_detail = why.empty() ? "" : detail;
    PostToUiThread([detail, history, shown_before, back = why.empty()] {
        SetCtrlVal(CommPanel, CommHistory, history.c_str());
        if (back) {
            // Taken back only where our line still stands: an operation's line shown since then
            // stays.
            std::string now;
            if (GetCtrlVal(MainPanel, StatusDetail, now) != 0 || now != shown_before) return;
        }
        SetCtrlVal(MainPanel, StatusDetail, detail.c_str());
    });
}

// Counts, water content and temperature of a Modbus sensor in one request of registers 0 to 3,
// under the link lock; shown as the Modbus page shows them. A failed request fails all three.
// Returns what the request came to.
LineOutcome read_modbus_row(int port, int slave, LogRow& texts) {
    namespace sp = solvanti::sensor;
    ModbusRegisters read;
    {
        solvanti::link::LinkGuard guard;
        use_com_port(port);
        read = read_modbus_registers(port, slave, sp::kMeasurementFirstRegister,
                                     sp::kMeasurementRegisterCount, kModbusTimeout_s);
    }
    const auto m = read.result.ok() ? sp::measurement_from_registers(read.values) : std::nullopt;
    if (!m) {
        texts.counts = texts.water_content = texts.temperature = kLogReadingError;
        return classify_exchange(port, read.result, read.response.size(), nullptr);
    }
    texts.counts = format_counts(m->counts);
    texts.water_content = format_water_content(m->water_content);
    texts.temperature = format_temperature(m->temperature);
    return LineOutcome::kOk;
}

// What the end of a tick does to the status: nothing, or the file's write failed (first time),
// or it works again.
enum class WriteStatus { kUnchanged, kFailing, kWorksAgain };

// Another program has the port: the row's cells say "Error", and the status says who has the
// port, red, from the first tick that finds it so. The first tick that has the port again takes
// back only that red of ours (a failing file keeps its own).
void show_port_in_use(const std::string& text) {
    if (text == g_in_use_shown) return;
    const std::string shown = g_in_use_shown.empty() ? "" : "Logging: " + g_in_use_shown;
    g_in_use_shown = text;
    const bool write_failing = g_write_failing;
    PostToUiThread([text, shown, write_failing] {
        if (!text.empty()) {
            SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourError);
            SetCtrlVal(MainPanel, StatusText, "Error!");
            SetCtrlVal(MainPanel, StatusDetail, ("Logging: " + text).c_str());
            return;
        }
        std::string detail;
        if (GetCtrlVal(MainPanel, StatusDetail, detail) != 0 || detail != shown) return;
        SetCtrlVal(MainPanel, StatusDetail, "");
        if (write_failing) return;
        SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourBusy);
        SetCtrlVal(MainPanel, StatusText, kLoggingStatusText);
    });
}

WriteStatus write_status(bool written) {
    if (!written && !g_write_failing) {
        g_write_failing = true;
        return WriteStatus::kFailing;
    }
    if (written && g_write_failing) {
        g_write_failing = false;
        return WriteStatus::kWorksAgain;
    }
    return WriteStatus::kUnchanged;
}

void show_status(WriteStatus status) {
    if (status == WriteStatus::kFailing) {
        SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourError);
        SetCtrlVal(MainPanel, StatusText, "Error!");
    } else if (status == WriteStatus::kWorksAgain) {
        // Only our own red status is taken back: an operation's result shown since then stays.
        // Compared and set in one step on the UI thread, so no operation's status can come in
        // between.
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

// What the start of a tick reads from the window and the row it appended there.
struct TickStart {
    int port = 0;
    double interval_s = 0;
    bool interval_read = false;
    int row = 0;
    LocalTimeStamp stamp{};
    LogRow texts;
};

// Reads the port and the interval, appends the row with its index, date and time and brings
// it into view: one call on the UI thread. false when the window is going away (shutdown).
bool start_row(TickStart& start) {
    return CallOnUiThread([&start] {
               start.port = chosen_com_port();
               start.interval_read =
                   GetCtrlVal(MeasurementPage, LogIntervalInput, start.interval_s) == 0;
               int rows = 0;
               if (GetNumTableRows(MeasurementPage, LoggerTable, rows) != 0) return -1;
               // The index is the number of rows once this one is appended.
               start.row = rows + 1;
               start.texts.index = std::to_string(start.row);
               // The time stamp marks the start of the tick, before the readings: one
               // instant for the table's date and time and the record's ISO time.
               start.stamp = local_time_stamp();
               const LocalDateTime& t = start.stamp.local;
               start.texts.date = format_log_date(t.day, t.month, t.year);
               start.texts.time = format_log_time(t.hours, t.minutes, t.seconds);
               const std::array<std::string, 6> cells{
                   start.texts.index, start.texts.date, start.texts.time, "", "", ""};
               if (AppendTableRow(MeasurementPage, LoggerTable, cells,
                                  VAL_CENTER_CENTER_JUSTIFIED) != 0)
                   return -1;
               SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(1, start.row));
               return 0;
           }) == 0;
}

// The end of a tick in the window, in one post to the UI thread without waiting: the row's
// readings into its cells (appended centred, so the texts show centred too), the finished row
// into the chart (it never sees a half-filled row, and drawing never holds up a reading), and
// the file's status. Posts reach the window in the order they were made, so the row appended
// at the tick's start is there; only that start waits for the UI thread.
void show_row(int row, const LogRow& texts, WriteStatus status, double interval_s) {
    PostToUiThread([row, texts, status, interval_s] {
        const std::string* cells[] = {&texts.counts, &texts.water_content, &texts.temperature};
        for (std::size_t i = 0; i < kReadings.size(); ++i) {
            SetTableCellVal(MeasurementPage, LoggerTable, MakePoint(kReadings[i].column, row),
                            cells[i]->c_str());
        }
        const std::array<std::string, 5> chart_row{texts.date, texts.time, texts.counts,
                                                   texts.water_content, texts.temperature};
        AddChartRow(MeasurementPage, LoggerChart, chart_row, interval_s);
        show_status(status);
    });
}

// Writes the line into the file the path shows now. A file that was taken away (removed, its
// folder removed, another file put in its place) would swallow lines that nobody can find:
// the tick that finds it so counts as a failed write and lets it go, and the following ticks
// open the path again, which starts a new block with its header once the folder is back.
bool write_log_line(const std::string& line) {
    if (logger_file != -1 && FileStillAtPath(logger_file, logger_file_path.c_str()) != 1) {
        CVI_CloseFile(logger_file);
        logger_file = -1;
        return false;
    }
    if (logger_file == -1) {
        const int file =
            CVI_OpenFile(logger_file_path.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
        if (file < 0) return false;
        if (write_log_file_header(file, logger_file_path) < 0) {
            CVI_CloseFile(file);
            return false;
        }
        logger_file = file;
    }
    return WriteLine(logger_file, line.c_str(), -1) >= 0;
}

}  // namespace

void reset_logger_write_state() {
    g_write_failing = false;
    g_in_use_shown.clear();
    g_trouble_shown.clear();
    g_trouble_detail.clear();
}

int logger_callback(int, int, int, void*, int, int) {
    TickStart start;
    if (!start_row(start)) return 0;
    if (start.interval_read) {
        // Unchecked: the timer runs an interval of zero or less as 0.1 s.
        SetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_INTERVAL, start.interval_s);
    }

    LogRow& texts = start.texts;
    std::string* values[] = {&texts.counts, &texts.water_content, &texts.temperature};
    TickRow tick{start.row, texts.time, LineOutcome::kOk, {}};
    const int modbus_slave = logger_modbus_slave;
    if (modbus_slave != 0) {
        tick.first = read_modbus_row(start.port, modbus_slave, texts);
    } else {
        for (std::size_t i = 0; i < kReadings.size(); ++i) {
            // Nothing came for the first reading (or the port is missing): the others would only
            // wait the same way. Their cells fail as they would have.
            if (i > 0 && stop_after(tick.first, true)) {
                *values[i] = kLogReadingError;
                tick.left_out.emplace_back(kReadings[i].command);
                continue;
            }
            LineOutcome outcome = LineOutcome::kOk;
            *values[i] = read_from_sensor(start.port, kReadings[i].command, outcome);
            if (i == 0) tick.first = outcome;
        }
    }

    const std::string in_use = port_in_use_text(start.port);
    show_port_in_use(in_use);
    // A port another program has says so in its own red line; any other reason to give up is
    // told beside the status, which keeps saying that logging runs.
    show_trouble(in_use.empty() && stop_after(tick.first, true)
                     ? outcome_text(tick.first, start.port, modbus_slave == 0)
                     : std::string(),
                 start.port, tick,
                 modbus_slave == 0
                     ? std::string(kReadings[0].command)
                     : "slave " + std::to_string(modbus_slave) + ", registers 0 to 3 (Modbus)");

    // The line is built from the texts this tick put into the cells: the same texts as the
    // row shows, without reading them back across threads. The record for the CSV line and
    // the broker is made (and published) here too, with or without a file.
    LoggedRow logged;
    logged.port = start.port;
    logged.modbus_slave = modbus_slave;
    // The serial number is read in Zeta mode only: the Modbus registers hold none.
    if (logger_wants_record() && modbus_slave == 0) {
        logged.serial_number = logger_serial_number(start.port);
    }
    logged.stamp = start.stamp;
    logged.texts = texts;
    const std::string line = finish_logged_row(logged);
    WriteStatus status = WriteStatus::kUnchanged;
    if (logger_file != -1 || !logger_file_path.empty()) status = write_status(write_log_line(line));
    show_row(start.row, texts, status, start.interval_read ? start.interval_s : 0);
    return 0;
}
