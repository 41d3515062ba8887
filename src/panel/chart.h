#pragma once
// The logger's live chart as a control of the panel (the panel file's SolvantiLoggerChart,
// registered by RegisterPanelWidgets), addressed like every control by panel handle and control
// number and callable from any thread. Each returns 0 or a negative code of ui/ui.h
// (kUiWrongType for a control that is no chart).

#include <span>
#include <string>
#include <utility>
#include <vector>

// Adds one row: texts of date ("dd.mm.yyyy"), time ("hh:mm:ss"), counts, water content and
// temperature, as the logger's table shows them. A value that is not a number ("Error") is a
// gap in its series; a row without a readable date and time is not drawn.
int AddChartRow(int panel, int control, std::span<const std::string> texts);
int ClearChart(int panel, int control);
struct ChartSeriesInfo {
    std::string name;
    bool shown = false;
    // (time in seconds, value); a NaN value is a gap: the line stops there.
    std::vector<std::pair<double, double>> points;
};
// What the chart draws now at its present size, series by series (for tests and assistive
// tools), and how many rows it holds.
int GetChartSeries(int panel, int control, std::vector<ChartSeriesInfo>& series, int& rows);
// window: 0 last 10 min, 1 last 1 h, 2 last 24 h, 3 all; the three shown flags; pause.
int SetChartView(int panel, int control, int window, std::span<const bool> shown, int paused);
