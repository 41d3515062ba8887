/*
 * Carries out one command on one open session and returns its outcome as a CliRecord, with
 * failures kept in the record as status, code and message. run_port_command chooses the function
 * by action; input files are checked beforehand by the plan_ functions, so that a bad file is
 * refused before anything is sent. Readings go through read_all, which measure_once and log_row
 * share, and attach_reading then copies them into the record meant for publishing. Identity and
 * curve writes take the guarded path with a backup unless the request is unguarded.
 */
#include "cli/cli_commands.h"

#include <array>

#include "cli/cli_modbus.h"

#include "link/modbus_telegram.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "sensor/calibration_commands.h"
#include "sensor/calibration_file_format.h"
#include "sensor/calibration_file_read.h"
#include "sensor/calibration_points.h"
#include "sensor/counts_value.h"
#include "sensor/curve_echo.h"
#include "sensor/log_line.h"
#include "sensor/modbus_scaling.h"
#include "sensor/sensor_protocol.h"
#include "sensor/zeta_commands.h"

namespace sp = solvanti::sensor;
using namespace solvanti::calibration;

namespace {

// The CLI's stable keys for the readings of the core's command lists, in their order.
constexpr std::array<const char*, 5> kSettingKeys{"firmware_version", "serial_number", "idn",
                                                  "family_id", "zeta_address"};
// The order matters beyond the output: to_zeta takes the first command as the counts, and the
// logger uses the leading three entries.
constexpr std::array<const char*, 4> kMeasurementKeys{"counts", "water_content", "temperature",
                                                      "supply_voltage"};
// These catch a command added without its key, but not a change of order; keys and commands must
// be kept in step by hand.
static_assert(kSettingKeys.size() == sp::kSettingCommands.size());
static_assert(kMeasurementKeys.size() == sp::kMeasurementCommands.size());
// The logger reads the first three of the measurement.
constexpr std::size_t kLoggedReadings = 3;

// A sensor that gave no reply at all, or a port that cannot be opened, will not answer the
// next command either: the rest of the sequence is skipped rather than waited for, so a
// silent port costs one exchange's time-outs instead of one per command.
bool port_is_gone(const Outcome& o) {
    // The codes are compared as text, so they must match what the session reports. Any other
    // failure, such as a refusal, lets the sequence go on.
    return o.code == "no_reply" || o.code == "port_missing" || o.code == "permission_denied" ||
           o.code == "port_busy" || o.code == "port_not_opened";
}

Outcome refused(const PortSession& s, const std::string& command, const std::string& reply) {
    return refusal(s, command, reply);
}

// Runs the framed "Get" commands in order into the record's values, each reply as received.
void read_all(PortSession& s, CliRecord& record, const sp::ReadCommand* commands,
              const char* const* keys, std::size_t n) {
    // All keys are set to null before the first exchange, so a sequence that ends early still
    // shows every reading it did not get.
    for (std::size_t i = 0; i < n; ++i) record.values[keys[i]] = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        std::string reply;
        const Outcome o = s.zeta(commands[i].command, reply);
        if (!o.ok()) {
            record.fail(o.status, o.code, o.message);
            // With four commands and no reply to the second, the first value stays, the other
            // three are null and commands three and four are not sent.
            if (port_is_gone(o)) return;
            continue;
        }
        // A refusal is stored as the value too, as received, and marks the record as failed; the
        // next command is still sent.
        record.values[keys[i]] = reply;
        if (reply == sp::kRefusalReply) {
            const Outcome e = refused(s, commands[i].command, reply);
            record.fail(e.status, e.code, e.message);
        }
    }
}

}  // namespace

// Sends one set command and accepts it only if the sensor echoes the expected text. The record
// must exist already, and its value for key is the one asked for, set before the exchange: on
// failure it does not tell what the sensor holds.
void program_echoed(PortSession& s, CliRecord& record, const char* key, const sp::SetCommand& set) {
    record.values[key] = set.echo;
    std::string reply;
    const Outcome o = s.zeta(set.command, reply);
    if (!o.ok()) {
        // A link failure comes first, as there is no reply to judge. The refusal is tested before
        // the echo, or it would be reported as a mismatch.
        record.fail(o.status, o.code, o.message);
    } else if (reply == sp::kRefusalReply) {
        const Outcome e = refused(s, set.command, reply);
        record.fail(e.status, e.code, e.message);
    } else if (!sp::echo_confirms(reply, set.echo)) {
        record.fail(3, "echo_mismatch",
                    "sensor at " + s.port().device + " echoed \"" + reply + "\" instead of \"" +
                        set.echo + "\": not programmed");
    }
}

namespace {

// set-idn, set-address, set-family: with a backup of the value first unless --unguarded.
CliRecord program_identity(PortSession& s, const CliRequest& r, const char* key,
                           const sp::SetCommand& set, solvanti::guard::BackupKind kind) {
    // The unguarded path below does the write alone; the guarded one gets the same key and set
    // command, plus the kind of value to back up.
    if (!r.unguarded) return program_echoed_guarded(s, r.name, key, set, kind);
    CliRecord record = new_record(s, r.name);
    program_echoed(s, record, key, set);
    return record;
}

// Reads the curve once and uses that reply for both the record and the optional file, so the two
// hold the same points. On a link failure or a refusal it returns before the file is touched, and
// "points" is null.
CliRecord curve_get(PortSession& s, const CliRequest& r) {
    CliRecord record = new_record(s, "curve-get");
    std::string reply;
    const Outcome o = s.zeta(sp::kGetCpsCommand, reply);
    if (!o.ok()) {
        record.fail(o.status, o.code, o.message);
        record.values["points"] = nullptr;
        return record;
    }
    if (reply == sp::kRefusalReply) {
        const Outcome e = refused(s, sp::kGetCpsCommand, reply);
        record.fail(e.status, e.code, e.message);
        record.values["points"] = nullptr;
        return record;
    }
    std::vector<CalibrationRow> rows;
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    // Each pair of the reply goes into two forms: a row for the calibration file and an object for
    // the record.
    for (const auto& [counts, water] : parse_cps_reply(reply)) {
        CalibrationRow row;
        row.counts = counts;
        row.water = water;
        rows.push_back(row);
        points.push_back({{"counts", counts}, {"water_content", water}});
    }
    record.values["points"] = points;
    if (!r.file.empty()) {
        record.values["file"] = r.file;
        // A file that cannot be written fails the record with status 1, but the points that were
        // read stay in it.
        if (SaveFileAtomically(r.file, format_calibration_file(rows)) != 0) {
            record.fail(1, "file_error",
                        "calibration file " + r.file + " could not be written (it is unchanged)");
        }
    }
    return record;
}

// The write without backup or read-back: the sensor's echo is the one confirmation. A refusal has
// no message of its own here; it fails the echo check, and the reply is quoted.
CliRecord curve_set(PortSession& s, const CurvePlan& plan) {
    CliRecord record = new_record(s, "curve-set");
    std::string reply;
    const Outcome o = s.zeta(plan.command, reply);
    if (!o.ok()) {
        record.fail(o.status, o.code, o.message);
    } else if (!sp::curve_echo_confirms(plan.command, reply)) {
        record.fail(3, "not_confirmed",
                    "sensor at " + s.port().device + " did not confirm the curve: it answered \"" +
                        reply + "\"");
    }
    // Recorded on failure as well, so the user can see which command was tried.
    record.values["sent"] = plan.command;
    return record;
}

// Switches the sensor and then proves it by reading the counts over Modbus. "mode" stays null
// until that reading succeeds; after a failure null means unconfirmed, not that the sensor stayed
// in the framed mode.
CliRecord to_modbus(PortSession& s) {
    CliRecord record = new_record(s, "to-modbus");
    record.values["mode"] = nullptr;
    record.values["counts"] = nullptr;
    // No reply is read to the switch command; the Modbus read below stands in as the confirmation.
    Outcome o = s.zeta_send_only(sp::kSwitchToModbusCommand);
    if (!o.ok()) {
        record.fail(o.status, o.code, o.message);
        return record;
    }
    // The sensor gets time to change over before the first Modbus request; asked too early, it
    // could look like a failed switch.
    Delay(sp::kModbusTestPause_s);
    int counts = 0;
    o = s.modbus_read(sp::kModbusServiceAddress, sp::kCountsRegister, counts);
    if (!o.ok()) {
        record.fail(o.status, o.code, "switch to Modbus not confirmed: " + o.message);
        return record;
    }
    record.values["mode"] = "modbus";
    record.values["counts"] = format_counts(counts);
    return record;
}

// The way back from Modbus, proved by a framed counts reading that must also be in range. The mode
// is filled in last, after both checks.
CliRecord to_zeta(PortSession& s) {
    CliRecord record = new_record(s, "to-zeta");
    record.values["mode"] = nullptr;
    record.values["counts"] = nullptr;
    const auto request = build_zeta_mode_select_request();
    Outcome o = s.modbus_send_only(std::vector<std::uint8_t>(request.begin(), request.end()));
    // Closed before the result is looked at, so the port is released on the failure path as well,
    // and the framed command after the pause does not go on with the Modbus session.
    s.close();
    if (!o.ok()) {
        record.fail(o.status, o.code, o.message);
        return record;
    }
    Delay(sp::kModeChangePause_s);
    std::string reply;
    o = s.zeta(sp::kMeasurementCommands[0].command, reply);
    if (!o.ok()) {
        record.fail(o.status, o.code, "switch to the framed protocol not confirmed: " + o.message);
        return record;
    }
    // Stored before the range check, so an implausible value is shown next to the error while
    // "mode" remains null.
    record.values["counts"] = reply;
    const std::uint32_t counts = parse_counts(reply.c_str());
    if (!counts_in_range(counts)) {
        record.fail(3, "counts_out_of_range",
                    "sensor at " + s.port().device +
                        " answers in the framed protocol, but its "
                        "counts " +
                        reply + " are out of range (" + std::to_string(kCountsMin) + " to " +
                        std::to_string(kCountsMax) + ")");
        return record;
    }
    record.values["mode"] = "zeta";
    return record;
}

CliRecord modbus_reading(PortSession& s, const CliRequest& r, int slave) {
    // One row for each single-register reading: its command name, record key, register and the
    // function that scales the raw value to text.
    struct Scaled {
        CliAction action;
        const char* name;
        const char* key;
        int reg;
        std::string (*format)(int);
    };
    static const Scaled kScaled[] = {
        {CliAction::kModbusCounts, "modbus counts", "counts", sp::kCountsRegister, format_counts},
        {CliAction::kModbusWater, "modbus water", "water_content", sp::kWaterContentRegister,
         format_water_content},
        {CliAction::kModbusTemperature, "modbus temperature", "temperature",
         sp::kTemperatureRegister, format_temperature},
    };
    // Starts at the counts row so that the pointer is valid in any case; the three actions that
    // run_port_command sends here each have a row.
    const Scaled* which = &kScaled[0];
    for (const Scaled& k : kScaled) {
        if (k.action == r.action) which = &k;
    }
    CliRecord record = new_slave_record(s, which->name, slave);
    record.values[which->key] = nullptr;
    record.values["raw"] = nullptr;
    int raw = 0;
    const Outcome o = s.modbus_read(slave, which->reg, raw);
    if (!o.ok()) {
        record.fail(o.status, o.code, o.message);
        return record;
    }
    // The scaled text stands under the reading's own key and the register's integer under "raw",
    // so that a user can check the scaling.
    record.values[which->key] = which->format(raw);
    record.values["raw"] = raw;
    return record;
}

}  // namespace

CliRecord new_record(const PortSession& s, const std::string& command) {
    CliRecord r;
    r.port = s.port().label;
    r.device = s.port().device;
    r.command = command;
    return r;
}

// The one wording for a refused command, with exit status 3; it quotes both the command and the
// reply.
Outcome refusal(const PortSession& s, const std::string& sent, const std::string& reply) {
    return {
        3, "refused",
        "sensor at " + s.port().device + " refused " + sent + ": it answered \"" + reply + "\""};
}

// Reads and checks a profile before any port is used. On failure it fills why and leaves profile
// as it was.
bool plan_profile_file(const std::string& path, solvanti::guard::Profile& profile,
                       std::string& why) {
    std::string error;
    std::optional<solvanti::guard::Profile> read = solvanti::guard::read_profile_file(path, error);
    std::string ignored;
    // Tried only after the file failed as a profile: if it reads as a backup, the user is pointed
    // to restore. The second error text is dropped, since the first one tells why it is no
    // profile.
    if (!read && solvanti::guard::read_backup_file(path, ignored)) {
        why = "profile " + path +
              " is a backup, not a sensor profile: put it back with solvanti-cli restore " + path +
              "; nothing was sent";
        return false;
    }
    if (!read) {
        why =
            "profile " + path + " is not a usable sensor profile: " + error + "; nothing was sent";
        return false;
    }
    profile = std::move(*read);
    return true;
}

bool plan_backup_file(const std::string& path, solvanti::guard::Backup& backup, std::string& why) {
    std::string error;
    std::optional<solvanti::guard::Backup> read = solvanti::guard::read_backup_file(path, error);
    // Without a serial number the backup could not be matched to a sensor, so a missing or empty
    // one is refused here. Resetting read sends it to the common error below.
    if (read && (!read->values.serial_number || read->values.serial_number->empty())) {
        error = "it names no sensor (no \"serial_number\")";
        read.reset();
    }
    // Skipped once read is empty, so the message about the missing serial number is not
    // overwritten.
    if (read && !solvanti::guard::check_setup_values(read->values, error)) read.reset();
    if (!read) {
        why = "backup " + path + " cannot be restored: " + error + "; nothing was sent";
        return false;
    }
    backup = std::move(*read);
    return true;
}

// Turns a calibration file into the command to send. On success plan holds the command and perhaps
// warnings; on failure why tells the reason and warnings may still hold the earlier messages.
bool plan_curve_file(const std::string& path, CurvePlan& plan, std::string& why) {
    std::vector<CalibrationRow> rows;
    switch (read_calibration_file(path, rows)) {
        case CalibrationFileRead::kRead:
            break;
        case CalibrationFileRead::kCannotOpen:
            why = "calibration file " + path + " could not be opened for reading";
            return false;
        case CalibrationFileRead::kReadError:
            why = "calibration file " + path + " could not be read";
            return false;
    }
    const ProgramPlan p = plan_programming(rows);
    // Copied whatever the verdict, so a curve that can be sent still carries its warnings.
    for (const PopupText& popup : p.popups) plan.warnings.push_back(popup.message);
    if (p.verdict != ProgramVerdict::kSend) {
        // The last message is taken as the reason for the refusal. With two messages the first
        // stays a warning and the second moves into why, so that it is not told twice.
        why = "calibration file " + path + ": " +
              (p.popups.empty() ? std::string("nothing to program") : p.popups.back().message);
        if (!plan.warnings.empty()) plan.warnings.pop_back();  // it is in `why`
        return false;
    }
    plan.command = p.command;
    return true;
}

// The slave is stored twice: the field is what attach_reading copies, the value is part of the
// record's output.
CliRecord new_slave_record(const PortSession& s, const std::string& command, int slave) {
    CliRecord r = new_record(s, command);
    r.slave = slave;
    r.values["slave"] = slave;
    return r;
}

// Runs one command on one port. files must already hold the plan, profile or backup that the
// action needs, as nothing is read from disk for them here; slave matters to the Modbus readings
// alone.
CliRecord run_port_command(const CliRequest& r, PortSession& s, const CommandFiles& files,
                           int slave) {
    switch (r.action) {
        case CliAction::kSettings: {
            CliRecord record = new_record(s, "settings");
            read_all(s, record, sp::kSettingCommands.data(), kSettingKeys.data(),
                     kSettingKeys.size());
            return record;
        }
        case CliAction::kSetIdn: {
            // The parser has refused an IDN the command cannot carry.
            const auto set = sp::idn_command(r.text);
            if (set) return program_identity(s, r, "idn", *set, solvanti::guard::BackupKind::kIdn);
            // Without a command to send, this ends in the usage failure at the bottom rather than
            // in an exchange.
            break;
        }
        case CliAction::kSetAddress:
            return program_identity(s, r, "zeta_address", sp::zeta_address_command(r.number),
                                    solvanti::guard::BackupKind::kZetaAddress);
        case CliAction::kSetFamily:
            return program_identity(s, r, "family_id", sp::family_command(r.number),
                                    solvanti::guard::BackupKind::kFamilyId);
        case CliAction::kCurveGet:
            return curve_get(s, r);
        case CliAction::kCurveSet:
            // The request says what to leave out, the guarded functions take what to do, hence the
            // negated no_rollback here and below.
            return r.unguarded ? curve_set(s, files.curve)
                               : curve_set_guarded(s, files.curve, !r.no_rollback);
        case CliAction::kProfileSave:
            return profile_save(s, r.file);
        case CliAction::kProfileApply:
            return profile_apply(s, files.profile, r.file, !r.no_rollback, r.keep_address);
        case CliAction::kRestore:
            return restore(s, files.backup, r.other_sensor, !r.no_rollback);
        case CliAction::kVerify:
            return verify(s, files.profile, r.file, r.with_address);
        case CliAction::kToModbus:
            return to_modbus(s);
        case CliAction::kToZeta:
            return to_zeta(s);
        case CliAction::kModbusCounts:
        case CliAction::kModbusWater:
        case CliAction::kModbusTemperature:
            return modbus_reading(s, r, slave);
        case CliAction::kModbusMeasure:
            return modbus_measure(s, slave);
        case CliAction::kModbusAddress:
            return modbus_address_checked(s, r.value, r.force);
        // Actions that are not run through this function, such as log or bus-scan, end here and
        // give a usage failure with status 2, without touching the port.
        default:
            break;
    }
    CliRecord record = new_record(s, r.name);
    record.fail(2, "usage", "not a command for a port: " + r.name);
    return record;
}

// Copies the record into the form that is published. It must run after the readings, since it
// takes over their values and the error as they stand then; values may not exceed the four
// measurement keys.
void attach_reading(CliRecord& record, int index, const LocalTimeStamp& stamp, std::size_t values) {
    solvanti::reading::ReadingRecord r;
    r.command = record.command;
    r.port = record.port;
    r.device = record.device;
    r.slave = record.slave;
    r.time = format_iso8601(stamp);
    r.index = index;
    r.value_count = values;
    for (std::size_t i = 0; i < values; ++i) {
        const auto& v = record.values[kMeasurementKeys[i]];
        // A failed reading is null and leaves its reply unset, whereas a refusal is text and is
        // passed on as received.
        if (v.is_string()) r.replies[i] = v.get<std::string>();
    }
    r.error_code = record.error_code;
    r.error_message = record.error_message;
    record.reading = std::move(r);
}

// Asks for the serial number at most once per cache.
void read_serial_number(PortSession& s, SerialNumberCache& cache) {
    if (cache.asked) return;
    // Set before the exchange, so a sensor that fails to give its number is not asked again at
    // every row.
    cache.asked = true;
    std::string reply;
    // Index 1 is the serial number, as in kSettingKeys.
    const Outcome o = s.zeta(sp::kSettingCommands[1].command, reply);
    if (o.ok() && reply != sp::kRefusalReply) cache.serial_number = reply;
}

void attach_serial_number(PortSession& s, CliRecord& record, SerialNumberCache& cache) {
    if (!record.reading) return;
    // A port that has just failed to answer is not asked, which saves a further wait. The cache
    // stays unasked then, so if the first row ends in no_reply and the second succeeds, the number
    // is fetched at the second. A number already cached is attached either way.
    if (!port_is_gone(Outcome{record.status, record.error_code, ""})) read_serial_number(s, cache);
    record.reading->serial_number = cache.serial_number;
}

// Takes all four readings, one after another, as one numbered measurement. The time is taken
// before the first exchange, so time-outs do not shift it.
CliRecord measure_once(PortSession& s, int reading) {
    // The time stamp marks the start of the reading.
    const LocalTimeStamp stamp = local_time_stamp();
    CliRecord record = new_record(s, "measure");
    record.values["reading"] = reading;
    read_all(s, record, sp::kMeasurementCommands.data(), kMeasurementKeys.data(),
             kMeasurementKeys.size());
    attach_reading(record, reading, stamp, kMeasurementKeys.size());
    return record;
}

// Must come before finish_log_row, which reads the date and time back as text and would throw on
// missing ones.
void start_log_record(CliRecord& record, int index, const LocalTimeStamp& stamp) {
    const LocalDateTime& t = stamp.local;
    record.values["index"] = index;
    record.values["date"] = format_log_date(t.day, t.month, t.year);
    record.values["time"] = format_log_time(t.hours, t.minutes, t.seconds);
}

// Builds the three forms of a row from one record: the record itself, the line for the log file
// and the line for the screen. It needs the values of start_log_record and the logged readings,
// null where they failed.
LogRowResult finish_log_row(CliRecord record, int index, const LocalTimeStamp& stamp) {
    LogRowResult result;
    LogRow row;
    row.index = std::to_string(index);
    row.date = record.values["date"].get<std::string>();
    row.time = record.values["time"].get<std::string>();
    // Pointers to the row's fields in the order of kMeasurementKeys, so one loop can fill them.
    std::string* texts[kLoggedReadings] = {&row.counts, &row.water_content, &row.temperature};
    for (std::size_t i = 0; i < kLoggedReadings; ++i) {
        const auto& v = record.values[kMeasurementKeys[i]];
        *texts[i] = v.is_string() ? v.get<std::string>() : std::string(kLogReadingError);
    }
    // Has to come before the record is moved into the result; the lines below use row, which has
    // its own copies.
    attach_reading(record, index, stamp, kLoggedReadings);
    result.record = std::move(record);
    result.file_line = build_log_line(row);
    result.plain_line = row.index + " " + row.date + " " + row.time + " " + row.counts + " " +
                        row.water_content + " " + row.temperature;
    return result;
}

LogRowResult log_row(PortSession& s, int index) {
    // The time stamp marks the start of the row, before the readings.
    // One instant for the classic date and time and the record's ISO time.
    const LocalTimeStamp stamp = local_time_stamp();
    CliRecord record = new_record(s, "log");
    start_log_record(record, index, stamp);
    // Stops short of the supply voltage, which a log row does not hold, and so saves an exchange
    // per row.
    read_all(s, record, sp::kMeasurementCommands.data(), kMeasurementKeys.data(), kLoggedReadings);
    return finish_log_row(std::move(record), index, stamp);
}
