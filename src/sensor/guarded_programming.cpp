/*
 * Holds the conversations that program a sensor: read what it has, save that, send the new values
 * one by one, read the curve back, and send the old values again if something fails. The sensor is
 * reached through the Exchange callback, whose empty result means the exchange failed; commands
 * and replies go into a log for the user. Small tables of reads and steps drive the work, with the
 * curve last in those that hold several values. apply_setup joins the parts, and profiles and
 * restores both end in it. What it reads at the start serves as list of changes, filter for
 * needless steps, backup and source of the rollback, so that read must come before anything is
 * sent.
 */
#include "sensor/guarded_programming.h"

#include <tuple>

#include "sensor/calibration_commands.h"
#include "sensor/curve_echo.h"
#include "sensor/sensor_protocol.h"
#include "sensor/zeta_commands.h"

namespace solvanti::guard {

namespace {

// The command, its answer and where the answer goes.
struct Read {
    const char* command;
    // The member of SensorValues that takes the reply. It may be null only when `curve` is set,
    // because run_reads dereferences it for the other reads.
    std::optional<std::string> SensorValues::*text = nullptr;
    bool curve = false;
};

std::vector<Read> reads_for(BackupKind kind) {
    // The serial number is read for each kind: it names the backup file, and a restore compares it
    // to recognise the sensor.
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
        // Logged before the exchange, so the command that fails is in the log as well.
        log += std::string(mark) + "PC --> Sensor: " + read.command + "\n";
        const std::optional<std::string> reply = exchange(read.command);
        if (!reply) {
            log += std::string(mark) + "Sensor --> PC: Error!\n";
            // Values read before this point stay in `values`. Callers tell a partial set from a
            // full one by the false result or by a filled `failed`.
            failed = read.command;
            return false;
        }
        log += std::string(mark) + "Sensor --> PC: " + *reply + "\n";
        if (read.curve) {
            // Sets the optional even when the reply holds no pair: "read, no points" is an empty
            // list, "not read" an empty optional.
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
    // Taken from the table that back_up itself runs, so the announced commands and the sent ones
    // stay the same.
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
    // A failed read ends here with failed_command set and no file; a failed save ends below with
    // save_error set. Only when both went well is `saved` true.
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
    // Separates a curve that could not be read (false, no differences listed) from one that was
    // read and compared.
    result.read = true;
    // The dereference holds because run_reads returned true and its one read was the curve, which
    // sets the optional.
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
    // Filled only after the last read succeeded, so a caller that finds a profile has all six
    // values in it.
    result.profile = std::move(profile);
    return result;
}

// Like read_profile, but without the firmware version and the time, and with the address only on
// request; unasked, zeta_address stays empty.
ProfileRead read_setup(const Exchange& exchange, bool with_address) {
    ProfileRead result;
    Profile setup;
    std::vector<Read> reads{{"GetSerialNumber!", &SensorValues::serial_number},
                            {"GetIDN!", &SensorValues::idn},
                            {"GetFamily!", &SensorValues::family_id}};
    if (with_address) reads.push_back({"GetAddress!", &SensorValues::zeta_address});
    reads.push_back({"GetCPs!", nullptr, true});
    if (!run_reads(reads, exchange, "", setup.values, result.log, result.failed_command)) {
        result.log += "Error! " + result.failed_command + " failed.\n";
        return result;
    }
    result.profile = std::move(setup);
    return result;
}

std::vector<std::string> profile_changes(const SensorValues& now, const SensorValues& profile) {
    return setup_changes(now, profile, false);
}

std::vector<std::string> setup_changes(const SensorValues& now, const SensorValues& profile,
                                       bool keep_address, const std::string& source) {
    std::vector<std::string> lines;
    // A value the profile lacks gets no line, as it will not be programmed. The IDN is compared as
    // exact text, the two hexadecimal values as numbers.
    if (!profile.idn) {
    } else if (now.idn == profile.idn) {
        lines.push_back("IDN: unchanged (" + quoted(now.idn) + ")");
    } else {
        lines.push_back("IDN: " + (now.idn ? quoted(now.idn) : "?") + " -> " + quoted(profile.idn));
    }
    for (const auto& [name, member, digits] :
         {std::tuple{"Zeta address", &SensorValues::zeta_address, std::size_t{6}},
          std::tuple{"Family-ID", &SensorValues::family_id, std::size_t{2}}}) {
        const auto& before = now.*member;
        const auto& after = profile.*member;
        if (!after) continue;
        // Only an address that differs is reported as kept. An equal one goes on to the comparison
        // below like any other value.
        if (member == &SensorValues::zeta_address && keep_address &&
            !same_field(SetupField::kZetaAddress, now, profile)) {
            lines.push_back(std::string(name) + ": kept (" + before.value_or("?") + "; " + source +
                            " has " + *after + ")");
            continue;
        }
        // The sensor's text may have up to 8 digits, so extra leading zeros do no harm: "0012"
        // from the sensor and "12" in the profile are both 18 and count as unchanged.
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
    if (!profile.curve) return lines;
    const auto differences = compare_curves(now.curve.value_or(none), profile.curve.value_or(none));
    // now.curve is tested too: a curve that was not read stands in as an empty list, and against a
    // profile without points it would otherwise pass for unchanged.
    if (now.curve && differences.empty()) {
        lines.push_back("Curve: unchanged (" + std::to_string(now.curve.value_or(none).size()) +
                        " points)");
    } else {
        lines.push_back("Curve: " + std::to_string(differences.size()) +
                        " points differ (the sensor held " +
                        std::to_string(now.curve.value_or(none).size()) + " points, " + source +
                        " has " + std::to_string(profile.curve.value_or(none).size()) + ")");
    }
    return lines;
}

// Builds the steps in sending order: IDN, address, family id, curve. Each carries the command, the
// echo expected, whether it is judged as a curve, and the one value it sets. Apart from the IDN, a
// step comes out even when its value is absent, filled with 0 or an empty list, so the caller must
// leave out the steps whose value is missing, as apply_setup does with has_field.
std::vector<ProgramStep> profile_program_steps(const Profile& profile) {
    const SensorValues& v = profile.values;
    const auto idn = sensor::idn_command(v.idn.value_or(""));
    // Expects a text check_setup_values has admitted; one that is not hexadecimal counts as 0
    // here.
    const sensor::SetCommand address =
        sensor::zeta_address_command(hex_value(v.zeta_address.value_or("0"), 6).value_or(0));
    const sensor::SetCommand family =
        sensor::family_command(hex_value(v.family_id.value_or("0"), 2).value_or(0));
    const std::string list = cps_list(v.curve.value_or(CurveTexts{}));
    std::vector<ProgramStep> steps;
    if (idn) steps.push_back({idn->command, idn->echo, false, BackupKind::kIdn});
    steps.push_back({address.command, address.echo, false, BackupKind::kZetaAddress});
    steps.push_back({family.command, family.echo, false, BackupKind::kFamilyId});
    steps.push_back({"SetCPs!" + list, list, true, BackupKind::kCurve});
    return steps;
}

namespace {

// The reads that say what the sensor holds of `kind` after a failure: its values without the
// serial number and firmware version.
std::vector<Read> reads_after(BackupKind kind) {
    std::vector<Read> reads;
    // Filters the table of reads_for rather than keeping a second one, so the order stays the
    // same. The curve's read has a null `text`, matches neither member and is kept; for a whole
    // profile the IDN, address, family id and curve remain.
    for (const Read& read : reads_for(kind)) {
        if (read.text == &SensorValues::serial_number) continue;
        if (read.text == &SensorValues::firmware_version) continue;
        reads.push_back(read);
    }
    return reads;
}

bool confirms(const ProgramStep& step, const std::string& reply) {
    // The curve's echo is judged as for "SetCPs!" from the table; the identity values must
    // come back exactly.
    return step.curve ? sensor::curve_echo_confirms(step.command, reply)
                      : sensor::echo_confirms(reply, step.expected);
}

// The step that puts back what `before` held of `kind`; nothing when the sensor's text cannot be
// sent back as it was (an address that is not hexadecimal, an IDN too long for the command).
std::optional<ProgramStep> restoring_step(BackupKind kind, const SensorValues& before) {
    // The old value goes through the same command builders as a new one, so its echo is judged in
    // the same way. For the hexadecimal values that means text to number to command.
    switch (kind) {
        case BackupKind::kIdn:
            if (const auto set = before.idn ? sensor::idn_command(*before.idn) : std::nullopt)
                return ProgramStep{set->command, set->echo, false, kind};
            return std::nullopt;
        case BackupKind::kZetaAddress:
            if (const auto value = hex_value(before.zeta_address.value_or(""), 6)) {
                const sensor::SetCommand set = sensor::zeta_address_command(*value);
                return ProgramStep{set.command, set.echo, false, kind};
            }
            return std::nullopt;
        case BackupKind::kFamilyId:
            if (const auto value = hex_value(before.family_id.value_or(""), 2)) {
                const sensor::SetCommand set = sensor::family_command(*value);
                return ProgramStep{set.command, set.echo, false, kind};
            }
            return std::nullopt;
        case BackupKind::kCurve:
            if (before.curve) {
                const std::string list = cps_list(*before.curve);
                return ProgramStep{"SetCPs!" + list, list, true, kind};
            }
            return std::nullopt;
        case BackupKind::kProfile:
            // Not a single value, so there is no one command for it; the steps of a profile carry
            // the kind of the value they set.
            break;
    }
    return std::nullopt;
}

bool same_hex(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    const auto x = a ? hex_value(*a, 8) : std::nullopt;
    const auto y = b ? hex_value(*b, 8) : std::nullopt;
    // As numbers "0A" and "a" are equal. If either is absent or not hexadecimal, the optionals
    // themselves are compared, and two absent ones are equal.
    return x && y ? *x == *y : a == b;
}

// What the sensor holds now against what it held before, one line per value.
void describe_now(RollbackResult& r, const std::optional<SensorValues>& before) {
    const auto compared = [&](const std::string& now, bool same, const std::string& was) {
        // Without values from before there is nothing to compare with, and the line gives the
        // present value alone.
        if (!before) return now;
        return now + (same ? " (as before)" : " (before: " + was + ")");
    };
    // Only the values that were read: a curve's backup holds no identity.
    const SensorValues& now = r.now;
    const SensorValues none;
    const SensorValues& b = before ? *before : none;
    // A value that was not read counts as the same here and below. Restoring a curve reads only
    // the curve, and the missing IDN must not turn `as_before` false.
    const bool idn_same = !now.idn || now.idn == b.idn;
    const bool address_same = !now.zeta_address || same_hex(now.zeta_address, b.zeta_address);
    const bool family_same = !now.family_id || same_hex(now.family_id, b.family_id);
    const CurveTexts no_points;
    const bool curve_same =
        !now.curve ||
        compare_curves(now.curve.value_or(no_points), b.curve.value_or(no_points)).empty();
    if (now.idn) r.holds.push_back("IDN: " + compared(quoted(now.idn), idn_same, quoted(b.idn)));
    if (now.zeta_address) {
        r.holds.push_back("Zeta address: " +
                          compared(*now.zeta_address, address_same, b.zeta_address.value_or("?")));
    }
    if (now.family_id) {
        r.holds.push_back("Family-ID: " +
                          compared(*now.family_id, family_same, b.family_id.value_or("?")));
    }
    const auto points = [](const std::optional<CurveTexts>& c) {
        return std::to_string(c ? c->size() : 0) + " points";
    };
    if (now.curve) {
        r.holds.push_back("Curve: " + compared(points(now.curve), curve_same,
                                               points(b.curve) + ", other values"));
    }
    // Needs `before`: with nothing to compare against, the sensor is not said to hold what it
    // held.
    r.as_before = before && idn_same && address_same && family_same && curve_same;
}

// After applying stopped: `sent` are the steps sent, the last of them not confirmed or a curve
// that did not read back as programmed; `refused` when the sensor answered that last one
// "ERROR", which it does without taking the value.
RollbackResult roll_back_part_way(const std::vector<ProgramStep>& sent, bool refused,
                                  const BackupResult& backup, const Exchange& exchange,
                                  bool asked) {
    constexpr const char* kMark = "Rollback: ";
    RollbackResult r;
    r.asked = asked;
    const SensorValues& before = backup.backup.values;
    // Asks whether the values were read, not whether the file was saved. They are still in memory,
    // so a rollback works even when the folder could not be written.
    r.possible = backup.failed_command.empty();
    if (!asked) {
        r.log += std::string(kMark) + "nothing is put back, as asked.\n";
    } else if (!r.possible) {
        r.log += std::string(kMark) + "Error! There is no backup to put back.\n";
    } else {
        // Holds until a step fails. It also stays true when there is nothing to undo, as after a
        // single command that was refused.
        r.restored = true;
        // With three steps sent and the third refused, two are put back. If the third got no
        // answer, all three are, since the sensor may have taken it.
        const std::size_t changed = refused ? sent.size() - 1 : sent.size();
        for (std::size_t i = 0; i < changed; ++i) {
            const ProgramStep& step = sent[i];
            const std::optional<ProgramStep> back = restoring_step(step.value, before);
            if (!back) {
                r.restored = false;
                r.failed_command = step.command;
                r.log += std::string(kMark) + "Error! What " + step.command +
                         " changed cannot be sent back as the sensor held it.\n";
                break;
            }
            // A confirmed command that sent what the sensor held changed nothing. The last one
            // is sent back whatever it sent: unanswered, answered otherwise, or a curve that did
            // not read back as programmed, what the sensor did with it is not known.
            if (back->command == step.command && i + 1 < sent.size()) continue;
            ++r.sent_back;
            r.log += std::string(kMark) + "PC --> Sensor: " + back->command + "\n";
            const std::optional<std::string> reply = exchange(back->command);
            r.log += std::string(kMark) + "Sensor --> PC: " + reply.value_or("Error!") + "\n";
            // The same test as for programming. After the first reply that does not confirm, the
            // remaining old values are not sent, and failed_command names where it stopped.
            if (!reply || !confirms(*back, *reply)) {
                r.restored = false;
                r.failed_command = back->command;
                r.log += std::string(kMark) +
                         "Error! The sensor did not confirm; putting back "
                         "stopped here.\n";
                break;
            }
        }
    }
    std::string failed;
    // GetCPs! last, as the programming's order has it.
    std::vector<Read> reads = reads_after(backup.backup.kind);
    // Read in each case, also when no rollback was asked for or possible: the user is told what
    // the sensor holds now, not what it ought to hold.
    r.read = run_reads(reads, exchange, kMark, r.now, r.log, failed);
    if (!r.read) {
        r.holds.push_back("What the sensor holds now could not be read (" + failed + " failed).");
        r.log += std::string(kMark) + "Error! " + r.holds.back() + "\n";
        return r;
    }
    // After an incomplete read `before` is withheld, so values that are merely missing are not
    // reported as changed.
    describe_now(r, r.possible ? std::optional<SensorValues>(before) : std::nullopt);
    if (r.as_before) {
        r.log += std::string(kMark) + "the sensor holds what it held before.\n";
    } else {
        r.log += std::string(kMark) + "the sensor holds now:\n";
        for (const std::string& line : r.holds) r.log += std::string(kMark) + line + "\n";
    }
    return r;
}

}  // namespace

RollbackResult roll_back_curve(const std::string& command, const std::optional<std::string>& reply,
                               const BackupResult& backup, const Exchange& exchange,
                               bool roll_back) {
    // The command must begin with "SetCPs!"; the rest is its point list. A text shorter than those
    // seven characters would make substr throw.
    const std::string list = command.substr(std::string_view("SetCPs!").size());
    return roll_back_part_way({{command, list, true, BackupKind::kCurve}},
                              reply == std::string(sensor::kRefusalReply), backup, exchange,
                              roll_back);
}

const char* outcome_name(FieldOutcome outcome) {
    switch (outcome) {
        // placeholder
        case FieldOutcome::kAbsent:
            return "absent";
        case FieldOutcome::kUnchanged:
            return "unchanged";
        case FieldOutcome::kKept:
            return "kept";
        case FieldOutcome::kProgrammed:
            return "programmed";
        case FieldOutcome::kFailed:
            return "failed";
        case FieldOutcome::kNotSent:
            break;
    }
    return "not_sent";
}

namespace {

std::string lower(std::string text) {
    // Only the first letter changes, and only an ASCII capital: "Restoring the backup" becomes
    // "restoring the backup" for use inside a sentence.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// What the sensor holds once programming went through: what was read, with what was sent.
SensorValues held_after(const SensorValues& read, const SensorValues& wanted,
                        const ApplyResult& r) {
    SensorValues holds = read;
    // `member` is auto because the curve's member has another type than the texts. Values found
    // unchanged or kept stay as they were read, and so do the serial number and firmware version.
    const auto take = [&](SetupField f, auto member) {
        if (r.outcome(f) == FieldOutcome::kProgrammed) holds.*member = wanted.*member;
    };
    take(SetupField::kIdn, &SensorValues::idn);
    take(SetupField::kZetaAddress, &SensorValues::zeta_address);
    take(SetupField::kFamilyId, &SensorValues::family_id);
    take(SetupField::kCurve, &SensorValues::curve);
    return holds;
}

}  // namespace

// Up to the sending loop the sensor is only read, so each return before it leaves the sensor as it
// was, with cancelled, other_sensor, declined or nothing_to_do saying why. From the first step
// sent, the run ends either verified or in roll_back_part_way.
ApplyResult apply_setup(const SensorValues& wanted, BackupKind kind, const Exchange& exchange,
                        const std::string& time, const std::string& directory,
                        const ApplyOptions& options) {
    ApplyResult result;
    const std::string doing =
        options.serial_number ? "Restoring the backup" : "Applying the profile";
    BackupResult& backup = result.backup;
    backup.backup.kind = kind;
    backup.backup.time = time;
    // Reads without saving, unlike back_up: the file is written further down, once it is clear
    // that something will be sent.
    const bool read = run_reads(reads_for(kind), exchange, "Backup: ", backup.backup.values,
                                backup.log, backup.failed_command);
    if (!read) {
        backup.log += "Backup: Error! " + backup.failed_command + " failed; no backup was saved.\n";
    }
    result.log = backup.log;
    const SensorValues& now = backup.backup.values;

    // A restore goes into the sensor the backup was taken of, unless asked otherwise.
    if (options.serial_number && (!read || now.serial_number != options.serial_number)) {
        // Without an other_sensor callback the answer is no. It is not asked when the read failed,
        // as there may be no serial number to show.
        const bool asked_to =
            read && options.other_sensor && options.other_sensor(now.serial_number.value_or(""));
        if (!asked_to) {
            result.other_sensor = read;
            result.cancelled = !read;
            result.log += read ? "Restore: the backup is of sensor " + *options.serial_number +
                                     ", this sensor is " + now.serial_number.value_or("") +
                                     "; nothing was programmed.\n"
                               : "Restore: the sensor's serial number could not be read; "
                                 "nothing was programmed.\n";
            return result;
        }
    }
    // An unset callback means no here as well. The question comes up at most once per run: here
    // after a failed read, or below after a failed save, which needs a read that worked.
    if (!read && !(options.program_without_backup && options.program_without_backup(backup))) {
        result.cancelled = true;
        result.log += "Backup: " + lower(doing) + " cancelled; nothing was programmed.\n";
        return result;
    }

    const char* source = options.serial_number ? "the backup" : "the profile";
    result.changes = setup_changes(now, wanted, options.keep_address, source);
    std::vector<ProgramStep> steps;
    Profile target;
    target.values = wanted;
    for (const ProgramStep& step : profile_program_steps(target)) {
        const SetupField f = field_of_kind(step.value);
        FieldOutcome& outcome = result.outcomes[static_cast<std::size_t>(f)];
        if (!has_field(wanted, f)) continue;
        // After a failed read nothing is skipped as unchanged, as the values may be incomplete.
        // The test comes before keep_address, so an equal address is reported as unchanged, not as
        // kept.
        if (read && same_field(f, now, wanted)) {
            outcome = FieldOutcome::kUnchanged;
        } else if (f == SetupField::kZetaAddress && options.keep_address) {
            outcome = FieldOutcome::kKept;
        } else {
            // Provisional: the sending loop replaces it, and steps behind a failure keep it.
            outcome = FieldOutcome::kNotSent;
            steps.push_back(step);
        }
    }
    // Counts as success without a question, a backup file or a command.
    if (steps.empty()) {
        result.nothing_to_do = true;
        result.programmed = true;
        result.verified = true;
        result.holds = now;
        result.log += "The sensor holds these values already: nothing was programmed.\n";
        return result;
    }
    // An unset confirm means go ahead, the opposite of program_without_backup.
    if (options.confirm && !options.confirm(result.changes)) {
        result.declined = true;
        result.holds = now;
        result.log += "Not confirmed: nothing was programmed.\n";
        return result;
    }
    if (read) {
        // Saved after the confirmation, so a declined run leaves no file, and before the first
        // command, so the old values are on disk by then.
        if (save_backup(backup.backup, directory, backup.save_error) == 0) {
            backup.saved = true;
            result.log += "Backup: saved as " + backup.backup.path + "\n";
        } else {
            result.log += "Backup: Error! No backup was saved: " + backup.save_error + "\n";
            if (!(options.program_without_backup && options.program_without_backup(backup))) {
                result.cancelled = true;
                result.log += "Backup: " + lower(doing) + " cancelled; nothing was programmed.\n";
                return result;
            }
        }
    }

    std::vector<ProgramStep> sent;
    bool sent_curve = false;
    for (const ProgramStep& step : steps) {
        FieldOutcome& outcome =
            result.outcomes[static_cast<std::size_t>(field_of_kind(step.value))];
        // Added before the exchange: a command without an answer may still have been taken, and
        // the rollback has to include it.
        sent.push_back(step);
        sent_curve = sent_curve || step.curve;
        result.log += "PC --> Sensor: " + step.command + "\n";
        const std::optional<std::string> reply = exchange(step.command);
        if (!reply) {
            result.log += "Sensor --> PC: Error!\nError! " + doing + " stopped here.\n";
            result.failed_command = step.command;
            outcome = FieldOutcome::kFailed;
            break;
        }
        result.log += "Sensor --> PC: " + *reply + "\n";
        if (!confirms(step, *reply)) {
            result.failed_command = step.command;
            result.failed_reply = *reply;
            outcome = FieldOutcome::kFailed;
            result.log += "Error! The sensor did not confirm; " + lower(doing) + " stopped here.\n";
            break;
        }
        outcome = FieldOutcome::kProgrammed;
    }
    if (result.failed_command.empty()) {
        result.programmed = true;
        result.verified = true;
        // Only the curve is read back; the other values rest on their exact echo. If no curve was
        // sent, `verified` stays true.
        if (sent_curve) {
            result.verification = verify_curve(wanted.curve.value_or(CurveTexts{}), exchange);
            result.log += result.verification.log;
            result.verified = result.verification.ok();
        }
        if (result.verified) {
            result.holds = held_after(now, wanted, result);
            return result;
        }
    }
    // Reached when a step failed, or when the curve was confirmed but not verified. In the second
    // case failed_command is empty and the curve, being last in the order, is the last step sent,
    // which the rollback sends back in any case.
    result.rollback =
        roll_back_part_way(sent, result.failed_reply == std::string(sensor::kRefusalReply), backup,
                           exchange, options.roll_back);
    result.log += result.rollback.log;
    // If the final read failed, `holds` stays unset rather than carrying a guess.
    if (result.rollback.read) result.holds = result.rollback.now;
    return result;
}

ApplyResult apply_profile(const Profile& profile, const Exchange& exchange, const std::string& time,
                          const std::string& directory, const ApplyOptions& options) {
    return apply_setup(profile.values, BackupKind::kProfile, exchange, time, directory, options);
}

ApplyResult apply_profile(const Profile& profile, const Exchange& exchange, const std::string& time,
                          const std::string& directory,
                          const ProgramWithoutBackup& program_without_backup, bool roll_back) {
    // Sets just these two options, so there is no confirmation question and the address is not
    // specially treated beyond the defaults of ApplyOptions.
    ApplyOptions options;
    options.program_without_backup = program_without_backup;
    options.roll_back = roll_back;
    return apply_profile(profile, exchange, time, directory, options);
}

ApplyResult restore_backup(const Backup& backup, const Exchange& exchange, const std::string& time,
                           const std::string& directory, ApplyOptions options) {
    SensorValues wanted = backup.values;
    // Identity only: what a sensor reports of itself is never sent.
    wanted.serial_number.reset();
    wanted.firmware_version.reset();
    // Set even when the backup has no serial number, because its presence is what makes
    // apply_setup treat the run as a restore. An empty one matches only a sensor that replies with
    // an empty text; otherwise other_sensor is asked.
    options.serial_number = backup.values.serial_number.value_or("");
    // Overrides the caller's choice: an address in the backup is part of what is to be put back.
    options.keep_address = false;
    return apply_setup(wanted, backup.kind, exchange, time, directory, options);
}

}  // namespace solvanti::guard
