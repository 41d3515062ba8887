#pragma once
// What the graph (GraphView, ui_widgets.h) asks of the chart that draws it. The chart is Qt
// Charts, which brings Qt OpenGL and OpenGL Widgets with it: 1.5 MiB and more than a
// millisecond of every start before main() for a graph that only a later page shows. So the
// chart lives in a module of its own (ui_graph_chart_module.cpp, libsolvanti-graph-chart.so),
// loaded when the first graph is first shown; this interface is all the two share, and it
// names no Qt Charts type.
#include <QList>
#include <QPointF>
#include <QString>

class QPalette;
class QWidget;

namespace solvanti::ui {

class GraphChart {
  public:
    virtual ~GraphChart() = default;
    // The chart's view, a child of the graph (which deletes it with itself).
    virtual QWidget* view() = 0;
    // axis 0: x, 1: y.
    virtual void setAxisTitle(int axis, const QString& title) = 0;
    // The axis from lo to hi, ticks every step from 0, labels in the printf format given.
    virtual void setAxis(int axis, double lo, double hi, double step,
                         const QString& labelFormat) = 0;
    // Background, text and grid in the window's colours.
    virtual void followPalette(const QPalette& palette) = 0;
    // A line in colour (0xRRGGBB) through points; returns its id (never 0).
    virtual int addSeries(const QList<QPointF>& points, int colour, bool pointsVisible) = 0;
    virtual void removeSeries(int id) = 0;
    virtual int seriesCount() const = 0;
    virtual void setPoints(int id, const QList<QPointF>& points) = 0;
    virtual void setColour(int id, int colour) = 0;
    virtual void setPointsVisible(int id, bool visible) = 0;
};

// The module's one exported function: a chart with two value axes and no legend, its view a
// child of parent.
using MakeGraphChart = GraphChart* (*)(QWidget* parent);
inline constexpr const char* kMakeGraphChartSymbol = "solvanti_make_graph_chart";
inline constexpr const char* kGraphChartModule = "solvanti-graph-chart";

}  // namespace solvanti::ui
