#pragma once
// What the logger gives beside its table and the classic log file: the CSV log format for the
// lab's tools, and every row published to an MQTT broker. Both carry the reading record
// (sensor/reading_record.h): numbers, ISO 8601 time, the sensor's serial number.
//
// The choices are read by a start on the UI thread before the timer is enabled and hold until
// the stop, as the log file does; ticks only read them (the timer's hand-over orders this).

#include <string>

#include "platform/datetime.h"
#include "sensor/log_line.h"

// MeasurementPage: the choices beside the log file, and the broker's setting of the logger.
constexpr int LogFormatSelector = 61;    // ring: 0 "Classic", 1 "CSV"
constexpr int BrokerToggle = 62;         // "Publish to broker"
constexpr int BrokerUrlInput = 63;       // mqtt[s]://[USER@]HOST[:PORT]/PREFIX
constexpr int BrokerStatusDisplay = 64;  // what the publisher last had to say

enum class LogFormat { kClassic = 0, kCsv = 1 };

// Control callback of BrokerUrlInput. On commit takes a password out of the address (it would
// be saved with the window's settings) and says where a password goes instead. Returns 0.
int broker_address_changed(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);

// The log file format is the user's way of working, kept as a preference (the panel state
// keeps no list choices): log_format_chosen (LogFormatSelector's callback) saves it at each
// choice, recall_log_format puts it back at start.
int log_format_chosen(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
void recall_log_format();
constexpr const char* kLogFormatPreference = "logger/logFormat";

// By a start, on the UI thread: reads the format and the broker's setting and starts the
// publisher. A broker address that is not valid, or a spool that cannot be used, is told in
// a pop-up; logging then runs without the broker.
void start_logger_outputs();
// By a stop (and at shutdown), after the last tick: the publisher sends what it can for a
// moment, keeps the rest in its spool for the next start, and ends.
void stop_logger_outputs();

// The format fixed by the start.
LogFormat logger_format();
// True when the tick makes a record (CSV or broker): it reads the serial number for it.
bool logger_wants_record();

// Writes the first line of a newly opened log file when its format has one: the classic
// header block into every opened file (its text as always), the CSV header only into an
// empty file, so that appended runs keep one header. WriteLine's result, or 0 when nothing
// was to be written.
int write_log_file_header(int file, const std::string& path);

// One tick's row, after its readings: the line for the log file in the format in use (no line
// end) and, with the broker on, the record handed to the publisher.
struct LoggedRow {
    int port = 0;
    int modbus_slave = 0;       // the slave read over Modbus, 0 for a sensor in Zeta mode
    std::string serial_number;  // "" when not known (logger_serial_number)
    LocalTimeStamp stamp{};     // the start of the tick
    LogRow texts;               // the texts the table shows
};
std::string finish_logged_row(const LoggedRow& row);

// The serial number for a record of COM `port`: read from the sensor once per start (and
// again when the port changes) under the link lock; "" when it cannot be read. Tick only.
std::string logger_serial_number(int port);
