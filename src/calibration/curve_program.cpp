#include "calibration/curve_program.h"

#include "calibration/calibration_callbacks.h"
#include "calibration/sensor_exchange.h"
#include "operations/operation_steps.h"
#include "platform/files.h"
#include "platform/panel_contract.h"
#include "platform/ui.h"

namespace solvanti::calibration {

namespace {

const char kIncompleteRow[] =
    "Found table row with missing parameter! Each table row must contain two parameters! "
    "Incomplete row is skipped and not programmed!";
const char kInvalidCells[] =
    "There are invalid table cells maked in red! These cells will be excluded from programming!";
const char kNoPoints[] = "There are no valid points entered in the calibration curve table!";
const char kNotAscending[] = "Counts in left table column must be sorted in ascending order!";

}  // namespace

ProgramPlan plan_programming(const std::vector<CalibrationRow>& rows) {
    ProgramPlan plan;
    plan.command = "SetCPs!";
    int points = 0;
    int invalid = 0;
    bool out_of_order = false;
    int previous_counts = 0;
    for (const CalibrationRow& row : rows) {
        const bool too_long = text_length(row.counts) > kProgramTextChars ||
                              text_length(row.water) > kProgramTextChars;
        if (!row.both_white() || too_long) {
            ++invalid;
            continue;
        }
        const bool has_counts = !row.counts.empty();
        const bool has_water = !row.water.empty();
        if (has_counts && has_water) {
            if (points > 0) plan.command += ',';
            plan.command += row.counts;
            plan.command += ',';
            plan.command += row.water;
            ++points;
            const int counts = read_counts(row.counts);
            if (counts < previous_counts) out_of_order = true;
            previous_counts = counts;
        } else if (has_counts || has_water) {
            plan.popups.push_back({"Error", kIncompleteRow});
        }
    }
    if (invalid > 0) plan.popups.push_back({"Warning", kInvalidCells});
    if (points == 0) {
        plan.popups.push_back({"Error", kNoPoints});
        plan.verdict = ProgramVerdict::kNoPoints;
    } else if (out_of_order) {
        plan.popups.push_back({"Error", kNotAscending});
        plan.verdict = ProgramVerdict::kOutOfOrder;
    } else {
        plan.verdict = ProgramVerdict::kSend;
    }
    return plan;
}

bool reply_confirms(std::string_view command, std::string_view reply) {
    if (reply.empty()) return false;
    const std::string haystack(command);
    const std::string needle(reply);
    return FindPattern(haystack.c_str(), 0, -1, needle.c_str(), 0, 0) >= 0;
}

}  // namespace solvanti::calibration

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
