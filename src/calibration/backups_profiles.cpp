// The Backups... dialog and the sensor profiles of ProgrammingPage: the window around the plain
// functions of guard/, which do the sensor's dialogue and the files.
#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/curve_plot.h"
#include "calibration/sensor_exchange.h"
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

void load_curve(const guard::CurveTexts& curve) {
    using namespace solvanti::calibration;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& point : curve) rows.emplace_back(point.counts, point.water);
    write_table_texts(rows);
    plot_calibration_curve(PlotForm::kSensorRead);
}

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

}  // namespace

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
    for (const guard::Backup& b : backups) lines.push_back(backup_line(b));
    const int chosen = ListSelectPopup(
        "Backups",
        ("Backups in " + directory +
         ", by sensor, newest first. A curve is loaded into the calibration table, an IDN, "
         "address or family id into the inputs of the Programming page; nothing is sent.")
            .c_str(),
        lines);
    if (chosen < 0) return 0;
    load_values(backups[static_cast<std::size_t>(chosen)].values);
    report_finished("Backups", true, "loaded " + lines[static_cast<std::size_t>(chosen)]);
    return 0;
}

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
    if (!read.profile) {
        show_result(false);
        return 0;
    }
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
        MessagePopup("Error", ("The file " + path + " is not a usable sensor profile: " + error +
                               ". Nothing was sent to the sensor.")
                                  .c_str());
        return 0;
    }

    show_busy("Apply profile");
    ResetTextBox(CommPanel, CommLog, "Apply sensor profile:\n\n");
    const int port = selected_port();
    const guard::ApplyResult result =
        guard::apply_profile(*profile, ops::framed_exchange(port), ops::backup_time_now(),
                             ops::backup_directory(), [](const guard::BackupResult& backup) {
                                 return ops::program_without_backup("setup", backup);
                             });
    SetCtrlVal(CommPanel, CommLog, result.log.c_str());
    if (result.cancelled) {
        show_result(false);
        return 0;
    }
    std::string summary;
    for (const std::string& line : result.changes) summary += line + "\n";
    std::string verdict = "The profile was applied and the curve reads back as programmed.";
    if (!result.ok()) {
        // Whatever went wrong, say what the sensor holds now, read after putting back.
        const guard::RollbackResult& back = result.rollback;
        verdict = result.programmed ? "The curve the sensor holds differs from the profile's"
                                    : "Applying the profile failed part way";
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
    MessagePopup(result.ok() ? "Profile applied" : "Error", (summary + "\n" + verdict).c_str());
    return 0;
}
