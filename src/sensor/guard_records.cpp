/*
 * Turns sensor values into versioned JSON records and back, and keeps backups as files in a
 * folder. Backups and profiles share the code that writes and reads their values; reading checks
 * the format and version first, then the types, and for a profile also that each value is there
 * and can be programmed. A failure gives an empty result, false or a negative code, with the
 * reason in `error`. Listing the folder parses the files in it, so one that does not read as a
 * backup drops out without failing the rest.
 */
#include "sensor/guard_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/datetime.h"
#include "platform/files.h"
#include "sensor/calibration_points.h"
#include "sensor/json_bytes.h"
#include "sensor/sensor_limits.h"
#include "sensor/zeta_commands.h"

namespace solvanti::guard {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kBackupFormat = "solvanti-backup";
constexpr const char* kProfileFormat = "solvanti-profile";
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024;

// A value that was not read gets no key at all. That lets read_values tell "not read" (key
// missing, slot left empty) from a sensor that replied with an empty text (key present, "").
json values_json(const SensorValues& v) {
    json j = json::object();
    const auto put = [&j](const char* key, const std::optional<std::string>& value) {
        if (value) j[key] = *value;
    };
    put("serial_number", v.serial_number);
    put("firmware_version", v.firmware_version);
    put("idn", v.idn);
    put("zeta_address", v.zeta_address);
    put("family_id", v.family_id);
    if (v.curve) {
        json points = json::array();
        for (const CurvePointText& p : *v.curve) {
            points.push_back({{"counts", p.counts}, {"water_content", p.water}});
        }
        j["curve"] = points;
    }
    return j;
}

// Reads the values that are there; false with `error` when one is of the wrong type.
bool read_values(const json& j, SensorValues& v, std::string& error) {
    // The first entry fixes the pair type to which the others' braces convert. The slots are
    // pointers into `v`, so a text is stored as soon as it passes; after a false return `v` may be
    // partly filled, and the parsers discard it.
    for (const auto& [key, slot] : {std::pair{"serial_number", &v.serial_number},
                                    {"firmware_version", &v.firmware_version},
                                    {"idn", &v.idn},
                                    {"zeta_address", &v.zeta_address},
                                    {"family_id", &v.family_id}}) {
        if (!j.contains(key)) continue;
        if (!j[key].is_string()) {
            error = std::string("\"") + key + "\" is not a text";
            return false;
        }
        *slot = j[key].get<std::string>();
    }
    if (j.contains("curve")) {
        if (!j["curve"].is_array()) {
            error = "\"curve\" is not a list of points";
            return false;
        }
        CurveTexts points;
        for (const json& p : j["curve"]) {
            if (!p.is_object() || !p.contains("counts") || !p.contains("water_content") ||
                !p["counts"].is_string() || !p["water_content"].is_string()) {
                error = "a point of \"curve\" is not {\"counts\": text, \"water_content\": text}";
                return false;
            }
            points.push_back(
                {p["counts"].get<std::string>(), p["water_content"].get<std::string>()});
        }
        // Assigned after the loop, so a bad point leaves no half-read curve behind.
        v.curve = std::move(points);
    }
    return true;
}

// The format and version every record of ours starts with.
std::optional<json> read_record(std::string_view text, const char* format, std::string& error) {
    std::optional<json> parsed = sensor::parse_json_keeping_bytes(text, error);
    if (!parsed) return std::nullopt;
    json& j = *parsed;
    // The tests run left to right: operator[] on this non-const json would insert a missing key as
    // null, and would throw on a value that is neither object nor null.
    if (!j.is_object() || !j.contains("format") || j["format"] != format) {
        error = std::string("the file is not a ") +
                (std::strcmp(format, kProfileFormat) == 0 ? "sensor profile" : "backup") +
                " of this tool";
        return std::nullopt;
    }
    if (!j.contains("version") || !j["version"].is_number_integer()) {
        error = "the file has no version";
        return std::nullopt;
    }
    // Equality, so an older number is refused just like a newer one. Raising kRecordVersion makes
    // the files already saved unreadable unless this test changes with it.
    if (j["version"].get<long long>() != kRecordVersion) {
        error = "the file is of version " + std::to_string(j["version"].get<long long>()) +
                "; this tool reads version " + std::to_string(kRecordVersion);
        return std::nullopt;
    }
    // json::value falls back to its default for a missing key but throws when the key holds
    // another type. This test is what lets parse_backup and parse_profile fetch the time without
    // catching anything.
    if (j.contains("time") && !j["time"].is_string()) {
        error = "\"time\" is not a text";
        return std::nullopt;
    }
    return parsed;
}

// A profile's point must be what the table would take as typed: the row check leaves both
// texts as they are and finds both cells valid.
bool valid_point(const CurvePointText& p) {
    // check_row finds an empty cell valid, so empties are refused here. Otherwise an unchanged
    // text is the proof: water "150" comes back as "100.0" and counts "123456" as "12345", and
    // both fail.
    if (p.counts.empty() || p.water.empty()) return false;
    const calibration::RowCheckResult checked = calibration::check_row(p.counts, p.water);
    return checked.counts == p.counts && checked.water == p.water &&
           checked.counts_colour == calibration::kValidCell &&
           checked.water_colour == calibration::kValidCell;
}

// Works byte by byte: "SV23/457" becomes "SV23_457", and a two-byte UTF-8 letter becomes two
// underscores. What is left is plain ASCII, so the cut to 40 cannot split a character.
std::string safe_serial(std::string_view serial) {
    std::string out;
    for (char c : serial) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    if (out.empty()) out = "unknown";
    if (out.size() > 40) out.resize(40);
    return out;
}

// The folder and what is missing of its parents. The sensors' setups are the technician's own,
// so what the tool creates is made private (0700) as it is created; a folder that is already
// there - a shared team folder, or one a symbolic link leads to - is only used, its mode left
// as its owner set it.
bool make_backup_folder(const std::string& directory, std::string& error) {
    std::error_code ec;
#ifdef _WIN32
    fs::create_directories(directory, ec);
#else
    fs::path made;
    // For "/a/b" the path grows as "/", "/a", "/a/b", and each level is created only if it is not
    // a directory yet.
    for (const fs::path& part : fs::path(directory)) {
        made /= part;
        std::error_code ignored;
        if (fs::is_directory(made, ignored)) continue;  // through a symbolic link too
        if (::mkdir(made.c_str(), 0700) == 0) continue;
        // Copied at once, because the is_directory call below may change errno.
        const int why = errno;
        if (why == EEXIST && fs::is_directory(made, ignored)) continue;  // made just now
        ec = std::error_code(why, std::generic_category());
        break;
    }
#endif
    if (ec) {
        error = "cannot create " + directory + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// These texts are stored in each backup's "kind" and matched again by parse_backup. Changing one
// makes the backups already written with it unreadable.
const char* kind_name(BackupKind kind) {
    switch (kind) {
        case BackupKind::kCurve:
            return "curve";
        case BackupKind::kIdn:
            return "idn";
        case BackupKind::kZetaAddress:
            return "zeta_address";
        case BackupKind::kFamilyId:
            return "family_id";
        case BackupKind::kProfile:
            return "profile";
    }
    return "curve";
}

std::string backup_json(const Backup& backup) {
    json j = {{"format", kBackupFormat},
              {"version", kRecordVersion},
              {"kind", kind_name(backup.kind)},
              {"time", backup.time}};
    // Puts the values beside the header on the top level. update overwrites equal keys, so a value
    // must not be named "format", "version", "kind" or "time".
    j.update(values_json(backup.values));
    return sensor::dump_json_keeping_bytes(j, 2) + "\n";
}

std::optional<Backup> parse_backup(std::string_view text, std::string& error) {
    const std::optional<json> j = read_record(text, kBackupFormat, error);
    if (!j) return std::nullopt;
    Backup backup;
    bool known = false;
    if (j->contains("kind") && (*j)["kind"].is_string()) {
        const std::string kind = (*j)["kind"];
        // A new kind must be added to this list as well as to kind_name. The `known` flag is
        // needed because backup.kind starts as kCurve and so cannot show that nothing matched.
        for (BackupKind k : {BackupKind::kCurve, BackupKind::kIdn, BackupKind::kZetaAddress,
                             BackupKind::kFamilyId, BackupKind::kProfile}) {
            if (kind == kind_name(k)) {
                backup.kind = k;
                known = true;
            }
        }
    }
    if (!known) {
        error = "the backup's \"kind\" is missing or unknown";
        return std::nullopt;
    }
    backup.time = j->value("time", "");
    // Checks types only. A backup without the value its kind names still parses, and whether the
    // values can be programmed is check_setup_values' question.
    if (!read_values(*j, backup.values, error)) return std::nullopt;
    return backup;
}

std::string default_backup_directory() {
#ifdef _WIN32
    const char* appdata = std::getenv("APPDATA");
    return std::string(appdata != nullptr ? appdata : ".") + "\\solvanti-config\\backups";
#else
    const char* data = std::getenv("XDG_DATA_HOME");
    // An XDG_DATA_HOME that is empty or relative is passed over, as the XDG base directory
    // specification asks. With no HOME either, the folder lies below the working directory.
    if (data != nullptr && data[0] == '/') return std::string(data) + "/solvanti-config/backups";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/solvanti-config/backups";
#endif
}

std::string backup_file_name(const Backup& backup) {
    std::string stamp;
    // Keeps the digits and turns the space after the eighth into '-': "2026-12-31 10:05:12" gives
    // "20261231-100512". Two backups of one sensor and kind in the same second get the same name,
    // which save_backup then numbers.
    for (char c : backup.time) {
        if (c >= '0' && c <= '9') stamp += c;
        if (c == ' ' && stamp.size() == 8) stamp += '-';
    }
    return safe_serial(backup.values.serial_number.value_or("")) + "_" + stamp + "_" +
           kind_name(backup.kind) + ".json";
}

int save_backup(Backup& backup, const std::string& directory, std::string& error) {
    // solvanti-cli backs up several sensors at once, and sensors set up alike may share a
    // serial number: finding a free name and taking it must not interleave, or one backup
    // would replace the other.
    static std::mutex naming;
    const std::lock_guard lock(naming);
    std::error_code ec;
    if (!make_backup_folder(directory, error)) return -1;
    const std::string name = backup_file_name(backup);
    fs::path path = fs::path(directory) / name;
    // size() - 5 cuts off ".json", so the second "..._curve.json" becomes "..._curve-2.json".
    for (int n = 2; fs::exists(path, ec) && n < 1000; ++n) {
        path = fs::path(directory) /
               (name.substr(0, name.size() - 5) + "-" + std::to_string(n) + ".json");
    }
    if (SaveFileAtomically(path.string(), backup_json(backup)) != 0) {
        error = "cannot write " + path.string();
        return -2;
    }
    // Set only after the write succeeded, so a failed save leaves the path as the caller had it.
    backup.path = path.string();
    return 0;
}

std::vector<Backup> list_backups(const std::string& directory) {
    std::vector<Backup> backups;
    std::error_code ec;
    // With `ec` given, a missing folder yields an end iterator: the list is empty and nothing is
    // thrown.
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".json") continue;
        // On an error file_size returns the largest uintmax_t, so a file whose size cannot be read
        // is skipped here too.
        if (entry.file_size(ec) > kMaxRecordBytes) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<Backup> backup = parse_backup(text.str(), error);
        if (!backup) continue;
        backup->path = entry.path().string();
        backups.push_back(std::move(*backup));
    }
    // The times have fixed-width fields from year to second, so comparing them as texts orders
    // them by date. The path settles ties, which keeps the order independent of how the directory
    // lists its files.
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        const std::string sa = a.values.serial_number.value_or(""),
                          sb = b.values.serial_number.value_or("");
        if (sa != sb) return sa < sb;
        if (a.time != b.time) return a.time > b.time;
        return a.path > b.path;
    });
    return backups;
}

std::string profile_json(const Profile& profile) {
    json j = {{"format", kProfileFormat}, {"version", kRecordVersion}, {"time", profile.time}};
    j.update(values_json(profile.values));
    return sensor::dump_json_keeping_bytes(j, 2) + "\n";
}

// An absent value passes; whoever needs all of them, as parse_profile does, must test that first.
// The first value that fails sets the message and ends the check.
bool check_setup_values(const SensorValues& v, std::string& error) {
    if (v.idn && !sensor::idn_accepted(*v.idn)) {
        error = "the IDN is longer than 92 characters or holds control characters";
        return false;
    }
    if (v.zeta_address && !hex_value(*v.zeta_address, 6)) {
        error = "the Zeta address \"" + *v.zeta_address + "\" is not 1 to 6 hexadecimal digits";
        return false;
    }
    if (v.family_id && !hex_value(*v.family_id, 2)) {
        error = "the family id \"" + *v.family_id + "\" is not 1 to 2 hexadecimal digits";
        return false;
    }
    if (!v.curve) return true;
    if (v.curve->empty() || v.curve->size() > kMaxCurvePoints) {
        error = "the curve must have 1 to 15 points";
        return false;
    }
    // Equal neighbours are allowed: counts 100, 100, 250 pass, while 100, 90 stops at the second
    // point.
    int previous = 0;
    for (std::size_t i = 0; i < v.curve->size(); ++i) {
        const CurvePointText& p = (*v.curve)[i];
        const std::string which = "point " + std::to_string(i + 1) + " of the curve";
        if (!valid_point(p)) {
            error = which + " (counts \"" + p.counts + "\", water content \"" + p.water +
                    "\") is not what the table takes: counts of up to 5 digits, a water content "
                    "of up to 5 characters from 0 to 100 with \".\" as decimal point";
            return false;
        }
        // The table's check alone is not enough: "70000" has five digits and passes valid_point,
        // but lies above the sensor's 65535.
        if (!sensor::counts_accepted(p.counts) || !sensor::water_content_accepted(p.water)) {
            error = which + " (counts \"" + p.counts + "\", water content \"" + p.water +
                    "\") is not what the sensor takes: counts 0 to 65535, a water content with "
                    "at most two decimals";
            return false;
        }
        if (calibration::read_counts(p.counts) < previous) {
            error = which + ": counts must not fall";
            return false;
        }
        previous = calibration::read_counts(p.counts);
    }
    return true;
}

std::optional<Profile> parse_profile(std::string_view text, std::string& error) {
    const std::optional<json> j = read_record(text, kProfileFormat, error);
    if (!j) return std::nullopt;
    Profile profile;
    profile.time = j->value("time", "");
    SensorValues& v = profile.values;
    if (!read_values(*j, v, error)) return std::nullopt;
    // The flags are copied when the list is built, so this has to come after read_values. The
    // first missing key in this order is the one reported.
    for (const auto& [key, present] : {std::pair{"serial_number", v.serial_number.has_value()},
                                       {"firmware_version", v.firmware_version.has_value()},
                                       {"idn", v.idn.has_value()},
                                       {"zeta_address", v.zeta_address.has_value()},
                                       {"family_id", v.family_id.has_value()},
                                       {"curve", v.curve.has_value()}}) {
        if (!present) {
            error = std::string("\"") + key + "\" is missing";
            return std::nullopt;
        }
    }
    if (!check_setup_values(v, error)) return std::nullopt;
    return profile;
}

namespace {

// A record file read whole, refused when larger than a record can be (64 KiB).
std::optional<std::string> read_record_file(const std::string& path, const char* what,
                                            std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = "it cannot be read";
        return std::nullopt;
    }
    if (size > kMaxRecordBytes) {
        error = std::string("it is larger than ") + what + " can be";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // `in` is in a failed state when the file could not be opened. An empty file sets the fail bit
    // of `text` instead, and so goes on to the parser as an empty string.
    if (!in) {
        error = "it cannot be read";
        return std::nullopt;
    }
    return text.str();
}

}  // namespace

std::optional<Profile> read_profile_file(const std::string& path, std::string& error) {
    const std::optional<std::string> text = read_record_file(path, "a profile", error);
    if (!text) return std::nullopt;
    return parse_profile(*text, error);
}

std::optional<Backup> read_backup_file(const std::string& path, std::string& error) {
    const std::optional<std::string> text = read_record_file(path, "a backup", error);
    if (!text) return std::nullopt;
    std::optional<Backup> backup = parse_backup(*text, error);
    if (backup) backup->path = path;
    return backup;
}

std::string record_time_now() {
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(month, day, year);
    CVI_GetSystemTime(hours, minutes, seconds);
    char text[64];
    // Zero padding matters beyond looks: list_backups sorts these texts, and backup_file_name
    // expects eight digits before the space.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hours,
                  minutes, seconds);
    return text;
}

std::optional<int> hex_value(std::string_view text, std::size_t max_digits) {
    // The length counts leading zeros, so "0012" is refused where two digits are allowed. Signs,
    // spaces and a "0x" are refused as well.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    int value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        // Each digit shifts the rest up one place: "A3C1" runs through 10, 163 and 2620 to 41921.
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace solvanti::guard
