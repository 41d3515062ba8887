#include "sensor/guarded_programming.h"

#include <tuple>

#include "sensor/calibration_commands.h"
#include "sensor/zeta_commands.h"

namespace solvanti::guard {

namespace {

// The command, its answer and where the answer goes.
struct Read {
    const char* command;
    std::optional<std::string> SensorValues::*text = nullptr;
    bool curve = false;
};

std::vector<Read> reads_for(BackupKind kind) {
    std::vector<Read> reads{{"GetSerialNumber!", &SensorValues::serial_number}};
    switch (kind) {
        case BackupKind::kCurve:
            reads.push_back({"GetCPs!", nullptr, true});
            break;
        case BackupKind::kIdn:
            reads.push_back({"GetIDN!", &SensorValues::idn});
            break;
        case BackupKind::kZetaAddress:
            reads.push_back({"GetAddress!", &SensorValues::zeta_address});
            break;
        case BackupKind::kFamilyId:
            reads.push_back({"GetFamily!", &SensorValues::family_id});
            break;
        case BackupKind::kProfile:
            reads.push_back({"GetFirmwareVersion!", &SensorValues::firmware_version});
            reads.push_back({"GetIDN!", &SensorValues::idn});
            reads.push_back({"GetAddress!", &SensorValues::zeta_address});
            reads.push_back({"GetFamily!", &SensorValues::family_id});
            reads.push_back({"GetCPs!", nullptr, true});
            break;
    }
    return reads;
}

// Runs the reads in order; false at the first that fails (its command in `failed`).
bool run_reads(const std::vector<Read>& reads, const Exchange& exchange, const char* mark,
               SensorValues& values, std::string& log, std::string& failed) {
    for (const Read& read : reads) {
        log += std::string(mark) + "PC --> Sensor: " + read.command + "\n";
        const std::optional<std::string> reply = exchange(read.command);
        if (!reply) {
            log += std::string(mark) + "Sensor --> PC: Error!\n";
            failed = read.command;
            return false;
        }
        log += std::string(mark) + "Sensor --> PC: " + *reply + "\n";
        if (read.curve) {
            values.curve = parse_cps_list(*reply);
        } else {
            values.*(read.text) = *reply;
        }
    }
    return true;
}

std::string quoted(const std::optional<std::string>& text) {
    return "\"" + text.value_or("") + "\"";
}

}  // namespace

std::vector<std::string> backup_commands(BackupKind kind) {
    std::vector<std::string> commands;
    for (const Read& read : reads_for(kind)) commands.emplace_back(read.command);
    return commands;
}

BackupResult back_up(BackupKind kind, const Exchange& exchange, const std::string& time,
                     const std::string& directory) {
    constexpr const char* kMark = "Backup: ";
    BackupResult result;
    result.backup.kind = kind;
    result.backup.time = time;
    std::string& failed = result.failed_command;
    if (!run_reads(reads_for(kind), exchange, kMark, result.backup.values, result.log, failed)) {
        result.log += std::string(kMark) + "Error! " + failed + " failed; no backup was saved.\n";
        return result;
    }
    std::string& error = result.save_error;
    if (save_backup(result.backup, directory, error) != 0) {
        result.log += std::string(kMark) + "Error! No backup was saved: " + error + "\n";
        return result;
    }
    result.saved = true;
    result.log += std::string(kMark) + "saved as " + result.backup.path + "\n";
    return result;
}

VerifyResult verify_curve(const CurveTexts& programmed, const Exchange& exchange) {
    constexpr const char* kMark = "Verification: ";
    VerifyResult result;
    SensorValues read_back;
    std::string failed;
    if (!run_reads({{"GetCPs!", nullptr, true}}, exchange, kMark, read_back, result.log, failed)) {
        result.log += std::string(kMark) + "Error! The curve could not be read back.\n";
        return result;
    }
    result.read = true;
    result.differences = compare_curves(programmed, *read_back.curve);
    if (result.differences.empty()) {
        result.log +=
            std::string(kMark) + "the sensor holds the programmed curve, point by point.\n";
        return result;
    }
    result.log +=
        std::string(kMark) + "Error! The sensor holds another curve than was programmed:\n";
    for (const PointDifference& d : result.differences) {
        result.log += std::string(kMark) + describe(d) + "\n";
    }
    return result;
}

ProfileRead read_profile(const Exchange& exchange, const std::string& time) {
    ProfileRead result;
    Profile profile;
    profile.time = time;
    if (!run_reads(reads_for(BackupKind::kProfile), exchange, "", profile.values, result.log,
                   result.failed_command)) {
        result.log += "Error! " + result.failed_command + " failed; no profile was saved.\n";
        return result;
    }
    result.profile = std::move(profile);
    return result;
}

std::vector<std::string> profile_changes(const SensorValues& now, const SensorValues& profile) {
    std::vector<std::string> lines;
    if (now.idn == profile.idn) {
        lines.push_back("IDN: unchanged (" + quoted(now.idn) + ")");
    } else {
        lines.push_back("IDN: " + quoted(now.idn) + " -> " + quoted(profile.idn));
    }
    for (const auto& [name, member, digits] :
         {std::tuple{"Zeta address", &SensorValues::zeta_address, std::size_t{6}},
          std::tuple{"Family-ID", &SensorValues::family_id, std::size_t{2}}}) {
        const auto& before = now.*member;
        const auto& after = profile.*member;
        const auto a = before ? hex_value(*before, 8) : std::nullopt;
        const auto b = after ? hex_value(*after, digits) : std::nullopt;
        if (a && b && *a == *b) {
            lines.push_back(std::string(name) + ": unchanged (" + before.value_or("") + ")");
        } else {
            lines.push_back(std::string(name) + ": " + before.value_or("?") + " -> " +
                            after.value_or("?"));
        }
    }
    const CurveTexts none;
    const auto differences = compare_curves(now.curve.value_or(none), profile.curve.value_or(none));
    if (differences.empty()) {
        lines.push_back("Curve: unchanged (" + std::to_string(now.curve.value_or(none).size()) +
                        " points)");
    } else {
        lines.push_back(
            "Curve: " + std::to_string(differences.size()) + " points differ (the sensor held " +
            std::to_string(now.curve.value_or(none).size()) + " points, the profile has " +
            std::to_string(profile.curve.value_or(none).size()) + ")");
    }
    return lines;
}

std::vector<ProgramStep> profile_program_steps(const Profile& profile) {
    const SensorValues& v = profile.values;
    const auto idn = sensor::idn_command(v.idn.value_or(""));
    const sensor::SetCommand address =
        sensor::zeta_address_command(hex_value(v.zeta_address.value_or("0"), 6).value_or(0));
    const sensor::SetCommand family =
        sensor::family_command(hex_value(v.family_id.value_or("0"), 2).value_or(0));
    const std::string list = cps_list(v.curve.value_or(CurveTexts{}));
    std::vector<ProgramStep> steps;
    if (idn) steps.push_back({idn->command, idn->echo});
    steps.push_back({address.command, address.echo});
    steps.push_back({family.command, family.echo});
    steps.push_back({"SetCPs!" + list, list, true});
    return steps;
}

ApplyResult apply_profile(const Profile& profile, const Exchange& exchange, const std::string& time,
                          const std::string& directory,
                          const std::function<bool()>& program_without_backup) {
    ApplyResult result;
    result.backup = back_up(BackupKind::kProfile, exchange, time, directory);
    const BackupResult& backup = result.backup;
    result.log = backup.log;
    if (!backup.saved && !(program_without_backup && program_without_backup())) {
        result.cancelled = true;
        result.log += "Backup: applying cancelled; nothing was programmed.\n";
        return result;
    }
    result.changes = profile_changes(backup.backup.values, profile.values);
    for (const ProgramStep& step : profile_program_steps(profile)) {
        result.log += "PC --> Sensor: " + step.command + "\n";
        const std::optional<std::string> reply = exchange(step.command);
        if (!reply) {
            result.log += "Sensor --> PC: Error!\nError! Applying the profile stopped here.\n";
            result.failed_command = step.command;
            return result;
        }
        result.log += "Sensor --> PC: " + *reply + "\n";
        // The curve's echo is a part of the command as for "SetCPs!" from the table; the
        // identity values must come back exactly.
        const bool confirmed = step.curve ? calibration::reply_confirms(step.command, *reply)
                                          : sensor::echo_confirms(*reply, step.expected);
        if (!confirmed) {
            result.failed_command = step.command;
            result.failed_reply = *reply;
            result.log += "Error! The sensor did not confirm; applying the profile stopped here.\n";
            return result;
        }
    }
    result.programmed = true;
    result.verification = verify_curve(profile.values.curve.value_or(CurveTexts{}), exchange);
    result.log += result.verification.log;
    result.verified = result.verification.ok();
    return result;
}

}  // namespace solvanti::guard
