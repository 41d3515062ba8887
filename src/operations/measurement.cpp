// perform_single_measurement: one reading of the four measured values into their displays.
#include <iterator>
#include <string>
#include <vector>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "operations/exchange_report.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "panel/panel_contract.h"
#include "sensor/zeta_commands.h"
#include "ui/ui.h"

namespace {

using solvanti::sensor::kMeasurementCommands;

struct MeasuredValue {
    const char* command;
    int display;
    const char* success_text;
};

// The displays and CommLog lines of the values, in the order of kMeasurementCommands.
const MeasuredValue kMeasuredValues[] = {
    {kMeasurementCommands[0].command, CountsDisplay, "\nCounts successfully read!\n\n"},
    {kMeasurementCommands[1].command, WaterContentDisplay,
     "\nWater Content successfully read!\n\n"},
    {kMeasurementCommands[2].command, TemperatureDisplay, "\nTemperature successfully read!\n\n"},
    {kMeasurementCommands[3].command, SupplyVoltageDisplay,
     "\nSupply Voltage successfully read!\n\n"},
};

}  // namespace

int perform_single_measurement(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    solvanti::link::LinkGuard link;

    show_busy("Single measurement");
    reset_log(CommPanel, CommLog, "Read measurement values from Solvanti:\n\n");
    const int port = read_com_port();
    for (const MeasuredValue& value : kMeasuredValues) {
        SetCtrlVal(MeasurementPage, value.display, "");
    }

    bool failed = false;
    for (std::size_t i = 0; i < std::size(kMeasuredValues); ++i) {
        const MeasuredValue& value = kMeasuredValues[i];
        const std::string sent = std::string("PC --> Sensor: ") + value.command + "\n";
        append_log(CommPanel, CommLog, sent.c_str());
        const FramedRun run = run_framed(port, value.command);
        const std::string misfits = misfit_lines(run.result.misfits, value.command);
        if (run.outcome == LineOutcome::kOk || run.outcome == LineOutcome::kRefused) {
            SetCtrlVal(MeasurementPage, value.display, reply_buffer);
            // The reply's lines in one append: the box lays out and scrolls once, not per piece.
            append_log(CommPanel, CommLog,
                       (misfits + "Sensor --> PC:" + reply_buffer + value.success_text).c_str());
            continue;
        }
        SetCtrlVal(MeasurementPage, value.display, "Error!");
        append_log(CommPanel, CommLog, (misfits + failure_line(run.outcome, "Error!\n\n")).c_str());
        failed = true;
        if (!stop_after(run.outcome, i == 0)) continue;
        // As when reading the settings: the other values would only wait the same way.
        std::vector<std::string> left_out;
        for (std::size_t j = i + 1; j < std::size(kMeasuredValues); ++j) {
            SetCtrlVal(MeasurementPage, kMeasuredValues[j].display, "Error!");
            left_out.emplace_back(kMeasuredValues[j].command);
        }
        append_log(CommPanel, CommLog, not_sent_text(left_out).c_str());
        break;
    }
    show_result(!failed);
    return 0;
}
