#include "calibration/curve_program.h"

#include <optional>
#include <string>
#include <string_view>

#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/sensor_exchange.h"
#include "operations/confirm_write.h"
#include "operations/exchange_report.h"
#include "operations/guarded_steps.h"
#include "operations/operation_steps.h"
#include "panel/panel_contract.h"
#include "sensor/curve_echo.h"
#include "sensor/guarded_programming.h"
#include "ui/ui.h"

using namespace solvanti::calibration;

namespace {

constexpr const char* kName = "Program curve";

// "Calibration curve -> 3 points (0 / 0.0, 2500 / 20.5, 5200 / 48.0): program? ...": what the
// sensor would get, point by point, from the command about to be sent.
std::string curve_question(const std::string& command) {
    const auto points = solvanti::guard::parse_cps_list(std::string_view(command).substr(7));
    std::string list;
    for (const auto& point : points) {
        list += (list.empty() ? "" : ", ") + point.counts + " / " + point.water;
    }
    return "Calibration curve -> " + std::to_string(points.size()) +
           (points.size() == 1 ? " point (" : " points (") + list +
           "): program? The curve the sensor holds is replaced.";
}

}  // namespace

int program_calibration_curve_to_Solvanti(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    show_busy(kName);
    ResetTextBox(CommPanel, CommLog, "Program Control Points:\n\n");
    const int port = selected_port();

    // Every pop-up is answered before the link is taken, so a running logger is not held up
    // while a message waits for the user.
    const ProgramPlan plan = plan_programming(read_table_rows());
    for (const PopupText& popup : plan.popups) {
        MessagePopup(popup.title.c_str(), popup.message.c_str());
    }
    if (plan.verdict == ProgramVerdict::kNoPoints) {
        note_outcome_text(LineOutcome::kNotDone, "no valid points in the table; nothing was sent");
        show_result(false);
        return 0;
    }
    if (plan.verdict == ProgramVerdict::kOutOfOrder) {
        SetCtrlVal(CommPanel, CommLog,
                   "Error: Counts in left table column must be sorted in ascending order!\n"
                   "Calibration curve is not programmed!");
        note_outcome_text(LineOutcome::kNotDone,
                          "the counts are not in ascending order; nothing was sent");
        show_result(false);
        return 0;
    }
    if (plan.verdict == ProgramVerdict::kOutOfRange) {
        SetCtrlVal(
            CommPanel, CommLog,
            ("Error: " + plan.popups.back().message + "\nCalibration curve is not programmed!")
                .c_str());
        note_outcome_text(LineOutcome::kNotDone, plan.popups.back().message);
        show_result(false);
        return 0;
    }
    if (!confirm_write(curve_question(plan.command), "Program the curve?")) {
        SetCtrlVal(CommPanel, CommLog, "Not programmed: nothing was sent.");
        show_result(true);
        report_declined(kName);
        return 0;
    }

    // With GuardedProgrammingToggle on, the curve the sensor holds is read and saved first; the
    // lines of that dialogue are shown after the programming's own.
    namespace ops = solvanti::operations;
    const bool guarded = ops::guarded_programming_on();
    std::string guard_log;
    std::optional<solvanti::guard::BackupResult> backup;
    if (guarded) {
        LineOutcome first = LineOutcome::kOk;
        backup = solvanti::guard::back_up(solvanti::guard::BackupKind::kCurve,
                                          ops::framed_exchange(port, first), ops::backup_time_now(),
                                          ops::backup_directory());
        guard_log = ops::window_backup_log(*backup, first);
        if (stop_after(first, true)) {
            // Nothing came for the backup's first command (or the port is missing, or the user
            // cancelled): the curve would only wait the same way, and there is nothing to ask.
            SetCtrlVal(CommPanel, CommLog, not_sent_text({plan.command}).c_str());
            ops::append_guard_log(guard_log);
            show_result(false);
            return 0;
        }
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
    const LineOutcome outcome = exchange(port, plan.command, reply);
    const std::string received = "Sensor --> PC: ";
    if (!answered(outcome)) {
        SetCtrlVal(CommPanel, CommLog,
                   (failure_line(outcome, (received + "Error!\n\n").c_str()) +
                    std::string("Programming Control Points failed!"))
                       .c_str());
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
