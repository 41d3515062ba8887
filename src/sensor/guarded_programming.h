#pragma once
// Programming with a backup first and, for the curve, a read-back after: the sensor dialogue of
// both as plain functions over one framed exchange, so the window and solvanti-cli run the same
// steps and write the same lines. Every line they give is marked "Backup: " or
// "Verification: " and ends in "\n"; the caller shows them after the texts of its operation.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sensor/guard_points.h"
#include "sensor/guard_records.h"
#include "sensor/setup_compare.h"

namespace solvanti::guard {

// One framed exchange with its two tries: the reply text, or nothing when it failed.
using Exchange = std::function<std::optional<std::string>(const std::string& command)>;

// The "Get" commands of each value, in the order they are read.
std::vector<std::string> backup_commands(BackupKind kind);

struct BackupResult {
    bool saved = false;
    Backup backup;               // what was read (path set when saved)
    std::string failed_command;  // the read that failed, when one did
    std::string save_error;      // why the file could not be written, when it could not
    std::string log;
};
// Reads the serial number and what `kind` is about to overwrite ("GetCPs!", "GetIDN!",
// "GetAddress!", "GetFamily!", or all of them for a profile), then saves it in `directory`.
// Not saved when any read fails or the file cannot be written; the log says which.
BackupResult back_up(BackupKind kind, const Exchange& exchange, const std::string& time,
                     const std::string& directory);

struct VerifyResult {
    bool read = false;  // the read-back exchange succeeded
    std::vector<PointDifference> differences;
    std::string log;
    bool ok() const { return read && differences.empty(); }
};
// After a confirmed "SetCPs!": "GetCPs!" and the points compared as numbers with `programmed`.
VerifyResult verify_curve(const CurveTexts& programmed, const Exchange& exchange);

struct ProfileRead {
    std::optional<Profile> profile;  // nothing when a read failed
    std::string failed_command;
    std::string log;  // "PC --> Sensor: ..." / "Sensor --> PC: ..." lines
};
// Reads serial number, firmware version, IDN, address, family id and curve into a profile.
ProfileRead read_profile(const Exchange& exchange, const std::string& time);
// What verify compares: serial number, IDN, family id, the Zeta address when `with_address`,
// and the curve (the profile's values that were not read stay empty).
ProfileRead read_setup(const Exchange& exchange, bool with_address);

// What applying `profile` to a sensor that holds `now` changes, one line each for IDN, Zeta
// address, family id and curve ("IDN: \"A\" -> \"B\"", "Zeta address: unchanged (00A3C1)",
// "Curve: 3 points differ (the sensor held 4 points, the profile has 3)"). Address and family id
// are compared as numbers.
std::vector<std::string> profile_changes(const SensorValues& now, const SensorValues& profile);
// The same for the values `wanted` holds (a backup holds some), `source` naming where they
// come from; with `keep_address`, the address line says the sensor keeps its own ("Zeta
// address: kept (00A3C1; the profile has 001234)").
std::vector<std::string> setup_changes(const SensorValues& now, const SensorValues& wanted,
                                       bool keep_address,
                                       const std::string& source = "the profile");

// The commands that program a profile's IDN, address, family id and curve, in that order, each
// with the reply that confirms it (the curve's: sensor/curve_echo.h).
struct ProgramStep {
    std::string command;
    std::string expected;  // the exact echo; for the curve the whole list
    bool curve = false;
    BackupKind value = BackupKind::kIdn;  // which value it sets (kIdn ... kCurve)
};
// No IDN step for an IDN that no command can carry.
std::vector<ProgramStep> profile_program_steps(const Profile& profile);

// After applying stopped part way: what was put back from the backup, and what the sensor
// holds now, read after.
struct RollbackResult {
    bool asked = false;     // putting back was asked for (not --no-rollback)
    bool possible = false;  // the backup's values were read, so there was something to put back
    bool restored = false;  // every value that had been sent was put back, each confirmed
    int sent_back = 0;      // commands sent to put values back
    std::string failed_command;  // the putting back that was not confirmed
    bool read = false;           // what the sensor holds now was read
    SensorValues now;            // IDN, address, family id and curve, when read
    bool as_before = false;      // read, and the same as the backup (as numbers)
    // One line per value: "IDN: \"Plot 7\" (as before)", "Family-ID: 2A (before: 12)",
    // "Curve: 2 points (as before)"; or one line saying it could not be read.
    std::vector<std::string> holds;
    std::string log;  // "Rollback: " lines
};

// After a guarded "SetCPs!" `command` that was not confirmed (`reply`: nothing when there was
// none) or did not read back as programmed: unless the sensor refused it ("ERROR", which
// changes nothing) and when `roll_back` is true, the backup's curve is programmed back; then
// the curve is read to say what the sensor holds. `backup` is the curve's (kind kCurve).
RollbackResult roll_back_curve(const std::string& command, const std::optional<std::string>& reply,
                               const BackupResult& backup, const Exchange& exchange,
                               bool roll_back);

// What became of one value of the setup.
enum class FieldOutcome {
    kAbsent,      // the profile or backup does not hold it
    kUnchanged,   // the sensor held it already: not sent
    kKept,        // the sensor keeps its own (the Zeta address with keep_address): not sent
    kProgrammed,  // sent and confirmed
    kFailed,      // sent, not confirmed
    kNotSent,     // to be programmed, but programming stopped before it
};
// "absent", "unchanged", "kept", "programmed", "failed", "not_sent".
const char* outcome_name(FieldOutcome outcome);

// Asked when no backup could be taken (the result says whether the reading or the saving
// failed). True: program all the same.
using ProgramWithoutBackup = std::function<bool(const BackupResult&)>;

struct ApplyOptions {
    bool keep_address = false;  // the sensor keeps its own Zeta address
    bool roll_back = true;      // a failure part way puts back what was changed
    // Asked with the change lines (setup_changes) once what the sensor holds is read and before
    // anything is written or sent, when something would be programmed. False: nothing is sent
    // and no backup is saved. Unset: go on.
    std::function<bool(const std::vector<std::string>& changes)> confirm;
    ProgramWithoutBackup program_without_backup;  // unset: nothing without a backup
    // A restore: the serial number the values belong to. A sensor with another one is asked
    // about (`other_sensor`, with the sensor's serial number; unset or false: refused); one
    // whose serial number cannot be read is refused.
    std::optional<std::string> serial_number;
    std::function<bool(const std::string& sensor_serial)> other_sensor;
};

struct ApplyResult {
    bool cancelled = false;            // no backup could be taken and the user chose not to go on
    bool other_sensor = false;         // refused: the values are another sensor's
    bool declined = false;             // the changes were not confirmed: nothing was sent
    bool nothing_to_do = false;        // the sensor held every value already: nothing was sent
    bool programmed = false;           // everything that needed it was sent and confirmed
    bool verified = false;             // the curve read back as programmed (or was not sent)
    std::vector<std::string> changes;  // setup_changes against what the sensor held
    std::array<FieldOutcome, 4> outcomes{};  // by SetupField
    BackupResult backup;  // what the sensor held (saved as the backup when something was sent)
    // The command that was not confirmed, and the sensor's reply to it (nothing: no reply).
    std::string failed_command;
    std::optional<std::string> failed_reply;
    VerifyResult verification;  // the curve's read-back, once everything was programmed
    RollbackResult rollback;    // when it was not ok(): what was put back, what the sensor holds
    // What the sensor holds afterwards as far as is known: the values read and those
    // programmed; after a failure, what was read after it (empty when that could not be read).
    SensorValues holds;
    std::string log;
    FieldOutcome outcome(SetupField f) const { return outcomes[static_cast<std::size_t>(f)]; }
    bool ok() const { return nothing_to_do || (programmed && verified); }
};

// Reads what `kind` covers (serial number first), compares it with `wanted`, and programs the
// values that differ, skipping the address with keep_address; nothing differs: nothing is sent
// and no backup saved. Otherwise asks `confirm`, saves what was read as a backup of `kind`
// (asks `program_without_backup` when that fails), programs IDN, address, family id and curve
// in that order, stops at the first command that is not confirmed, and reads the curve back
// when it was sent. Firmware version and serial number are never sent. When a command was not
// confirmed or the curve does not read back as programmed, and roll_back is on, every value
// sent so far that differs from the backup is programmed back (the first that is not
// confirmed ends it); then, rolled back or not, the values of `kind` are read to say what the
// sensor holds now.
ApplyResult apply_setup(const SensorValues& wanted, BackupKind kind, const Exchange& exchange,
                        const std::string& time, const std::string& directory,
                        const ApplyOptions& options);
// A profile: apply_setup of all its values, with a backup of kind "profile".
ApplyResult apply_profile(const Profile& profile, const Exchange& exchange, const std::string& time,
                          const std::string& directory, const ApplyOptions& options);
ApplyResult apply_profile(const Profile& profile, const Exchange& exchange, const std::string& time,
                          const std::string& directory,
                          const ProgramWithoutBackup& program_without_backup,
                          bool roll_back = true);
// A backup put back: apply_setup of the values it holds, for the sensor of its serial number.
ApplyResult restore_backup(const Backup& backup, const Exchange& exchange, const std::string& time,
                           const std::string& directory, ApplyOptions options);

}  // namespace solvanti::guard
