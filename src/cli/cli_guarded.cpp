// curve-set with backup and read-back, profile-save and profile-apply: the window's guarded
// programming (sensor/guarded_programming.h) over one port's session. The backups go where the
// window keeps them, so its Backups... dialog lists what the command line saved too.
#include <optional>
#include <string>

#include "cli/cli_commands.h"
#include "platform/files.h"
#include "sensor/calibration_commands.h"
#include "sensor/curve_echo.h"
#include "sensor/guarded_programming.h"
#include "sensor/sensor_protocol.h"

namespace guard = solvanti::guard;
using nlohmann::ordered_json;

namespace {

// The core's exchange over the session: the reply, or nothing. What went wrong is kept for
// the message, which the core's exchange cannot carry. A "Get" answered "ERROR" is a refusal
// here, not a value: a backup or a profile holding "ERROR" as the IDN would be worse than none.
class SessionExchange {
  public:
    // Holds a reference only: the session must outlive this object.
    explicit SessionExchange(PortSession& s) : s_(s) {}

    // The returned function captures this object, which must therefore outlive it and stay in
    // place. A "Set" command answered "ERROR" comes back as an ordinary reply, so that the core
    // can tell a refused value from a silent sensor.
    guard::Exchange function() {
        return [this](const std::string& command) -> std::optional<std::string> {
            std::string reply;
            const Outcome o = s_.zeta(command, reply);
            if (!o.ok()) {
                failed(o);
                return std::nullopt;
            }
            if (command.rfind("Get", 0) == 0 && reply == solvanti::sensor::kRefusalReply) {
                failed(refusal(s_, command, reply));
                return std::nullopt;
            }
            return reply;
        };
    }
    // The latest failure, or a default outcome that counts as ok when there was none. A later
    // exchange that succeeds does not clear it.
    const Outcome& last() const { return last_; }
    // The first failure: the one that stopped the programming, not the later ones of putting
    // back and reading after it.
    const Outcome& first() const { return first_; }

  private:
    // first_ is written once, while it is still ok; last_ is overwritten by each failure. With one
    // failure both hold the same.
    void failed(const Outcome& o) {
        if (first_.ok()) first_ = o;
        last_ = o;
    }
    PortSession& s_;
    Outcome last_;
    Outcome first_;
};

// One side of a differing point into `into`; null texts for the side that has no such point.
void point_json(const std::optional<guard::CurvePointText>& p, const char* counts_key,
                const char* water_key, ordered_json& into) {
    // Both keys are written in either case, so each difference has the same shape for whoever
    // reads the JSON.
    into[counts_key] = p ? ordered_json(p->counts) : ordered_json(nullptr);
    into[water_key] = p ? ordered_json(p->water) : ordered_json(nullptr);
}

// A curve without points gives an empty array, not null.
ordered_json points_json(const guard::CurveTexts& curve) {
    ordered_json points = ordered_json::array();
    for (const guard::CurvePointText& p : curve) {
        points.push_back({{"counts", p.counts}, {"water_content", p.water}});
    }
    return points;
}

// A backup that was not taken: nothing is programmed without one.
void fail_backup(CliRecord& record, const PortSession& s, const guard::BackupResult& backup,
                 const SessionExchange& exchange, const char* what) {
    // A named command means the sensor could not be read, and the exchange knows why. Without one
    // the values were read but the file was not saved, which is told with the core's save error
    // and status 1.
    if (!backup.failed_command.empty()) {
        const Outcome& o = exchange.last();
        record.fail(o.status, o.code,
                    o.message + "; no backup of the " + what +
                        " could be taken, so nothing was programmed");
        return;
    }
    record.fail(1, "backup_not_saved",
                "the backup of the " + std::string(what) + " of " + s.port().device +
                    " could not be saved (" + backup.save_error + "), so nothing was programmed");
}

// The read-back into the record: "read_back" same or differs, the differing points, and the
// failure that names the first of them.
void record_verification(CliRecord& record, const PortSession& s, const guard::VerifyResult& v,
                         const SessionExchange& exchange) {
    // Not read is not the same as different: "read_back" keeps the null it was given before, and
    // the failure is that of the exchange.
    if (!v.read) {
        const Outcome& o = exchange.last();
        record.fail(o.status, o.code,
                    "the curve programmed into " + s.port().device +
                        " could not be read back: " + o.message);
        return;
    }
    // "differences" enters the record only when there are some.
    record.values["read_back"] = v.differences.empty() ? "same" : "differs";
    if (v.differences.empty()) return;
    ordered_json differences = ordered_json::array();
    for (const guard::PointDifference& d : v.differences) {
        ordered_json j = {{"point", d.point}};
        point_json(d.programmed, "programmed_counts", "programmed_water_content", j);
        point_json(d.stored, "stored_counts", "stored_water_content", j);
        differences.push_back(j);
    }
    record.values["differences"] = differences;
    std::string message =
        "sensor at " + s.port().device +
        " holds another curve than was programmed: " + guard::describe(v.differences.front());
    // The message describes the first point and counts the rest: three differences end it with
    // "(and 2 more points)".
    if (v.differences.size() > 1) {
        message += " (and " + std::to_string(v.differences.size() - 1) + " more points)";
    }
    record.fail(3, "read_back_differs", message);
}

// After programming failed part way: what was put back and what the sensor holds now, into the
// record (present only then, as "differences" is: "rollback" put_back, failed or not_asked, and
// the now_* values read after), and the words that end the failure's message. `stopped` (";
// applying stopped there", or empty) leads them; `what` names the backup's content ("setup",
// "curve").
std::string record_rollback(CliRecord& record, const guard::RollbackResult& back,
                            const std::string& backup_path, const std::string& stopped,
                            const std::string& what) {
    // Tested in this order because a rollback that was not asked for is no failure, even though
    // the sensor may then hold something else than before.
    record.values["rollback"] = !back.asked ? "not_asked" : back.as_before ? "put_back" : "failed";
    // Without a reading after the rollback no now_* value is written. With one, texts that were
    // not part of it are left out, but now_points is there in any case, empty when no curve was
    // read.
    if (back.read) {
        const guard::SensorValues& now = back.now;
        if (now.idn) record.values["now_idn"] = *now.idn;
        if (now.zeta_address) record.values["now_zeta_address"] = *now.zeta_address;
        if (now.family_id) record.values["now_family_id"] = *now.family_id;
        record.values["now_points"] = points_json(now.curve.value_or(guard::CurveTexts{}));
    }
    const std::string before = " (its " + what + " before is in " + backup_path + ")";
    // The sensor is as before in two ways: with nothing sent back there was nothing to undo,
    // otherwise the changes were undone. The words keep the two apart.
    if (back.as_before) {
        if (back.sent_back == 0) return stopped + "; the sensor holds what it held before" + before;
        return stopped + (stopped.empty() ? "; " : " and ") +
               "what it had changed was put back: the sensor holds what it held before" + before;
    }
    // Builds one sentence from the parts. With "; applying stopped there" and no rollback asked it
    // runs "; applying stopped there, nothing was put back (--no-rollback); the sensor holds now:
    // ...". With an empty `stopped` it starts at the semicolon, ready to follow the failure's
    // message.
    std::string text = stopped.empty() ? ";" : stopped + ",";
    // When none of these holds, the rollback ran to its end and the sensor still differs from
    // before; then the list of what it holds now speaks for itself.
    if (!back.asked) {
        text += " nothing was put back (--no-rollback);";
    } else if (!back.possible) {
        text += " there was no backup to put back;";
    } else if (!back.failed_command.empty()) {
        text += " putting back the " + what + " before stopped at " + back.failed_command + ";";
    }
    text += " the sensor holds now: ";
    for (std::size_t i = 0; i < back.holds.size(); ++i) {
        text += (i > 0 ? "; " : "") + back.holds[i];
    }
    return text + before;
}

}  // namespace

// Works in a fixed order: save the curve in the sensor, send the new one, check the echo, read the
// curve back. Each step relies on the one before, and a failure from the sending on goes through
// put_back. The three keys are null from the start, so the record shows how far it got.
CliRecord curve_set_guarded(PortSession& s, const CurvePlan& plan, bool roll_back) {
    CliRecord record = new_record(s, "curve-set");
    record.values["sent"] = nullptr;
    record.values["backup"] = nullptr;
    record.values["read_back"] = nullptr;
    SessionExchange exchange(s);
    const guard::BackupResult backup =
        guard::back_up(guard::BackupKind::kCurve, exchange.function(), guard::record_time_now(),
                       guard::default_backup_directory());
    // Leaves before anything is sent, as there would be no curve to put back.
    if (!backup.saved) {
        fail_backup(record, s, backup, exchange, "curve");
        return record;
    }
    record.values["backup"] = backup.backup.path;

    record.values["sent"] = plan.command;
    // A curve not confirmed or not read back as sent may have left the sensor with neither
    // curve: the backup's goes back (unless --no-rollback), and the record says what it holds.
    const auto put_back = [&](const std::optional<std::string>& answer) {
        const guard::RollbackResult back =
            guard::roll_back_curve(plan.command, answer, backup, exchange.function(), roll_back);
        // Appends to the message, so record.fail must have been called before put_back; the other
        // way round the failure would have no text yet to continue.
        record.error_message += record_rollback(record, back, backup.backup.path, "", "curve");
    };
    std::string reply;
    const Outcome o = s.zeta(plan.command, reply);
    if (!o.ok()) {
        record.fail(o.status, o.code, o.message);
        // No answer was received, which leaves open whether the curve arrived. The rollback is
        // told so by the missing answer; the later calls pass the reply they got.
        put_back(std::nullopt);
        return record;
    }
    if (!solvanti::sensor::curve_echo_confirms(plan.command, reply)) {
        record.fail(3, "not_confirmed",
                    "sensor at " + s.port().device + " did not confirm the curve: it answered \"" +
                        reply + "\"");
        put_back(reply);
        return record;
    }
    // The echo shows the command arrived, not what the sensor kept.
    const std::string list = plan.command.substr(std::string_view("SetCPs!").size());
    // Compares the points of the command, without its leading "SetCPs!", with those the sensor now
    // gives. The list comes from the text sent, so it is what the sensor was told that is checked,
    // not the file.
    const guard::VerifyResult verified =
        guard::verify_curve(guard::parse_cps_list(list), exchange.function());
    record_verification(record, s, verified, exchange);
    // Also taken when the curve could not be read back: an unknown curve is treated like a wrong
    // one. record_verification has already put the failure in the record, which put_back
    // continues.
    if (!verified.ok()) put_back(reply);
    return record;
}

// Adds only the backup in front of program_echoed, which sends the value and checks its echo. A
// failed echo puts nothing back here; the record's "backup" path tells where the former value is.
CliRecord program_echoed_guarded(PortSession& s, const std::string& command, const char* key,
                                 const solvanti::sensor::SetCommand& set, guard::BackupKind kind) {
    CliRecord record = new_record(s, command);
    // The value to be programmed is in the record even when the backup fails and it is never sent;
    // the failure says that nothing was programmed.
    record.values[key] = set.echo;
    record.values["backup"] = nullptr;
    SessionExchange exchange(s);
    const guard::BackupResult backup = guard::back_up(
        kind, exchange.function(), guard::record_time_now(), guard::default_backup_directory());
    if (!backup.saved) {
        // Kinds other than the first two are called "family id", so a new kind passed to this
        // function needs a name of its own here.
        const char* what = kind == guard::BackupKind::kIdn           ? "IDN"
                           : kind == guard::BackupKind::kZetaAddress ? "Zeta address"
                                                                     : "family id";
        fail_backup(record, s, backup, exchange, what);
        return record;
    }
    record.values["backup"] = backup.backup.path;
    program_echoed(s, record, key, set);
    return record;
}

// Reads the whole setup first and writes the file only when that succeeded, so a sensor that stops
// answering half way leaves an existing file alone. The keys are set to null beforehand and stay
// so in a failed record.
CliRecord profile_save(PortSession& s, const std::string& file) {
    CliRecord record = new_record(s, "profile-save");
    for (const char* key :
         {"serial_number", "firmware_version", "idn", "zeta_address", "family_id", "points"}) {
        record.values[key] = nullptr;
    }
    record.values["file"] = file;
    SessionExchange exchange(s);
    const guard::ProfileRead read =
        guard::read_profile(exchange.function(), guard::record_time_now());
    if (!read.profile) {
        const Outcome& o = exchange.last();
        record.fail(o.status, o.code, o.message + "; no profile was saved");
        return record;
    }
    const guard::SensorValues& v = read.profile->values;
    // Taken without a check: a profile that came back is relied on to hold each of these values.
    // Should read_profile ever return a partial one, these lines must change too.
    record.values["serial_number"] = *v.serial_number;
    record.values["firmware_version"] = *v.firmware_version;
    record.values["idn"] = *v.idn;
    record.values["zeta_address"] = *v.zeta_address;
    record.values["family_id"] = *v.family_id;
    record.values["points"] = points_json(*v.curve);
    // Anything but 0 is a failure. The values read stay in the record even then, so they are not
    // lost with the file.
    if (SaveFileAtomically(file, guard::profile_json(*read.profile)) != 0) {
        record.fail(1, "file_error",
                    "profile file " + file + " could not be written (it is unchanged)");
    }
    return record;
}

namespace {

// What apply_setup came to, into a record of profile-apply or restore: the backup, the change
// lines, what became of each value, and the failure in words naming the device. `doing` names
// the work in the messages ("applying", "restoring").
void record_applied(CliRecord& record, const PortSession& s, const guard::ApplyResult& applied,
                    const SessionExchange& exchange, const std::string& doing) {
    // Cancelled means that no backup was taken, so there are no changes or outcomes to tell and
    // the record keeps its empty ones.
    if (applied.cancelled) {
        fail_backup(record, s, applied.backup, exchange, "sensor's setup");
        return;
    }
    // Without a saved backup the path stays null.
    if (applied.backup.saved) record.values["backup"] = applied.backup.backup.path;
    ordered_json changes = ordered_json::array();
    for (const std::string& line : applied.changes) changes.push_back(line);
    record.values["changes"] = changes;
    ordered_json fields = ordered_json::object();
    for (guard::SetupField f : guard::kSetupFields) {
        // A value with this outcome gets no key at all, which differs from a key saying that it
        // was left as it was.
        if (applied.outcome(f) == guard::FieldOutcome::kAbsent) continue;
        fields[guard::field_key(f)] = guard::outcome_name(applied.outcome(f));
    }
    record.values["fields"] = fields;
    // A success, although "programmed" stays false and "read_back" null: nothing was sent that
    // could be confirmed.
    if (applied.nothing_to_do) return;
    const std::string stopped = "; " + doing + " stopped there";
    if (!applied.programmed) {
        // Called before the failure is set because it also writes the rollback's values into the
        // record; its words are then added to whichever of the three messages applies.
        const std::string partly =
            record_rollback(record, applied.rollback, applied.backup.backup.path, stopped, "setup");
        // Three ways to stop: no reply, where the exchange has the reason; the reply "ERROR", a
        // refusal; and any other reply that does not confirm the command. The first failure is
        // used, since putting back may have failed again later.
        if (!applied.failed_reply) {
            const Outcome& o = exchange.first();
            record.fail(o.status, o.code, o.message + partly);
        } else if (*applied.failed_reply == solvanti::sensor::kRefusalReply) {
            const Outcome e = refusal(s, applied.failed_command, *applied.failed_reply);
            record.fail(e.status, e.code, e.message + partly);
        } else {
            record.fail(3, "not_confirmed",
                        "sensor at " + s.port().device + " did not confirm " +
                            applied.failed_command + ": it answered \"" + *applied.failed_reply +
                            "\"" + partly);
        }
        return;
    }
    record.values["programmed"] = true;
    // Only a curve is read back. When just the IDN changed, for example, the record ends here with
    // "read_back" still null.
    if (applied.outcome(guard::SetupField::kCurve) != guard::FieldOutcome::kProgrammed) return;
    record_verification(record, s, applied.verification, exchange);
    // The rollback's words go after the message that record_verification has set, so these two
    // calls must keep their order.
    if (!applied.ok()) {
        record.error_message +=
            record_rollback(record, applied.rollback, applied.backup.backup.path, stopped, "setup");
    }
}

// The keys that record_applied may fill, set first so that they are present with these values
// however early profile-apply or restore ends.
void empty_apply_record(CliRecord& record) {
    record.values["backup"] = nullptr;
    record.values["changes"] = ordered_json::array();
    record.values["fields"] = ordered_json::object();
    record.values["programmed"] = false;
    record.values["read_back"] = nullptr;
}

// One side of a difference as verify's JSON gives it: the text, or the point.
ordered_json side_json(const guard::FieldDifference& d, bool sensor) {
    // `sensor` picks the side: true for what the sensor holds, false for what was wanted. A curve
    // difference carries its sides as points, the other fields as texts, and a missing side
    // becomes null.
    if (d.field != guard::SetupField::kCurve) {
        const auto& text = sensor ? d.sensor : d.wanted;
        return text ? ordered_json(*text) : ordered_json(nullptr);
    }
    const auto& p = sensor ? d.sensor_point : d.wanted_point;
    if (!p) return nullptr;
    return {{"counts", p->counts}, {"water_content", p->water}};
}

// The same choice as side_json, in words: a text is quoted, so an empty one shows as "" and
// differs from a missing one, which reads "nothing". A point reads as its counts and water content
// with a space between.
std::string side_text(const guard::FieldDifference& d, bool sensor) {
    if (d.field != guard::SetupField::kCurve) {
        const auto& text = sensor ? d.sensor : d.wanted;
        return text ? "\"" + *text + "\"" : std::string("nothing");
    }
    const auto& p = sensor ? d.sensor_point : d.wanted_point;
    return p ? p->counts + " " + p->water : std::string("no point");
}

}  // namespace

// Leaves comparing, backup, programming and putting back to the core and turns its result into the
// record. The exchange must be the one the core used, because the reason of a failed command is
// kept there and not in the result.
CliRecord profile_apply(PortSession& s, const guard::Profile& profile, const std::string& file,
                        bool roll_back, bool keep_address) {
    CliRecord record = new_record(s, "profile-apply");
    record.values["file"] = file;
    empty_apply_record(record);
    SessionExchange exchange(s);
    guard::ApplyOptions options;
    options.roll_back = roll_back;
    options.keep_address = keep_address;
    // No one to ask: without a backup nothing is programmed.
    const guard::ApplyResult applied =
        guard::apply_profile(profile, exchange.function(), guard::record_time_now(),
                             guard::default_backup_directory(), options);
    record_applied(record, s, applied, exchange, "applying");
    return record;
}

CliRecord restore(PortSession& s, const guard::Backup& backup, bool other_sensor, bool roll_back) {
    CliRecord record = new_record(s, "restore");
    record.values["file"] = backup.path;
    // The backup must have a serial number, as this is read without a check; plan_backup_file
    // refuses files that have none.
    record.values["serial_number"] = *backup.values.serial_number;
    record.values["sensor_serial_number"] = nullptr;
    empty_apply_record(record);
    SessionExchange exchange(s);
    guard::ApplyOptions options;
    options.roll_back = roll_back;
    // The core asks this when the serial numbers differ. The answer is fixed by the command line,
    // so the number it passes is not looked at.
    options.other_sensor = [other_sensor](const std::string&) { return other_sensor; };
    const guard::ApplyResult applied =
        guard::restore_backup(backup, exchange.function(), guard::record_time_now(),
                              guard::default_backup_directory(), options);
    // Comes from the fresh backup, so it is the connected sensor's number, while "serial_number"
    // is that of the file. It is filled before the checks below so that their failures show it
    // too.
    if (const auto& serial = applied.backup.backup.values.serial_number) {
        record.values["sensor_serial_number"] = *serial;
    }
    // Handled ahead of record_applied, which knows nothing of this case. The record keeps its
    // empty changes and "programmed" false.
    if (applied.other_sensor) {
        record.fail(3, "other_sensor",
                    "backup " + backup.path + " is of sensor " + *backup.values.serial_number +
                        ", the sensor at " + s.port().device + " is " +
                        applied.backup.backup.values.serial_number.value_or("") +
                        ": nothing was programmed (--other-sensor puts it in all the same)");
        return record;
    }
    // Singled out because fail_backup would speak only of a missing backup, while here it is
    // unknown which sensor is connected. Other failures of the backup go on to record_applied.
    if (applied.cancelled && applied.backup.failed_command == "GetSerialNumber!") {
        const Outcome& o = exchange.first();
        record.fail(o.status, o.code,
                    o.message +
                        "; the sensor's serial number could not be read, so nothing "
                        "was programmed");
        return record;
    }
    record_applied(record, s, applied, exchange, "restoring");
    return record;
}

// Only reads: the setup is taken from the sensor in one go, compared by the core, and told twice,
// as JSON and as plain lines. Both are built in the same loop so that they cannot disagree.
CliRecord verify(PortSession& s, const guard::Profile& profile, const std::string& file,
                 bool with_address) {
    CliRecord record = new_record(s, "verify");
    record.values["file"] = file;
    record.values["serial_number"] = nullptr;
    ordered_json compared = ordered_json::array();
    // Filled before the sensor is asked, so a record that fails still tells what was to be
    // compared. The Zeta address is in it only on request.
    for (guard::SetupField f : guard::kSetupFields) {
        if (f != guard::SetupField::kZetaAddress || with_address) {
            compared.push_back(guard::field_key(f));
        }
    }
    record.values["compared"] = compared;
    // Null means that no comparison took place; an empty array, set further down, means that no
    // difference was found.
    record.values["differences"] = nullptr;
    SessionExchange exchange(s);
    const guard::ProfileRead read = guard::read_setup(exchange.function(), with_address);
    if (!read.profile) {
        const Outcome& o = exchange.first();
        record.fail(o.status, o.code, o.message + "; the sensor could not be compared");
        return record;
    }
    const guard::SensorValues& now = read.profile->values;
    record.values["serial_number"] = *now.serial_number;
    const auto differences = guard::compare_setup(now, profile.values, with_address);
    ordered_json list = ordered_json::array();
    std::string plain = "serial_number: " + *now.serial_number + "\nfile: " + file + "\n";
    std::string differing;
    // Goes by field rather than by difference, so that a field without any still gets its "same"
    // line and a curve's points stay together.
    for (guard::SetupField f : guard::kSetupFields) {
        if (f == guard::SetupField::kZetaAddress && !with_address) continue;
        int n = 0;
        std::string lines;
        for (const guard::FieldDifference& d : differences) {
            if (d.field != f) continue;
            ordered_json j = {{"field", guard::field_key(f)}};
            // Only a curve can have several differences, so only there is a number needed to tell
            // them apart.
            if (f == guard::SetupField::kCurve) j["point"] = d.point;
            j["sensor"] = side_json(d, true);
            j["profile"] = side_json(d, false);
            list.push_back(j);
            ++n;
            const std::string name = f == guard::SetupField::kCurve
                                         ? "curve_point_" + std::to_string(d.point)
                                         : std::string(guard::field_key(f));
            lines += name + ": the sensor has " + side_text(d, true) + ", the profile " +
                     side_text(d, false) + "\n";
        }
        if (n == 0) {
            plain += std::string(guard::field_key(f)) + ": same\n";
            continue;
        }
        // The curve gets a line with its count ahead of its points: "curve: 1 point differs" or
        // "curve: 3 points differ". Other fields have just their own line.
        if (f == guard::SetupField::kCurve) {
            plain +=
                "curve: " + std::to_string(n) + (n == 1 ? " point differs\n" : " points differ\n");
        }
        plain += lines;
        // Collects the short list for the failure's message, separated by commas; a curve with two
        // differing points adds its label and "(2 points)".
        differing += std::string(differing.empty() ? "" : ", ") + guard::field_label(f) +
                     (f == guard::SetupField::kCurve
                          ? " (" + std::to_string(n) + (n == 1 ? " point)" : " points)")
                          : "");
    }
    record.values["differences"] = list;
    record.plain = plain;
    // The sensor was read without trouble, so the status is 3 and not that of an exchange, and the
    // record keeps its values, the list and the plain text beside the failure.
    if (!differing.empty()) {
        record.fail(3, "differs",
                    "sensor " + *now.serial_number + " at " + s.port().device + " differs from " +
                        file + ": " + differing);
    }
    return record;
}
