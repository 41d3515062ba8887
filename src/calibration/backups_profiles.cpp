// The Backups... dialog and the sensor profiles of ProgrammingPage: the window around the plain
// functions of guard/, which do the sensor's dialogue and the files.
#include <tuple>

#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/curve_plot.h"
#include "calibration/sensor_exchange.h"
#include "operations/confirm_write.h"
#include "operations/exchange_report.h"
#include "operations/guarded_steps.h"
#include "operations/operation_steps.h"
#include "panel/panel_contract.h"
#include "platform/files.h"
#include "sensor/guarded_programming.h"
#include "ui/ui.h"

namespace {

namespace guard = solvanti::guard;
namespace ops = solvanti::operations;
using solvanti::calibration::selected_port;

// Makes the one-line text of a backup for the list. A missing value never stops it: a curve that
// is absent counts as 0 points, a missing IDN, address or family id is left blank, and an unknown
// serial number shows as "?".
std::string backup_line(const guard::Backup& b) {
    const guard::SensorValues& v = b.values;
    std::string what;
    switch (b.kind) {
        case guard::BackupKind::kCurve:
            what = "curve, " + std::to_string(v.curve ? v.curve->size() : 0) + " points";
            break;
        case guard::BackupKind::kIdn:
            what = "IDN \"" + v.idn.value_or("") + "\"";
            break;
        case guard::BackupKind::kZetaAddress:
            what = "Zeta address " + v.zeta_address.value_or("");
            break;
        case guard::BackupKind::kFamilyId:
            what = "Family-ID " + v.family_id.value_or("");
            break;
        case guard::BackupKind::kProfile:
            what = "whole setup (IDN, address, family id, curve of " +
                   std::to_string(v.curve ? v.curve->size() : 0) + " points)";
            break;
    }
    return "Sensor " + v.serial_number.value_or("?") + "   " + b.time + "   " + what;
}

// Hands the points to the table as the texts they are, counts first and water second, without
// turning them into numbers here. The plot comes last because it has to follow the new table.
void load_curve(const guard::CurveTexts& curve) {
    using namespace solvanti::calibration;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& point : curve) rows.emplace_back(point.counts, point.water);
    write_table_texts(rows);
    plot_calibration_curve(PlotForm::kSensorRead);
}

// Touches only the inputs whose value is present, so loading a backup of the IDN alone leaves the
// address, the family id and the table as they were. The address is read as 6 hex digits and the
// family id as 2; a text that does not convert leaves its input unchanged. Nothing here uses the
// port.
void load_values(const guard::SensorValues& v) {
    if (v.idn) SetCtrlVal(ProgrammingPage, IdnInput, v.idn->c_str());
    if (v.zeta_address) {
        if (auto value = guard::hex_value(*v.zeta_address, 6))
            SetCtrlVal(ProgrammingPage, AddressInput, *value);
    }
    if (v.family_id) {
        if (auto value = guard::hex_value(*v.family_id, 2))
            SetCtrlVal(ProgrammingPage, FamilyInput, *value);
    }
    if (v.curve) load_curve(*v.curve);
}

// Every line gets its own line break, the last one too, so callers can put the next text straight
// behind it. An empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Programming goes on from what the sensor holds: the inputs, and what the next question calls
// the old value, take what it holds after applying or restoring. A value that may have changed
// but could not be read is no longer known.
void take_what_the_sensor_holds(const guard::ApplyResult& r) {
    // The rows under which note_setting() and forget_setting() keep the old values; each value
    // must use the same row in both calls.
    constexpr int kIdnRow = 3, kFamilyRow = 4, kAddressRow = 5;
    const guard::SensorValues& v = r.holds;
    // False for the four outcomes that count as nothing sent. A value missing from the reading is
    // then left noted as it was; after a sending it would be forgotten, because the old note may
    // no longer be true.
    const bool sent = !(r.nothing_to_do || r.declined || r.cancelled || r.other_sensor);
    if (v.idn) {
        SetCtrlVal(ProgrammingPage, IdnInput, v.idn->c_str());
        note_setting(kIdnRow, *v.idn);
    } else if (sent) {
        forget_setting(kIdnRow);
    }
    for (const auto& [text, control, row, digits] :
         {std::tuple{&v.zeta_address, AddressInput, kAddressRow, std::size_t{6}},
          std::tuple{&v.family_id, FamilyInput, kFamilyRow, std::size_t{2}}}) {
        // The tuple holds a pointer to the optional, so *text asks whether there is a value and
        // **text is the value itself. A text that is not hex of the expected length is treated
        // like one that could not be read.
        const auto value = *text ? guard::hex_value(**text, digits) : std::nullopt;
        if (value) {
            SetCtrlVal(ProgrammingPage, control, *value);
            // The input takes the converted number, while the note keeps the text as the sensor's
            // reading gave it.
            note_setting(row, **text);
        } else if (sent) {
            forget_setting(row);
        }
    }
}

// The end of Apply profile and Restore (`name`, as StatusDetail names it): the dialogue, the
// status, the inputs and a pop-up that sums up. `done` and `doing` word the outcome ("The profile
// was applied", "Applying the profile"), `title` the pop-up of a success.
void report_applied(const guard::ApplyResult& result, const char* name, const std::string& done,
                    const std::string& doing, const char* title) {
    SetCtrlVal(CommPanel, CommLog, result.log.c_str());
    // Done before the early returns below, so the inputs also follow what was read when the user
    // declined or the run was cancelled.
    take_what_the_sensor_holds(result);
    if (result.declined) {
        // The sensor was read as asked; the user chose to send nothing.
        show_result(true);
        report_declined(name);
        return;
    }
    // No pop-up here: for another sensor restore_into_sensor() has already shown one.
    if (result.cancelled || result.other_sensor) {
        show_result(false);
        return;
    }
    const std::string summary = joined(result.changes);
    // Starts with the wording for a programmed curve, which the cases below replace. If only the
    // IDN was changed and all went well, the curve's outcome is not kProgrammed and the text
    // becomes just "The profile was applied."
    std::string verdict = done + " and the curve reads back as programmed.";
    if (result.nothing_to_do) {
        verdict = "The sensor holds these values already: nothing was programmed.";
    } else if (result.ok() &&
               result.outcome(guard::SetupField::kCurve) != guard::FieldOutcome::kProgrammed) {
        verdict = done + ".";
    }
    if (!result.ok()) {
        // Whatever went wrong, say what the sensor holds now, read after putting back.
        const guard::RollbackResult& back = result.rollback;
        // A result that is not ok although programmed is set means that everything was sent but
        // the curve read back differs; without it the run stopped on the way.
        verdict = result.programmed ? "The curve the sensor holds differs from the one sent"
                                    : doing + " failed part way";
        // Three endings are possible: all put back, put back only in part, or no backup to put
        // back. The values the sensor holds are listed for the last two only, since in the first
        // they are those from before.
        if (back.as_before) {
            verdict += "; what it had changed was put back: the sensor holds what it held before.";
        } else {
            verdict += back.possible ? "; the setup from before could not all be put back."
                                     : "; there was no backup to put back.";
            verdict += " The sensor holds now:";
            for (const std::string& line : back.holds) verdict += "\n" + line;
        }
    }
    SetCtrlVal(CommPanel, CommLog, ("\nSummary:\n" + summary + verdict).c_str());
    show_result(result.ok());
    // The title of a success is used only when the result is ok, which includes the case that
    // nothing had to be programmed.
    MessagePopup(result.ok() ? title : "Error", (summary + "\n" + verdict).c_str());
}

// Restore from Backups...: into the sensor the backup was taken of, asking first when the
// sensor on the port is another (whatever the preference: that is no question of routine), and
// with the list of changes before anything is sent.
void restore_into_sensor(const guard::Backup& backup) {
    std::string error;
    // An empty error is the sign that the backup can be used. check_setup_values() fills it with
    // the reason when it refuses, and the empty branch keeps that reason for the pop-up below.
    if (!backup.values.serial_number || backup.values.serial_number->empty()) {
        error = "it names no sensor";
    } else if (!guard::check_setup_values(backup.values, error)) {
    } else {
        // The check passed, so anything it may have left in the text must not be taken for a
        // refusal.
        error.clear();
    }
    if (!error.empty()) {
        MessagePopup("Error", ("The backup " + backup.path + " cannot be restored: " + error +
                               ". Nothing was sent to the sensor.")
                                  .c_str());
        return;
    }
    // Only from here on is the run shown as busy and the log cleared; a refused backup leaves both
    // untouched.
    show_busy("Restore backup");
    ResetTextBox(CommPanel, CommLog, "Restore backup:\n\n");
    const int port = selected_port();
    const std::string& serial = *backup.values.serial_number;
    guard::ApplyOptions options;
    options.program_without_backup = [](const guard::BackupResult& b) {
        return ops::program_without_backup("setup", b);
    };
    // This and the next question capture local variables by reference. That holds because options,
    // and the call that uses it, do not outlive this function.
    options.other_sensor = [&](const std::string& sensor_serial) {
        return ConfirmPopup("Another sensor's backup",
                            ("This backup was taken of sensor " + serial + "; the sensor on COM " +
                             std::to_string(port) + " is " + sensor_serial +
                             ". Restore it into this sensor all the same?")
                                .c_str()) == 1;
    };
    options.confirm = [&](const std::vector<std::string>& changes) {
        return confirm_write("Restore the backup of sensor " + serial + " (" + backup.time +
                                 ") into the sensor on COM " + std::to_string(port) + "?\n\n" +
                                 joined(changes) + "\nOnly the values that differ are programmed.",
                             "Restore the backup?");
    };
    const guard::ApplyResult result =
        guard::restore_backup(backup, ops::framed_exchange(port), ops::backup_time_now(),
                              ops::backup_directory(), options);
    // report_applied() shows no pop-up for this outcome, so the two serial numbers are named here
    // first; it then still updates the inputs and the status.
    if (result.other_sensor) {
        MessagePopup("Error", ("The backup is of sensor " + serial + ", the sensor on COM " +
                               std::to_string(port) + " is " +
                               result.backup.backup.values.serial_number.value_or("") +
                               ". Nothing was programmed.")
                                  .c_str());
    }
    report_applied(result, "Restore backup", "The backup was restored", "Restoring the backup",
                   "Backup restored");
}

}  // namespace

// Runs on a commit event only; other events of the control are ignored. Loading and restoring both
// start from the same list, and only restoring talks to the sensor.
int show_backups(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const std::string directory = ops::backup_directory();
    const std::vector<guard::Backup> backups = guard::list_backups(directory);
    if (backups.empty()) {
        MessagePopup("Backups", ("There are no backups yet. They are taken before programming, "
                                 "while the backup check box on the Programming page is on, into " +
                                 directory + ".")
                                    .c_str());
        return 0;
    }
    std::vector<std::string> lines;
    // Built in the order of the backups, so the index chosen in the list fits both vectors.
    for (const guard::Backup& b : backups) lines.push_back(backup_line(b));
    int button = 0;
    const int chosen = ListActionPopup(
        "Backups",
        ("Backups in " + directory +
         ", by sensor, newest first. Load puts a curve into the calibration table, an IDN, "
         "address or family id into the inputs of the Programming page, and sends nothing. "
         "Restore programs the backup back into the sensor it was taken of.")
            .c_str(),
        lines, {"Load", "Restore"}, button);
    // A negative index means that no entry was chosen; it must be caught before the cast below
    // would turn it into a huge position.
    if (chosen < 0) return 0;
    const guard::Backup& backup = backups[static_cast<std::size_t>(chosen)];
    // The button is the position in the list of names given above: 0 is Load, 1 is Restore.
    if (button == 1) {
        restore_into_sensor(backup);
    } else {
        load_values(backup.values);
        report_finished("Backups", true, "loaded " + lines[static_cast<std::size_t>(chosen)]);
    }
    return 0;
}

// Asks for the path first, so cancelling costs no exchange with the sensor, then reads the whole
// profile and writes the file only when the reading gave one. An existing file is therefore not
// touched by a reading that failed.
int save_sensor_profile(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup("", "*.json", "*.json", "Please select path and filename for the profile!",
                        VAL_SAVE_BUTTON, 0, 1, 1, 1, path) <= 0) {
        return 0;
    }
    show_busy("Save profile");
    ResetTextBox(CommPanel, CommLog, "Save sensor profile:\n\n");
    const int port = selected_port();
    const guard::ProfileRead read =
        guard::read_profile(ops::framed_exchange(port), ops::backup_time_now());
    SetCtrlVal(CommPanel, CommLog, read.log.c_str());
    // The reason is in the log just shown, so there is no pop-up for a failed reading.
    if (!read.profile) {
        show_result(false);
        return 0;
    }
    // Zero is success; any other result is reported both in the log and in a pop-up, and the run
    // ends as failed.
    if (SaveFileAtomically(path, guard::profile_json(*read.profile)) != 0) {
        SetCtrlVal(CommPanel, CommLog,
                   ("Error! The profile could not be written to " + path + "\n").c_str());
        MessagePopup("Error",
                     "Error during writing the profile file! Please check path and filename! "
                     "Make sure the file is not protected!");
        show_result(false);
        return 0;
    }
    SetCtrlVal(CommPanel, CommLog,
               ("\nProfile of sensor " + read.profile->values.serial_number.value_or("") +
                " saved as " + path + "\n")
                   .c_str());
    show_result(true);
    return 0;
}

int apply_sensor_profile(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup("", "*.json", "*.json", "Please select the profile to apply!",
                        VAL_LOAD_BUTTON, 0, 0, 1, 0, path) <= 0) {
        return 0;
    }
    // The whole file is checked before anything goes to the sensor.
    std::string error;
    const std::optional<guard::Profile> profile = guard::read_profile_file(path, error);
    if (!profile) {
        std::string ignored;
        // The file is tried as a backup only to word the message better, for someone who picked
        // the wrong kind of file. If it is no backup either, its error goes to ignored and the
        // reason from the profile check stays.
        if (guard::read_backup_file(path, ignored)) {
            error = "it is a backup; Backups... puts it back into its sensor with Restore";
        }
        MessagePopup("Error", ("The file " + path + " is not a usable sensor profile: " + error +
                               ". Nothing was sent to the sensor.")
                                  .c_str());
        return 0;
    }

    show_busy("Apply profile");
    ResetTextBox(CommPanel, CommLog, "Apply sensor profile:\n\n");
    const int port = selected_port();
    // Two questions are set here, going on without a backup and the list of changes; other_sensor
    // is set only for a restore.
    guard::ApplyOptions options;
    options.program_without_backup = [](const guard::BackupResult& backup) {
        return ops::program_without_backup("setup", backup);
    };
    // The changes are worked out during the call below, so the question can list them, one per
    // line, before the user decides.
    options.confirm = [&](const std::vector<std::string>& changes) {
        return confirm_write("Apply the profile " + path + " to the sensor on COM " +
                                 std::to_string(port) + "?\n\n" + joined(changes) +
                                 "\nOnly the values that differ are programmed.",
                             "Apply the profile?");
    };
    const guard::ApplyResult result =
        guard::apply_profile(*profile, ops::framed_exchange(port), ops::backup_time_now(),
                             ops::backup_directory(), options);
    // Shares its ending with the restore: the log, the inputs, the status and the summary come
    // from the same function, with only the wording differing.
    report_applied(result, "Apply profile", "The profile was applied", "Applying the profile",
                   "Profile applied");
    return 0;
}
