#include "calibration/curve_program.h"

#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/sensor_exchange.h"
#include "operations/operation_steps.h"
#include "platform/panel_contract.h"
#include "platform/ui.h"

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

    SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: ");
    SetCtrlVal(CommPanel, CommLog, plan.command.c_str());
    SetCtrlVal(CommPanel, CommLog, "\n");
    std::string reply;
    const bool answered = exchange(port, plan.command, reply);
    SetCtrlVal(CommPanel, CommLog, "Sensor --> PC: ");
    if (!answered) {
        SetCtrlVal(CommPanel, CommLog, "Error!\n\nProgramming Control Points failed!");
        show_result(false);
        return 0;
    }
    if (!reply_confirms(plan.command, reply)) {
        SetCtrlVal(CommPanel, CommLog, "\n\nProgramming Control Points failed!");
        show_result(false);
        return 0;
    }
    SetCtrlVal(CommPanel, CommLog, reply.c_str());
    SetCtrlVal(CommPanel, CommLog, "\n\n");
    SetCtrlVal(CommPanel, CommLog, "\n\nControl Points successfully programmed!");
    show_result(true);
    return 0;
}
