#pragma once
// What one command did on one port, and the three ways it is printed: plain "name: value"
// lines, one JSON object, or CSV rows.

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sensor/reading_record.h"

// Exit statuses of solvanti-cli.
constexpr int kCliExitOk = 0;
constexpr int kCliExitLinkFailed = 1;  // a communication failure on some port
constexpr int kCliExitUsage = 2;       // bad arguments, or a file they name that cannot be used
constexpr int kCliExitRefused = 3;     // the sensor answered but refused or disagreed

// The outcome of one command on one port.
struct CliRecord {
    std::string port;     // as given: "COM5", "/dev/ttyUSB0", "usb:A10K3X7Q"
    std::string device;   // what it stood for; "" when none
    int slave = 0;        // a Modbus sensor's slave address; 0 for the port's one sensor
    std::string command;  // "settings", "measure", ...
    // The values with stable snake_case keys, in the order they are printed. Sensor texts are
    // strings exactly as the sensor sent them (or, for Modbus readings, exactly as the window
    // shows them); a value that could not be read is null.
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    // The plain output's lines in place of the values' "name: value" lines, for a record whose
    // values read better as sentences (verify's differences); --json and --csv keep the values.
    std::optional<std::string> plain;
    int status = kCliExitOk;  // kCliExitOk, kCliExitLinkFailed or kCliExitRefused
    std::string error_code;   // stable snake_case, when status != kCliExitOk
    std::string error_message;
    // measure and log: the reading as the lab's tools take it (numbers, ISO time, serial
    // number), which --json, --csv, the CSV log file and the broker print instead of `values`.
    std::optional<solvanti::reading::ReadingRecord> reading;

    bool ok() const { return status == kCliExitOk; }
    // What names the sensor in plain text, CSV and the summary: the port, or PORT@SLAVE
    // ("COM5@7") for a Modbus sensor.
    std::string sensor() const;
    // Keeps the first failure: the one that explains the rest. A communication failure wins
    // over a refusal seen before it, since it is the one that says the line is at fault.
    void fail(int exit_status, std::string code, std::string message);
};

enum class OutputFormat { kPlain, kJson, kCsv };

// One JSON object on one line: port, device, command, ok, the values, and on failure
// "error": {"code", "message"}. Bytes of the values that are not UTF-8 are written as the escapes
// of sensor/json_bytes.h.
std::string record_json(const CliRecord& r);

// "name: value" lines: a null value shows as "-", an array of objects as one line per element
// ("point_1: 0 0.0", the key without its plural s), an object of texts as one line
// ("fields: idn unchanged, curve programmed"); `plain` instead when the record has it. Headed by
// "port: ..." / "device: ..." lines when `headed`.
std::string record_plain(const CliRecord& r, bool headed);

// A CSV row of the columns given (port, device and value keys), with a line end; fields that
// hold a comma, a quote or a line end are quoted.
std::string record_csv(const CliRecord& r, const std::vector<std::string>& columns);
std::string csv_header(const std::vector<std::string>& columns);

// The exit status of a run: 1 if any record had a communication failure, else 3 if any was
// refused, else 0.
int exit_status_of(const std::vector<CliRecord>& records);
