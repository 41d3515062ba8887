// perform_single_measurement: one reading of the four measured values into their displays.
#include <string>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "platform/panel_contract.h"
#include "platform/ui.h"
#include "sensor/zeta_commands.h"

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

    show_busy();
    reset_log(CommPanel, CommLog, "Read measurement values from Solvanti:\n\n");
    const int port = read_com_port();
    for (const MeasuredValue& value : kMeasuredValues) {
        SetCtrlVal(MeasurementPage, value.display, "");
    }

    bool failed = false;
    for (const MeasuredValue& value : kMeasuredValues) {
        const std::string sent = std::string("PC --> Sensor: ") + value.command + "\n";
        append_log(CommPanel, CommLog, sent.c_str());
        const LinkResult r = zeta_exchange(port, value.command, reply_buffer, kReplyBufferSize);
        const std::string misfits = misfit_lines(r.misfits, value.command);
        if (r.ok()) {
            SetCtrlVal(MeasurementPage, value.display, reply_buffer);
            // The reply's lines in one append: the box lays out and scrolls once, not per piece.
            append_log(CommPanel, CommLog,
                       (misfits + "Sensor --> PC:" + reply_buffer + value.success_text).c_str());
        } else {
            SetCtrlVal(MeasurementPage, value.display, "Error!");
            append_log(CommPanel, CommLog, (misfits + "Error!\n\n").c_str());
            failed = true;
        }
    }
    show_result(!failed);
    return 0;
}
