#include "calibration/curve_read.h"

#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/curve_plot.h"
#include "calibration/sensor_exchange.h"
#include "operations/operation_steps.h"
#include "panel/panel_contract.h"
#include "sensor/sensor_protocol.h"
#include "ui/ui.h"

using namespace solvanti::calibration;

int read_calibration_curve_from_Solvanti(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    show_busy("Read curve");
    ResetTextBox(CommPanel, CommLog, "Read Calibration Points:\n\n");
    const int port = selected_port();
    SetCtrlVal(CommPanel, CommLog,
               (std::string("PC --> Sensor: ") + solvanti::sensor::kGetCpsCommand + "\n").c_str());

    std::string reply;
    std::vector<std::string> misfits;
    const LineOutcome outcome = exchange(port, solvanti::sensor::kGetCpsCommand, reply, &misfits);
    const bool ok = answered(outcome);
    const std::string misfit_text = misfit_lines(misfits, solvanti::sensor::kGetCpsCommand);
    // The reply's lines in one append: the box lays out the lines it is given each time, and
    // the reply is the longest line an operation shows.
    if (ok) {
        SetCtrlVal(
            CommPanel, CommLog,
            (misfit_text + "Sensor --> PC: " + reply + "\n\n\n\nControl Points successfully read!")
                .c_str());
        // Emptied only now that a reply is here: a failed read must not cost the user the
        // curve on screen, and whatever reply_buffer held before is not a curve.
        write_table_texts(parse_cps_reply(reply));
        plot_calibration_curve(PlotForm::kSensorRead);
    } else {
        // Silence is the tool's own finding: it must not read as if the sensor had said it.
        SetCtrlVal(CommPanel, CommLog,
                   (misfit_text + failure_line(outcome, "Sensor --> PC: Error!\n\n") +
                    "Reading Calibration Points failed!")
                       .c_str());
    }
    show_result(ok);
    return 0;
}
