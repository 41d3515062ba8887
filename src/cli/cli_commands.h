#pragma once
// The CLI's commands on one port: each runs the sensor operation of the window (same command
// texts, checks and parsing, from the core) and returns what it found as a record.

#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_result.h"
#include "cli/port_session.h"
#include "platform/datetime.h"
#include "sensor/guard_records.h"
#include "sensor/zeta_commands.h"

// A calibration file read and checked before any port is touched (curve-set).
struct CurvePlan {
    std::string command;                // "SetCPs!..."
    std::vector<std::string> warnings;  // the checks' notes that do not stop programming
};

// Reads FILE as the window loads a calibration file and applies the programming checks.
// False with `why` when the file cannot be read or the checks refuse the curve.
bool plan_curve_file(const std::string& path, CurvePlan& plan, std::string& why);

// Reads a profile file with the checks of the window's Apply profile. False with `why` (for a
// backup of this tool: that restore puts it back).
bool plan_profile_file(const std::string& path, solvanti::guard::Profile& profile,
                       std::string& why);
// Reads a backup file for restore: one of this tool's backups with a serial number, whose
// values the sensor can be programmed with. False with `why`.
bool plan_backup_file(const std::string& path, solvanti::guard::Backup& backup, std::string& why);

// What the commands that program from a file take from it, read and checked once before any
// port is touched.
struct CommandFiles {
    CurvePlan curve;                   // curve-set
    solvanti::guard::Profile profile;  // profile-apply, verify
    solvanti::guard::Backup backup;    // restore
};

// One-shot commands (settings, set-*, curve-*, profile-*, to-*, modbus ...): the record of the
// port.
// `slave`: for the Modbus readings, the slave read (the port's others are separate calls).
CliRecord run_port_command(const CliRequest& request, PortSession& session,
                           const CommandFiles& files, int slave = 0);

// For the commands of every file: an empty record of `command` on the session's port, and
// the outcome of a sensor that answered "ERROR" to `sent`.
CliRecord new_record(const PortSession& session, const std::string& command);
// The same for a Modbus sensor: the record's slave, also its first value.
CliRecord new_slave_record(const PortSession& session, const std::string& command, int slave);
Outcome refusal(const PortSession& session, const std::string& sent, const std::string& reply);

// A "Set" command into `record`: `key` holds the value sent, and the record fails unless the
// sensor echoes it exactly.
void program_echoed(PortSession& session, CliRecord& record, const char* key,
                    const solvanti::sensor::SetCommand& set);

// Programming with backup and read-back (cli_guarded.cpp): the window's guarded steps, each
// failure told in words naming the device.
// A failure puts back the curve the sensor held unless `roll_back` is false.
CliRecord curve_set_guarded(PortSession& session, const CurvePlan& plan, bool roll_back = true);
// set-idn, set-address, set-family: the value the sensor holds is read and saved first
// ("backup"); when that fails nothing is programmed.
CliRecord program_echoed_guarded(PortSession& session, const std::string& command, const char* key,
                                 const solvanti::sensor::SetCommand& set,
                                 solvanti::guard::BackupKind kind);
CliRecord profile_save(PortSession& session, const std::string& file);
// profile-apply: a failure part way puts back what was changed unless `roll_back` is false;
// either way the record says what the sensor holds then.
CliRecord profile_apply(PortSession& session, const solvanti::guard::Profile& profile,
                        const std::string& file, bool roll_back = true, bool keep_address = false);
// restore: the backup into the sensor of its serial number (another only with `other_sensor`),
// with a fresh backup first and the curve read back; what differs only.
CliRecord restore(PortSession& session, const solvanti::guard::Backup& backup, bool other_sensor,
                  bool roll_back = true);
// verify: the sensor's IDN, family id, curve (and Zeta address with `with_address`) against the
// profile's; a difference fails the record with status 3.
CliRecord verify(PortSession& session, const solvanti::guard::Profile& profile,
                 const std::string& file, bool with_address);

// One reading of measure (reading numbered from 1), with its reading record.
CliRecord measure_once(PortSession& session, int reading);

// The serial number a port's records carry, read once per run.
struct SerialNumberCache {
    bool asked = false;
    std::string serial_number;  // "" when it could not be read
};
// Reads the port's serial number into the cache once ("GetSerialNumber!"); "" when it could not
// be read. Asks nothing when the cache has asked already.
void read_serial_number(PortSession& session, SerialNumberCache& cache);
// Puts the port's serial number into the record's reading, reading it ("GetSerialNumber!")
// the first time the sensor has answered one of the record's commands: a silent port costs
// no further time-outs for it.
void attach_serial_number(PortSession& session, CliRecord& record, SerialNumberCache& cache);

// One logged row: index, the PC's date and time at its start, counts, water content and
// temperature; a failed reading is null in the record and "Error" in the row's line.
struct LogRowResult {
    CliRecord record;
    std::string file_line;   // the log file's line, without its line end
    std::string plain_line;  // "1 05.03.2017 14:02:07 812 23.45 21.5"
};
LogRowResult log_row(PortSession& session, int index);

// The pieces that measure and log share with the Modbus sensors (cli_modbus.h):
// the record's reading from its values "counts", "water_content", "temperature" and
// "supply_voltage" (the first `values` of them), as the lab's tools take it;
void attach_reading(CliRecord& record, int index, const LocalTimeStamp& stamp, std::size_t values);
// a log row's index, date and time at `stamp`, before its readings;
void start_log_record(CliRecord& record, int index, const LocalTimeStamp& stamp);
// and the row once its three readings are in the record (a missing one is "Error").
LogRowResult finish_log_row(CliRecord record, int index, const LocalTimeStamp& stamp);
