#include "calibration/curve_read.h"

#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/curve_plot.h"
#include "calibration/sensor_exchange.h"
#include "operations/operation_steps.h"
#include "platform/panel_contract.h"
#include "platform/ui.h"

namespace solvanti::calibration {

std::vector<std::pair<std::string, std::string>> parse_cps_reply(std::string_view reply) {
    std::vector<std::string_view> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = reply.find(',', start);
        if (comma == std::string_view::npos) {
            values.push_back(reply.substr(start));
            break;
        }
        values.push_back(reply.substr(start, comma - start));
        start = comma + 1;
        if (values.size() >= 2 * kCalibrationRows) break;  // no row for the rest
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < values.size() && pairs.size() < kCalibrationRows; i += 2) {
        pairs.emplace_back(first_chars(values[i], kSensorValueChars),
                           first_chars(values[i + 1], kSensorValueChars));
    }
    return pairs;
}

}  // namespace solvanti::calibration

using namespace solvanti::calibration;

int read_calibration_curve_from_Solvanti(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    show_busy();
    ResetTextBox(CommPanel, CommLog, "Read Calibration Points:\n\n");
    const int port = selected_port();
    SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: ");
    SetCtrlVal(CommPanel, CommLog, "GetCPs!");
    SetCtrlVal(CommPanel, CommLog, "\n");

    std::string reply;
    const bool ok = exchange(port, "GetCPs!", reply);
    SetCtrlVal(CommPanel, CommLog, "Sensor --> PC: ");
    if (ok) {
        SetCtrlVal(CommPanel, CommLog, reply.c_str());
        SetCtrlVal(CommPanel, CommLog, "\n\n");
        SetCtrlVal(CommPanel, CommLog, "\n\nControl Points successfully read!");
        // Emptied only now that a reply is here: a failed read must not cost the user the
        // curve on screen, and whatever reply_buffer held before is not a curve.
        clear_table_texts();
        const auto pairs = parse_cps_reply(reply);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            write_row_texts(static_cast<int>(i) + 1, pairs[i].first, pairs[i].second);
        }
        plot_calibration_curve(PlotForm::kSensorRead);
    } else {
        SetCtrlVal(CommPanel, CommLog, "Error!\n\nReading Calibration Points failed!");
    }
    show_result(ok);
    return 0;
}
