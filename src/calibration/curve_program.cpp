#include "calibration/curve_program.h"

#include <optional>
#include <string>

#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/sensor_exchange.h"
#include "operations/guarded_steps.h"
#include "operations/operation_steps.h"
#include "panel/panel_contract.h"
#include "sensor/curve_echo.h"
#include "sensor/guarded_programming.h"
#include "ui/ui.h"

using namespace solvanti::calibration;

int program_calibration_curve_to_Solvanti(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    show_busy();
    ResetTextBox(CommPanel, CommLog, "Program Control Points:\n\n");
    const int port = selected_port();

    // Every pop-up is answered before the link is taken, so a running logger is not held up
    // while a message waits for the user.
    const ProgramPlan plan = plan_programming(read_table_rows());
    for (const PopupText& popup : plan.popups) {
        MessagePopup(popup.title.c_str(), popup.message.c_str());
    }
    if (plan.verdict == ProgramVerdict::kNoPoints) {
        show_result(false);
        return 0;
    }
    if (plan.verdict == ProgramVerdict::kOutOfOrder) {
        SetCtrlVal(CommPanel, CommLog,
                   "Error: Counts in left table column must be sorted in ascending order!\n"
                   "Calibration curve is not programmed!");
        show_result(false);
        return 0;
    }
    if (plan.verdict == ProgramVerdict::kOutOfRange) {
        SetCtrlVal(
            CommPanel, CommLog,
            ("Error: " + plan.popups.back().message + "\nCalibration curve is not programmed!")
                .c_str());
        show_result(false);
        return 0;
    }

    // With GuardedProgrammingToggle on, the curve the sensor holds is read and saved first; the
    // lines of that dialogue are shown after the programming's own.
    namespace ops = solvanti::operations;
    const bool guarded = ops::guarded_programming_on();
    std::string guard_log;
    std::optional<solvanti::guard::BackupResult> backup;
    if (guarded) {
        backup = solvanti::guard::back_up(solvanti::guard::BackupKind::kCurve,
                                          ops::framed_exchange(port), ops::backup_time_now(),
                                          ops::backup_directory());
        guard_log = backup->log;
        if (!backup->saved && !ops::program_without_backup("curve", *backup)) {
            ops::append_guard_log(guard_log + "Backup: programming cancelled; nothing was sent.\n");
            show_result(false);
            return 0;
        }
    }

    // A curve that was not confirmed, or not read back as sent, may have left the sensor with
    // neither the old curve nor the new: the backup's goes back, and the lines say what the
    // sensor holds then.
    const auto put_back = [&](const std::optional<std::string>& answer) {
        if (!backup) return;
        guard_log += solvanti::guard::roll_back_curve(plan.command, answer, *backup,
                                                      ops::framed_exchange(port), true)
                         .log;
    };

    // Each line in one append: the box lays out and scrolls once per line, not per piece.
    SetCtrlVal(CommPanel, CommLog, ("PC --> Sensor: " + plan.command + "\n").c_str());
    std::string reply;
    const bool answered = exchange(port, plan.command, reply);
    const std::string received = "Sensor --> PC: ";
    if (!answered) {
        SetCtrlVal(CommPanel, CommLog,
                   (received + "Error!\n\nProgramming Control Points failed!").c_str());
        put_back(std::nullopt);
        ops::append_guard_log(guard_log);
        show_result(false);
        return 0;
    }
    if (!solvanti::sensor::curve_echo_confirms(plan.command, reply)) {
        SetCtrlVal(CommPanel, CommLog,
                   (received + "\n\nProgramming Control Points failed!").c_str());
        put_back(reply);
        ops::append_guard_log(guard_log);
        show_result(false);
        return 0;
    }
    SetCtrlVal(CommPanel, CommLog,
               (received + reply + "\n\n\n\nControl Points successfully programmed!").c_str());
    bool stored = true;
    if (guarded) {
        // The echo shows the command arrived, not what the sensor kept: read it back.
        const solvanti::guard::VerifyResult verified = solvanti::guard::verify_curve(
            solvanti::guard::parse_cps_list(std::string_view(plan.command).substr(7)),
            ops::framed_exchange(port));
        guard_log += verified.log;
        stored = verified.ok();
        if (!stored) put_back(reply);
    }
    ops::append_guard_log(guard_log);
    show_result(stored);
    return 0;
}
