#pragma once
// The CLI's commands on one port: each runs the sensor operation of the window (same command
// texts, checks and parsing, from the core) and returns what it found as a record.

#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_result.h"
#include "cli/port_session.h"

// A calibration file read and checked before any port is touched (curve-set).
struct CurvePlan {
    std::string command;                // "SetCPs!..."
    std::vector<std::string> warnings;  // the checks' notes that do not stop programming
};

// Reads FILE as the window loads a calibration file and applies the programming checks.
// False with `why` when the file cannot be read or the checks refuse the curve.
bool plan_curve_file(const std::string& path, CurvePlan& plan, std::string& why);

// One-shot commands (settings, set-*, curve-*, to-*, modbus ...): the record of the port.
// `curve` is the checked file of curve-set.
CliRecord run_port_command(const CliRequest& request, PortSession& session, const CurvePlan& curve);

// One reading of measure (reading numbered from 1).
CliRecord measure_once(PortSession& session, int reading);

// One logged row: index, the PC's date and time at its start, counts, water content and
// temperature; a failed reading is null in the record and "Error" in the row's line.
struct LogRowResult {
    CliRecord record;
    std::string file_line;   // the log file's line, without its line end
    std::string plain_line;  // "1 05.03.2017 14:02:07 812 23.45 21.5"
};
LogRowResult log_row(PortSession& session, int index);
