#pragma once
// The logger's live chart as a control of the panel (the panel file's SolvantiLoggerChart,
// registered by RegisterPanelWidgets), addressed like every control by panel handle and control
// number and callable from any thread. Each returns 0 or a negative code of ui/ui.h
// (kUiWrongType for a control that is no chart).

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Adds one row: texts of date ("dd.mm.yyyy"), time ("hh:mm:ss"), counts, water content and
// temperature, as the logger's table shows them. A value that is not a number ("Error") is a
// gap in its series; a row without a readable date and time is not drawn. interval_s is the
// logging interval of the row (0 when not known): a row that comes more than two intervals
// after the one before starts a new line, the stretch without rows being a gap.
int AddChartRow(int panel, int control, std::span<const std::string> texts, double interval_s = 0);
int ClearChart(int panel, int control);
struct ChartSeriesInfo {
    std::string name;
    std::string title;       // its band's title with the unit, "Water content (%)" (UTF-8)
    std::uint32_t colour{};  // 0xRRGGBB it is drawn in on the chart's present background
    bool shown = false;
    // (time in seconds, value); a NaN value is a gap: the line stops there.
    std::vector<std::pair<double, double>> points;
};
// What the chart draws now at its present size, series by series (for tests and assistive
// tools), and how many rows it holds.
int GetChartSeries(int panel, int control, std::vector<ChartSeriesInfo>& series, int& rows);
// The time span drawn now, [t0_s, t1_s) in the chart's seconds; 0 and 0 with no rows.
int GetChartTimeSpan(int panel, int control, double& t0_s, double& t1_s);
// window: 0 last 10 min, 1 last 1 h, 2 last 24 h, 3 all; the three shown flags; pause.
int SetChartView(int panel, int control, int window, std::span<const bool> shown, int paused);
