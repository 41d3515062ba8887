#pragma once
// The logger's live chart: counts, water content and temperature of the logged rows against
// time, each series in a band of its own with its own value range, titled with its unit, with
// a choice of series, a time window and pause. It keeps the rows as numbers (time and three floats,
// 20 bytes a row) and draws each series through bucket_min_max, so a week of one-second rows costs
// a few points per pixel column, not one per row. Adding a row only stores it and asks for a
// repaint; drawing happens when the window system paints.

#include <QWidget>

#include <QColor>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "panel/chart_buckets.h"
#include "ui/ui_accessible.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace solvanti::panel {

class ChartPlotArea;

// The contrast ratio of two colours (1 to 21), and `colour` moved towards white or black
// until it reads at 4.5:1 on `background`.
double ContrastRatio(const QColor& a, const QColor& b);
QColor ReadableOn(const QColor& colour, const QColor& background);

class LoggerChart : public QWidget, public ui::DrawsData {
    Q_OBJECT
  public:
    static constexpr int kSeries = 3;  // counts, water content, temperature
    explicit LoggerChart(QWidget* parent = nullptr);
    // "4 rows; Counts 8120 to 8126; ..." over the series shown in the time span shown; "No
    // logged rows yet", as the empty chart shows.
    QString spokenSummary() const override;

    // texts: date, time, counts, water content, temperature (as the logger's row shows them).
    // A row whose date or time cannot be read is not drawn. interval_s: the logging interval
    // the row was taken at (0: not known); a row later than two intervals after the one before
    // starts a new line.
    void addRow(std::span<const std::string> texts, double interval_s = 0);
    void clear();

    // Window choice: 0 last 10 min, 1 last 1 h, 2 last 24 h, 3 all.
    void setWindowChoice(int choice);
    void setPaused(bool paused);
    void setSeriesShown(int series, bool shown);

    struct Drawn {
        std::string name;
        std::string title;       // with the unit, as the band shows it (UTF-8)
        std::uint32_t colour{};  // 0xRRGGBB, as drawn on the present background
        bool shown = false;
        std::vector<ChartPoint> points;
    };
    // What a repaint at the plot's present width would draw, series by series.
    std::vector<Drawn> drawn() const;
    std::size_t rowCount() const { return times_.size() - gaps_; }
    bool timeSpan(double& t0, double& t1) const { return window(t0, t1); }
    // A series' colour as drawn on `background`: its own hue, made lighter or darker until it
    // reads at a contrast of at least 4.5:1.
    static QColor seriesColour(int series, const QColor& background);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    friend class ChartPlotArea;
    // The time span shown now, [t0, t1); false when there is nothing to show.
    bool window(double& t0, double& t1) const;
    std::vector<ChartPoint> points(int series, double t0, double t1, int columns) const;
    void colourSeriesBoxes();

    std::vector<double> times_;
    std::array<std::vector<float>, kSeries> values_;
    std::array<std::vector<ChartBlock>, kSeries> blocks_;
    std::size_t gaps_ = 0;  // rows stored for stretches without rows, not logged rows
    bool paused_ = false;
    double pausedEnd_ = 0;  // the newest time when pause was pressed
    int choice_ = 0;
    std::array<bool, kSeries> shown_{true, true, true};

    ChartPlotArea* plot_ = nullptr;
    std::array<QCheckBox*, kSeries> seriesBoxes_{};
    QComboBox* windowBox_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
};

}  // namespace solvanti::panel
