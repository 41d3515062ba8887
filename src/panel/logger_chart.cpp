#include "panel/logger_chart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panel/chart.h"
#include "ui/ui_dispatch.h"
#include "ui/ui_registry.h"

namespace solvanti::panel {

namespace {

struct SeriesLook {
    const char* name;
    const char* spoken;  // what assistive technology calls it
    const char* title;   // the band's title, with the unit
    const char* unit;    // after a spoken range ("" for counts)
    QRgb colour;         // on a light background; made lighter where the background is dark
};
constexpr std::array<SeriesLook, LoggerChart::kSeries> kLook{{
    {"Counts", "Chart shows counts", "Counts", "", 0x1F5FBF},
    {"Water content", "Chart shows water content", "Water content (%)", " %", 0x208A3C},
    {"Temperature", "Chart shows temperature", "Temperature (\u00B0C)", " \u00B0C", 0xC8321E},
}};
constexpr std::array<double, 4> kWindow_s{600.0, 3600.0, 86400.0, 0.0};  // 0: all

constexpr int kAxisWidth = 58;  // the value labels left of each band
constexpr int kTopMargin = 0;

// Relative luminance and contrast ratio as the WCAG define them: text needs 4.5:1 against its
// background to be read by most eyes.
double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The series' colour as close to its own hue as reads at 4.5:1 on `background`: mixed step by
// step towards white on a dark background, towards black on a light one.
QColor ReadableOn(const QColor& colour, const QColor& background) {
    constexpr double kWanted = 4.5;
    if (ContrastRatio(colour, background) >= kWanted) return colour;
    const QColor towards =
        ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background) ? Qt::white
                                                                                    : Qt::black;
    for (int step = 1; step <= 20; ++step) {
        const double f = step / 20.0;
        const QColor mixed(static_cast<int>(colour.red() * (1 - f) + towards.red() * f),
                           static_cast<int>(colour.green() * (1 - f) + towards.green() * f),
                           static_cast<int>(colour.blue() * (1 - f) + towards.blue() * f));
        if (ContrastRatio(mixed, background) >= kWanted) return mixed;
    }
    return towards;
}

namespace {

// A step of 1, 2 or 5 times a power of ten that gives about `wanted` ticks over span.
double nice_step(double span, int wanted) {
    const double raw = span / std::max(1, wanted);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

QString time_label(double t_s, double span_s) {
    const long total = static_cast<long>(std::floor(t_s));
    long days = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    const long in_day = total - days * 86400;
    // Civil date of `days` since 1970-01-01 (inverse of the row-time reading).
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    char text[96];
    if (span_s > 86400) {
        std::snprintf(text, sizeof text, "%02ld.%02ld. %02ld:%02ld", day, month, in_day / 3600,
                      in_day / 60 % 60);
    } else if (span_s > 3600) {
        std::snprintf(text, sizeof text, "%02ld:%02ld", in_day / 3600, in_day / 60 % 60);
    } else {
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", in_day / 3600, in_day / 60 % 60,
                      in_day % 60);
    }
    return QString::fromLatin1(text);
}

// The form of the time labels for a span, as the axis title tells it.
const char* time_format(double span_s) {
    return span_s > 86400 ? "dd.mm. hh:mm" : span_s > 3600 ? "hh:mm" : "hh:mm:ss";
}

QString value_label(double v, double step) {
    const int decimals =
        step >= 1 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(step))));
    return QString::number(v, 'f', decimals);
}

}  // namespace

class ChartPlotArea : public QWidget {
  public:
    explicit ChartPlotArea(LoggerChart* chart) : QWidget(chart), chart_(chart) {
        // Three bands with their titles and the time labels still read at this height; the
        // panel gives the chart as a whole its own minimum.
        setMinimumSize(300, 90);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Everything the series are drawn in: the bands, stacked, share its width and time span.
    QRect plotRect() const {
        const QFontMetrics fm(font());
        const int bottom = fm.height() + 6;  // the time labels and the axis title
        return QRect(kAxisWidth, kTopMargin, std::max(10, width() - kAxisWidth - 8),
                     std::max(10, height() - kTopMargin - bottom));
    }

    // Each shown series gets a band of its own with its own value range, one above the other:
    // three series of different units and noise drawn over each other could not be read.
    std::vector<std::pair<int, QRect>> bands() const {
        std::vector<int> shown;
        for (int s = 0; s < LoggerChart::kSeries; ++s) {
            if (chart_->shown_[static_cast<std::size_t>(s)]) shown.push_back(s);
        }
        std::vector<std::pair<int, QRect>> result;
        if (shown.empty()) return result;
        const QRect area = plotRect();
        const int n = static_cast<int>(shown.size());
        const int header = titleHeight();
        const int height = std::max(10, (area.height() - n * header) / n);
        for (int i = 0; i < n; ++i) {
            result.emplace_back(shown[static_cast<std::size_t>(i)],
                                QRect(area.left(), area.top() + i * (height + header) + header,
                                      area.width(), height));
        }
        return result;
    }

    // The strip above each band that holds its title.
    int titleHeight() const { return QFontMetrics(font()).height() + 2; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor base = palette().color(QPalette::Base);
        p.fillRect(rect(), base);
        const QRect area = plotRect();
        double t0 = 0, t1 = 0;
        if (!chart_->window(t0, t1)) {
            p.setPen(palette().color(QPalette::Text));
            p.drawRect(area.adjusted(0, 0, -1, -1));
            p.drawText(area, Qt::AlignCenter, QStringLiteral("No logged rows yet"));
            return;
        }
        const auto shown = bands();
        drawTimeAxis(p, area, shown, t0, t1);
        for (const auto& [s, band] : shown) {
            const auto points = chart_->points(s, t0, t1, band.width());
            double lo = 0, hi = 0;
            bool any = false;
            for (const ChartPoint& point : points) {
                if (std::isnan(point.value)) continue;
                lo = any ? std::min(lo, point.value) : point.value;
                hi = any ? std::max(hi, point.value) : point.value;
                any = true;
            }
            if (!any) {
                lo = 0;
                hi = 1;
            }
            if (hi - lo < 1e-9) {
                lo -= 1;
                hi += 1;
            }
            const double pad = (hi - lo) * 0.08;
            lo -= pad;
            hi += pad;
            const QColor colour = LoggerChart::seriesColour(s, base);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(band.adjusted(0, 0, -1, -1));
            drawValueAxis(p, band, lo, hi, colour);
            drawSeries(p, band, points, t0, t1, lo, hi, colour);
            drawBandTitle(p, band, s, colour, base);
        }
    }

  private:
    // Time labels under the bands, and at the right end of their row the axis title, which
    // says the labels' form ("Time (hh:mm:ss)"); a label that would run into it is left out.
    void drawTimeAxis(QPainter& p, const QRect& area,
                      const std::vector<std::pair<int, QRect>>& shown, double t0, double t1) {
        const double span = t1 - t0;
        const double step = nice_step(span, std::max(2, area.width() / 110));
        const QFontMetrics fm(font());
        const QColor text = palette().color(QPalette::Text);
        const int baseline = area.bottom() + fm.ascent() + 4;
        const QString title = QStringLiteral("Time (%1)").arg(QLatin1String(time_format(span)));
        const int title_left = area.right() - fm.horizontalAdvance(title);
        p.setPen(text);
        p.drawText(title_left, baseline, title);
        for (double t = std::ceil(t0 / step) * step; t < t1; t += step) {
            const int x = area.left() + static_cast<int>((t - t0) / span * area.width());
            p.setPen(palette().color(QPalette::Midlight));
            for (const auto& band : shown)
                p.drawLine(x, band.second.top(), x, band.second.bottom());
            const QString label = time_label(t, span);
            const int left = x - fm.horizontalAdvance(label) / 2;
            if (left + fm.horizontalAdvance(label) + 12 > title_left) continue;
            p.setPen(text);
            p.drawText(left, baseline, label);
        }
    }

    void drawValueAxis(QPainter& p, const QRect& band, double lo, double hi, const QColor& colour) {
        const double step = nice_step(hi - lo, std::max(2, band.height() / 28));
        const QFontMetrics fm(font());
        const int x = band.left();
        p.setPen(colour);
        p.drawLine(x, band.top(), x, band.bottom());
        for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
            const int y = band.bottom() - static_cast<int>((v - lo) / (hi - lo) * band.height());
            const QString label = value_label(v, step);
            p.drawLine(x - 4, y, x, y);
            p.drawText(x - 6 - fm.horizontalAdvance(label), y + fm.ascent() / 2, label);
        }
    }

    // Lines as polylines with a cosmetic pen: a dense series (two points per pixel column,
    // up and down) costs the raster engine little that way, where a stroked, antialiased path
    // of the same points takes it seconds. Antialiasing only while the line is sparse.
    void drawSeries(QPainter& p, const QRect& area, const std::vector<ChartPoint>& points,
                    double t0, double t1, double lo, double hi, const QColor& colour) {
        p.save();
        p.setClipRect(area);
        const bool sparse = points.size() < static_cast<std::size_t>(area.width() / 4);
        p.setRenderHint(QPainter::Antialiasing, sparse);
        QPen pen(colour, sparse ? 1.5 : 0);
        p.setPen(pen);
        p.setBrush(colour);
        std::vector<QPointF> line;
        line.reserve(points.size());
        auto flush = [&] {
            if (line.size() == 1) {
                p.drawEllipse(line.front(), 2.0, 2.0);  // a value with gaps on both sides
            } else if (line.size() > 1) {
                p.drawPolyline(line.data(), static_cast<int>(line.size()));
            }
            line.clear();
        };
        for (const ChartPoint& point : points) {
            if (std::isnan(point.value)) {
                flush();
                continue;
            }
            line.emplace_back(area.left() + (point.t_s - t0) / (t1 - t0) * area.width(),
                              area.bottom() - (point.value - lo) / (hi - lo) * area.height());
        }
        flush();
        p.restore();
    }

    // The series' name and unit above its band, left where the value labels end.
    void drawBandTitle(QPainter& p, const QRect& band, int series, const QColor& colour,
                       const QColor&) {
        const QFontMetrics fm(font());
        p.setPen(colour);
        p.drawText(band.left() + 2, band.top() - fm.descent() - 2,
                   QString::fromUtf8(kLook[static_cast<std::size_t>(series)].title));
    }

    LoggerChart* chart_;
};

LoggerChart::LoggerChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    for (int s = 0; s < kSeries; ++s) {
        const SeriesLook& look = kLook[static_cast<std::size_t>(s)];
        auto* box = new QCheckBox(QString::fromLatin1(look.name), this);
        box->setChecked(true);
        // The chart's own parts go by their accessible names: the descriptions name the controls
        // of the panel file, and Alt letters stay with the page's actions.
        box->setAccessibleName(QString::fromLatin1(look.spoken));
        box->setToolTip(QStringLiteral("Show or hide this series in the chart"));
        connect(box, &QCheckBox::toggled, this, [this, s](bool on) { setSeriesShown(s, on); });
        seriesBoxes_[static_cast<std::size_t>(s)] = box;
        bar->addWidget(box);
    }
    bar->addStretch(1);
    windowBox_ = new QComboBox(this);
    windowBox_->addItems({QStringLiteral("Last 10 min"), QStringLiteral("Last 1 h"),
                          QStringLiteral("Last 24 h"), QStringLiteral("All")});
    windowBox_->setAccessibleName(QStringLiteral("Chart time span"));
    windowBox_->setToolTip(QStringLiteral("Time span the chart shows"));
    connect(windowBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setWindowChoice(index); });
    bar->addWidget(windowBox_);
    pauseButton_ = new QPushButton(QStringLiteral("Pause"), this);
    pauseButton_->setCheckable(true);
    pauseButton_->setAccessibleName(QStringLiteral("Pause the chart"));
    pauseButton_->setToolTip(
        QStringLiteral("Hold the chart still; logging goes on and the rows are kept"));
    connect(pauseButton_, &QPushButton::toggled, this, [this](bool on) { setPaused(on); });
    bar->addWidget(pauseButton_);
    layout->addLayout(bar);
    plot_ = new ChartPlotArea(this);
    layout->addWidget(plot_, 1);
    colourSeriesBoxes();
}

QColor LoggerChart::seriesColour(int series, const QColor& background) {
    return ReadableOn(QColor(kLook[static_cast<std::size_t>(series)].colour), background);
}

// The series' names above the chart are written in their colours, readable on the theme's
// window colour; a theme change (light to dark) colours them anew.
void LoggerChart::colourSeriesBoxes() {
    const QColor window = palette().color(QPalette::Window);
    for (int s = 0; s < kSeries; ++s) {
        QCheckBox* box = seriesBoxes_[static_cast<std::size_t>(s)];
        QPalette own = palette();
        own.setColor(QPalette::WindowText, seriesColour(s, window));
        box->setPalette(own);
    }
}

void LoggerChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        colourSeriesBoxes();
    }
    QWidget::changeEvent(event);
}

void LoggerChart::addRow(std::span<const std::string> texts, double interval_s) {
    if (texts.size() < 2 + kSeries) return;
    const std::optional<double> t = chart_row_time(texts[0], texts[1]);
    if (!t) return;
    // A stretch without rows longer than two intervals (a sensor that did not answer, a
    // stalled tick) is no line: a gap is stored where the first missing row would have been.
    // The row times are whole seconds, so a second is added to what counts as on time.
    if (interval_s > 0 && !times_.empty() && *t - times_.back() > 2 * interval_s + 1) {
        times_.push_back(times_.back() + interval_s);
        for (std::size_t s = 0; s < kSeries; ++s) {
            values_[s].push_back(static_cast<float>(kChartGap));
            extend_chart_blocks(values_[s], blocks_[s]);
        }
        ++gaps_;
    }
    // The PC's clock may step back (a time change): the times must not fall, or the window
    // search would miss rows, so a row from the past is drawn at the newest time so far.
    times_.push_back(times_.empty() ? *t : std::max(*t, times_.back()));
    for (std::size_t s = 0; s < kSeries; ++s) {
        values_[s].push_back(static_cast<float>(chart_value(texts[2 + s])));
        extend_chart_blocks(values_[s], blocks_[s]);
    }
    if (!paused_) plot_->update();
}

void LoggerChart::clear() {
    times_.clear();
    gaps_ = 0;
    for (auto& v : values_) v.clear();
    for (auto& b : blocks_) b.clear();
    plot_->update();
}

void LoggerChart::setWindowChoice(int choice) {
    choice_ = std::clamp(choice, 0, static_cast<int>(kWindow_s.size()) - 1);
    if (windowBox_->currentIndex() != choice_) windowBox_->setCurrentIndex(choice_);
    plot_->update();
}

void LoggerChart::setPaused(bool paused) {
    paused_ = paused;
    if (paused) pausedEnd_ = times_.empty() ? 0 : times_.back();
    if (pauseButton_->isChecked() != paused) pauseButton_->setChecked(paused);
    pauseButton_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    plot_->update();
}

void LoggerChart::setSeriesShown(int series, bool shown) {
    if (series < 0 || series >= kSeries) return;
    shown_[static_cast<std::size_t>(series)] = shown;
    QCheckBox* box = seriesBoxes_[static_cast<std::size_t>(series)];
    if (box->isChecked() != shown) box->setChecked(shown);
    plot_->update();
}

bool LoggerChart::window(double& t0, double& t1) const {
    if (times_.empty()) return false;
    const double newest = paused_ ? pausedEnd_ : times_.back();
    const double span = kWindow_s[static_cast<std::size_t>(choice_)];
    // The newest row sits just inside the right edge; the window is half-open. While the rows
    // cover less than the window, the axis starts at the first of them, so that a minute's
    // log fills the chart instead of its last tenth.
    t1 = newest + 1;
    t0 = span > 0 ? std::max(t1 - span, times_.front()) : times_.front();
    // The first rows alone still get a readable span of 10 s, filled from the left as a
    // strip chart fills.
    if (t1 - t0 < 10) t1 = t0 + 10;
    return true;
}

std::vector<ChartPoint> LoggerChart::points(int series, double t0, double t1, int columns) const {
    const auto s = static_cast<std::size_t>(series);
    return bucket_min_max(times_, values_[s], blocks_[s], t0, t1, columns);
}

std::vector<LoggerChart::Drawn> LoggerChart::drawn() const {
    std::vector<Drawn> result;
    double t0 = 0, t1 = 0;
    const bool any = window(t0, t1);
    const int columns = plot_->plotRect().width();
    const QColor base = plot_->palette().color(QPalette::Base);
    for (int s = 0; s < kSeries; ++s) {
        Drawn d;
        d.name = kLook[static_cast<std::size_t>(s)].name;
        d.title = kLook[static_cast<std::size_t>(s)].title;
        d.colour = seriesColour(s, base).rgb() & 0xFFFFFFu;
        d.shown = shown_[static_cast<std::size_t>(s)];
        if (any && d.shown) d.points = points(s, t0, t1, columns);
        result.push_back(std::move(d));
    }
    return result;
}

QString LoggerChart::spokenSummary() const {
    if (rowCount() == 0) return QStringLiteral("No logged rows yet");
    QStringList parts{QStringLiteral("%1 rows").arg(rowCount())};
    const std::vector<Drawn> drawn_now = drawn();
    for (const Drawn& series : drawn_now) {
        if (!series.shown) continue;
        double lo = 0, hi = 0;
        bool any = false;
        for (const ChartPoint& p : series.points) {
            if (!std::isfinite(p.value)) continue;  // a failed reading
            lo = any ? std::min(lo, p.value) : p.value;
            hi = any ? std::max(hi, p.value) : p.value;
            any = true;
        }
        const auto& look = kLook[static_cast<std::size_t>(&series - drawn_now.data())];
        parts << QString::fromStdString(series.name) + QLatin1Char(' ') +
                     (any ? ui::SpokenRange(lo, hi) + QString::fromUtf8(look.unit)
                          : QStringLiteral("no readings"));
    }
    return parts.join(QStringLiteral("; "));
}

// ---- the services ----------------------------------------------------------------------

namespace {

LoggerChart* FindChart(int panel, int control, int& error) {
    ui::Control* c = ui::FindControl(panel, control, error);
    if (c == nullptr) return nullptr;
    auto* chart = qobject_cast<LoggerChart*>(c->widget.data());
    if (chart == nullptr) error = kUiWrongType;
    return chart;
}

}  // namespace
}  // namespace solvanti::panel

using solvanti::panel::ChartPoint;
using solvanti::panel::FindChart;
using solvanti::panel::LoggerChart;
using solvanti::ui::OnUi;

int AddChartRow(int panel, int control, std::span<const std::string> texts, double interval_s) {
    return OnUi([&]() -> int {
        int error = 0;
        LoggerChart* chart = FindChart(panel, control, error);
        if (chart == nullptr) return error;
        chart->addRow(texts, interval_s);
        return 0;
    });
}

int ClearChart(int panel, int control) {
    return OnUi([&]() -> int {
        int error = 0;
        LoggerChart* chart = FindChart(panel, control, error);
        if (chart == nullptr) return error;
        chart->clear();
        return 0;
    });
}

int GetChartSeries(int panel, int control, std::vector<ChartSeriesInfo>& series, int& rows) {
    return OnUi([&]() -> int {
        int error = 0;
        LoggerChart* chart = FindChart(panel, control, error);
        if (chart == nullptr) return error;
        std::vector<ChartSeriesInfo> result;
        for (const LoggerChart::Drawn& drawn : chart->drawn()) {
            ChartSeriesInfo info;
            info.name = drawn.name;
            info.title = drawn.title;
            info.colour = drawn.colour;
            info.shown = drawn.shown;
            for (const ChartPoint& p : drawn.points) info.points.emplace_back(p.t_s, p.value);
            result.push_back(std::move(info));
        }
        series = std::move(result);
        rows = static_cast<int>(chart->rowCount());
        return 0;
    });
}

int SetChartView(int panel, int control, int window, std::span<const bool> shown, int paused) {
    return OnUi([&]() -> int {
        int error = 0;
        LoggerChart* chart = FindChart(panel, control, error);
        if (chart == nullptr) return error;
        chart->setWindowChoice(window);
        for (std::size_t s = 0; s < shown.size() && s < LoggerChart::kSeries; ++s) {
            chart->setSeriesShown(static_cast<int>(s), shown[s]);
        }
        chart->setPaused(paused != 0);
        return 0;
    });
}

int GetChartTimeSpan(int panel, int control, double& t0_s, double& t1_s) {
    return OnUi([&]() -> int {
        int error = 0;
        LoggerChart* chart = FindChart(panel, control, error);
        if (chart == nullptr) return error;
        if (!chart->timeSpan(t0_s, t1_s)) t0_s = t1_s = 0;
        return 0;
    });
}
