#pragma once
// A reading as the lab's tools take it: one record type behind solvanti-cli's --json and
// --csv of measure and log, the CSV log file and the broker's messages. The readings are
// numbers, the time is ISO 8601 with milliseconds and UTC offset, and the sensor's serial
// number travels with every row, so that files and streams of several sensors can be merged.
// docs/records.md describes the fields; a field is added there, never renamed.
//
// Pure functions: no port, no clock, no file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace solvanti::reading {

// The values a reading can carry, in the order the commands read them, with the CSV column
// that names the unit.
struct ReadingValue {
    const char* key;         // the JSON key: "water_content"
    const char* csv_column;  // the CSV column: "water_content_pct"
    bool integer;            // counts: a whole number
};
inline constexpr std::array<ReadingValue, 4> kReadingValues{{
    {"counts", "counts", true},
    {"water_content", "water_content_pct", false},
    {"temperature", "temperature_c", false},
    {"supply_voltage", "supply_voltage_v", false},
}};

// A reply text as a number: blanks around it are allowed, then an optional "-" and digits;
// for a value that is not `integer`, an optional "." and more digits. The trimmed text when it
// is such a number (the sensor's own digits, "21.50" keeps its zero), else nullopt.
std::optional<std::string> number_text(std::string_view reply, bool integer);

struct ReadingRecord {
    std::string command;        // "measure" or "log"
    std::string port;           // as the user named it: "COM5", "/dev/ttyUSB0"
    std::string device;         // what it stood for; "" when none
    std::string time;           // ISO 8601 of the start of the reading (format_iso8601)
    std::string serial_number;  // "" when not known
    // A Modbus sensor's slave address (0: a framed sensor, the port's only one). Its serial
    // number cannot be read over Modbus: PORT@SLAVE ("COM5@7") names it instead (sensor_name).
    int slave = 0;
    int index = 0;                                    // measure: the reading; log: the row; from 1
    std::size_t value_count = kReadingValues.size();  // log: the first three
    // The reply texts as received; nullopt for a reading that failed.
    std::array<std::optional<std::string>, kReadingValues.size()> replies{};
    std::string error_code;  // the first failure, stable snake_case; "" when none
    std::string error_message;
};

// The first problem of the record: its own error, else the first reply that is no number
// ("not_a_number"). Both empty when the record is good.
struct RecordProblem {
    std::string code;
    std::string message;
};
RecordProblem record_problem(const ReadingRecord& r);

// The port, or PORT@SLAVE for a Modbus sensor: "COM5", "COM5@7".
std::string sensor_name(const ReadingRecord& r);

// What a consumer drops a duplicate by: the serial number (else sensor_name) and the time,
// "SV23-000457@2027-01-03T10:15:02.123+01:00", "COM5@7@2027-01-03T10:15:02.123+01:00".
std::string record_id(const ReadingRecord& r);

// One JSON object on one line, no line end: port, device, slave (Modbus sensors only), command, ok,
// reading|index, time, timestamp (the same text as time), serial_number (null when not known), the
// values as numbers (null when failed or no number), id, and on failure "error": {"code",
// "message"}. Bytes of a reply that are no UTF-8 are escaped (sensor/json_bytes.h): the line stays
// valid JSON and reads back to them.
std::string record_json(const ReadingRecord& r);

// The CSV header and a row of the same record kind ("measure" has supply_voltage_v, "log"
// not), each with its line end "\n". Dot decimals, the time and serial number as columns;
// a field holding a comma, a quote or a line end is quoted. The port column holds sensor_name,
// so that the rows of the slaves of one bus stay apart in a file without a slave column.
std::string record_csv_header(const ReadingRecord& like);
// A CSV field: the text as it is, or quoted ("..." with each " doubled) when it holds a comma,
// a quote or a line end.
std::string csv_field(const std::string& text);
std::string record_csv_row(const ReadingRecord& r);

// The broker topic of a record: PREFIX/<serial>/reading. A serial number's "/", "+", "#" and
// control characters would change the topic's levels or make it a filter: each becomes "_".
// An unknown serial number is sensor_name for a Modbus sensor, else "unknown".
std::string record_topic(std::string_view prefix, const ReadingRecord& r);

}  // namespace solvanti::reading
