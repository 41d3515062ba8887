#pragma once
// What the tool keeps of a sensor in files of its own: backups (what the sensor held just before
// the tool programmed it) and profiles (a sensor's whole setup, to set up another like it).
// Both are JSON, read and written with nlohmann/json, documented in docs/sensor-files.md:
//
//   {"format": "solvanti-backup" | "solvanti-profile", "version": 1, "time": "2026-12-31 10:05:12",
//    "serial_number": "SV23-000457", "firmware_version": "V1.03", "idn": "Solvanti SMS-1",
//    "zeta_address": "00A3C1", "family_id": "12",
//    "curve": [{"counts": "0", "water_content": "0.0"}, ...]}
//
// Values are the texts the sensor replied (address and family id in its hexadecimal). A backup
// holds only the value that was about to be overwritten; a profile holds them all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sensor/guard_points.h"

namespace solvanti::guard {

constexpr int kRecordVersion = 1;

// What was read from a sensor; a value that was not read (or not asked for) is empty.
struct SensorValues {
    std::optional<std::string> serial_number;
    std::optional<std::string> firmware_version;
    std::optional<std::string> idn;
    std::optional<std::string> zeta_address;  // hexadecimal text, as "GetAddress!" replies
    std::optional<std::string> family_id;     // hexadecimal text, as "GetFamily!" replies
    std::optional<CurveTexts> curve;
    bool operator==(const SensorValues&) const = default;
};

enum class BackupKind { kCurve, kIdn, kZetaAddress, kFamilyId, kProfile };
// "curve", "idn", "zeta_address", "family_id", "profile": the file name's last part.
const char* kind_name(BackupKind kind);

struct Backup {
    BackupKind kind = BackupKind::kCurve;
    std::string time;  // "YYYY-MM-DD hh:mm:ss", the PC's local time of the read
    SensorValues values;
    std::string path;  // where it lies (filled by save_backup and list_backups)
};

std::string backup_json(const Backup& backup);
// Nothing, with a one-line reason in `error`, for a file that is not a backup of this tool.
std::optional<Backup> parse_backup(std::string_view text, std::string& error);

// The per-user folder of backups: $XDG_DATA_HOME/solvanti-config/backups, else
// $HOME/.local/share/solvanti-config/backups (%APPDATA%\solvanti-config\backups on Windows).
std::string default_backup_directory();
// "<serial>_<YYYYMMDD-hhmmss>_<kind>.json"; the serial number comes from the sensor, so only
// letters, digits, '-' and '_' of it are kept (the rest becomes '_'): no reply can reach
// another folder.
std::string backup_file_name(const Backup& backup);
// Creates the folder if needed and writes the backup atomically; an existing name gets "-2",
// "-3", ... so no backup overwrites another. 0 and the path in backup.path, or a negative code
// with `error` saying why.
int save_backup(Backup& backup, const std::string& directory, std::string& error);
// Every backup in the folder that reads as one, by serial number, then newest first. Files that
// do not read as backups are left out.
std::vector<Backup> list_backups(const std::string& directory);

struct Profile {
    std::string time;
    SensorValues values;  // all set in a valid profile
};
std::string profile_json(const Profile& profile);
// The checks a profile must pass before anything is sent: the format and version, every value
// present and of its type, the IDN at most 92 printable characters, the address 1 to 6 and the
// family id 1 to 2 hexadecimal digits, a curve of 1 to 15 points whose texts pass the table's
// row check and whose counts do not fall. Nothing, with a message for the user, otherwise.
std::optional<Profile> parse_profile(std::string_view text, std::string& error);
// The value checks of parse_profile for the values `values` holds (a backup holds some): false,
// with the message, for one the sensor could not be programmed with.
bool check_setup_values(const SensorValues& values, std::string& error);
// A profile file as Apply takes it: at most 64 KiB, read whole, then parse_profile. Nothing,
// with the reason ("it cannot be read", "it is larger than a profile can be", or
// parse_profile's), otherwise.
std::optional<Profile> read_profile_file(const std::string& path, std::string& error);
// A backup file read the same way (at most 64 KiB, then parse_backup); its path in `path`.
std::optional<Backup> read_backup_file(const std::string& path, std::string& error);

// The PC's local date and time as backups and profiles carry it: "YYYY-MM-DD hh:mm:ss".
std::string record_time_now();

// Hexadecimal texts of the sensor as numbers (the programming inputs hold ints).
std::optional<int> hex_value(std::string_view text, std::size_t max_digits);

}  // namespace solvanti::guard
