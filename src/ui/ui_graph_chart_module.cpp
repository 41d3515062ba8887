// The graph's chart over Qt Charts (see ui_graph_chart.h): a module of its own, loaded when the
// first graph is first shown, so that the program starts without Qt Charts.
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QLineSeries>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QValueAxis>

#include <map>

#include "ui/ui_graph_chart.h"

namespace {

using solvanti::ui::GraphChart;

QPen PlotPen(int colour) {
    QPen pen(QColor::fromRgb(static_cast<QRgb>(colour & 0xFFFFFF)));
    pen.setWidth(2);
    pen.setStyle(Qt::SolidLine);
    return pen;
}

class QtGraphChart final : public GraphChart {
  public:
    explicit QtGraphChart(QWidget* parent) : view_(new QChartView(parent)) {
        // Nothing in the chart answers a key, and it is made when first shown, at the end of
        // the window's focus chain: as a stop of Tab it would be an invisible one, out of place.
        view_->setFocusPolicy(Qt::NoFocus);
        auto* chart = new QChart;
        chart->legend()->hide();
        for (int which = 0; which < 2; ++which) {
            axes_[which] = new QValueAxis;
            chart->addAxis(axes_[which], which == 0 ? Qt::AlignBottom : Qt::AlignLeft);
        }
        // setChart releases the view's default chart without deleting it; once that chart has
        // been laid out nothing else frees it.
        QChart* released = view_->chart();
        view_->setChart(chart);
        delete released;
        view_->setRenderHint(QPainter::Antialiasing);
    }

    QWidget* view() override { return view_; }

    void setAxisTitle(int which, const QString& title) override {
        axes_[which]->setTitleText(title);
    }

    void setAxis(int which, double lo, double hi, double step,
                 const QString& labelFormat) override {
        QValueAxis* a = axes_[which];
        // Range and interval change together: with dynamic ticks on, a new range under the old
        // interval (or the reverse) would first lay out millions of ticks.
        a->setTickType(QValueAxis::TicksFixed);
        a->setRange(lo, hi);
        a->setTickAnchor(0.0);
        a->setTickInterval(step);
        a->setTickType(QValueAxis::TicksDynamic);
        a->setLabelFormat(labelFormat);
    }

    // The chart's own theme paints a white card with black text whatever the desktop's theme;
    // the graph takes the window's colours instead (background, text, grid), so that it reads
    // under a dark theme as under a light one. The plots keep the colours the program gives.
    void followPalette(const QPalette& pal) override {
        QChart* chart = view_->chart();
        chart->setBackgroundBrush(pal.brush(QPalette::Base));
        chart->setBackgroundPen(QPen(pal.color(QPalette::Mid)));
        chart->setTitleBrush(pal.brush(QPalette::Text));
        view_->setBackgroundBrush(pal.brush(QPalette::Window));
        for (QValueAxis* axis : axes_) {
            axis->setLabelsBrush(pal.brush(QPalette::Text));
            axis->setTitleBrush(pal.brush(QPalette::Text));
            axis->setLinePenColor(pal.color(QPalette::Text));
            axis->setGridLineColor(pal.color(QPalette::Midlight));
        }
    }

    int addSeries(const QList<QPointF>& points, int colour, bool pointsVisible) override {
        auto* series = new QLineSeries;
        series->replace(points);
        series->setPen(PlotPen(colour));
        series->setPointsVisible(pointsVisible);
        view_->chart()->addSeries(series);
        series->attachAxis(axes_[0]);
        series->attachAxis(axes_[1]);
        const int id = nextId_++;
        series_[id] = series;
        return id;
    }

    void removeSeries(int id) override {
        auto it = series_.find(id);
        if (it == series_.end()) return;
        view_->chart()->removeSeries(it->second);
        delete it->second;
        series_.erase(it);
    }

    int seriesCount() const override { return static_cast<int>(series_.size()); }

    void setPoints(int id, const QList<QPointF>& points) override {
        if (QLineSeries* s = find(id)) s->replace(points);
    }
    void setColour(int id, int colour) override {
        if (QLineSeries* s = find(id)) s->setPen(PlotPen(colour));
    }
    void setPointsVisible(int id, bool visible) override {
        if (QLineSeries* s = find(id)) s->setPointsVisible(visible);
    }

  private:
    QLineSeries* find(int id) const {
        auto it = series_.find(id);
        return it == series_.end() ? nullptr : it->second;
    }

    QChartView* view_;  // a child of the graph, deleted with it
    QValueAxis* axes_[2] = {nullptr, nullptr};
    std::map<int, QLineSeries*> series_;
    int nextId_ = 1;
};

}  // namespace

extern "C" Q_DECL_EXPORT GraphChart* solvanti_make_graph_chart(QWidget* parent) {
    return new QtGraphChart(parent);
}
