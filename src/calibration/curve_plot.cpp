#include "calibration/curve_plot.h"

#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace solvanti::calibration {

namespace {

constexpr int kCurveColour = 0x0000FF;

struct FormRules {
    std::size_t min_chars;
    std::size_t max_chars;
    std::size_t points_for_range;
};

FormRules rules_of(PlotForm form) {
    switch (form) {
        case PlotForm::kTableCommit:
            return {1, 9, 2};
        case PlotForm::kSensorRead:
            return {1, 19, 1};
        case PlotForm::kFileLoad:
            return {2, 99, 1};
    }
    return {1, 9, 2};
}

bool usable(const std::string& text, const FormRules& rules) {
    const std::size_t n = text_length(text);
    return n >= rules.min_chars && n <= rules.max_chars;
}

}  // namespace

CurvePlan plan_curve(const std::vector<CalibrationRow>& rows, PlotForm form) {
    const FormRules rules = rules_of(form);
    CurvePlan plan;
    for (const CalibrationRow& row : rows) {
        if (!row.both_white() || !usable(row.counts, rules) || !usable(row.water, rules)) continue;
        plan.points.emplace_back(read_counts(row.counts), read_water(row.water));
    }
    plan.set_range = !plan.points.empty() && plan.points.size() >= rules.points_for_range;
    return plan;
}

namespace {

// Draws the plan's curve in place of every plot and, when the plan says so, sets the x range
// from its first to its last point.
void draw(const CurvePlan& plan) {
    if (plan.points.empty()) {
        DeleteGraphPlot(CalibrationPage, CalibrationGraph, -1, VAL_IMMEDIATE_DRAW);
        return;
    }

    std::vector<double> x;
    std::vector<double> y;
    for (const auto& [counts, water] : plan.points) {
        x.push_back(counts);
        y.push_back(water);
    }
    // The old plots go and the curve comes in one call, which redraws the curve in place.
    ReplaceGraphPlots(CalibrationPage, CalibrationGraph, x.data(), y.data(),
                      static_cast<int>(x.size()), VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE,
                      VAL_EMPTY_SQUARE, VAL_SOLID, 1, kCurveColour);
    if (!plan.set_range) return;
    const double first = x.front();
    const double last = x.back();
    // Passed on as they are, also when the curve falls: the graph copes with a reversed range.
    SetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_XAXIS, VAL_MANUAL, first, last);
    SetCtrlVal(CalibrationPage, GraphXMin, first);
    SetCtrlVal(CalibrationPage, GraphXMax, last);
}

}  // namespace

void plot_calibration_curve(PlotForm form) {
    draw(plan_curve(read_table_rows(), form));
}

void plot_restored_curve() {
    CurvePlan plan = plan_curve(read_table_rows(), PlotForm::kTableCommit);
    if (plan.points.empty()) return;
    plan.set_range = false;
    draw(plan);
    apply_x_range();
}

void apply_x_range() {
    double min = 0.0;
    double max = 0.0;
    if (GetCtrlVal(CalibrationPage, GraphXMin, min) != 0 ||
        GetCtrlVal(CalibrationPage, GraphXMax, max) != 0) {
        return;
    }
    if (max > min) {
        SetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_XAXIS, VAL_MANUAL, min, max);
    }
}

}  // namespace solvanti::calibration
