// The logger's tick with the live chart holding a week of one-second rows (604,800) and drawn
// after every row, against the same tick with no chart in the window. The sensor is an
// in-memory peer that answers at once and the clock is virtual, so what is timed is the tick's
// own work: its exchanges' processing, its table calls and the chart's share of them.
//   logger_chart_bench [rows] [ticks]   (default 604800 and 800; ticks 20 ms apart)
// Prints the median and p99 of one tick, chart on and off, their ratio, and the time to draw
// the chart at that size in its widest and narrowest windows. Figures only; asserts nothing.
#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "link/zeta_frame.h"
#include "logger/logger_tick.h"
#include "panel/chart.h"
#include "panel/panel_contract.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "ui/ui.h"

namespace {

double now_us() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

QWidget* find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name)) return w;
    }
    return nullptr;
}

// Ticks run from a second thread, as the timer's, `pause_ms` apart (a real logger's ticks are
// at least 0.1 s apart, and the chart draws in between); the UI thread serves their calls and,
// when `draw` is given, draws the chart once for every new row, as the window does.
std::vector<double> run_ticks(int ticks, int pause_ms, QWidget* draw) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(ticks));
    std::atomic<bool> done{false};
    std::atomic<int> finished{0};
    std::thread timer_like([&] {
        for (int i = 0; i < ticks; ++i) {
            const double t0 = now_us();
            logger_callback(0, 0, 0, nullptr, 0, 0);
            us.push_back(now_us() - t0);
            ++finished;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        }
        done = true;
    });
    int drawn = 0;
    WaitWhileServicingCalls(
        [&] {
            if (draw != nullptr && finished.load() > drawn) {
                drawn = finished.load();
                (void)draw->grab();  // a full paint of the chart at its size
            }
            return done.load();
        },
        0.001);
    timer_like.join();
    return us;
}

std::string two(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v % 100);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char config[] = "/tmp/solvanti-bench-XXXXXX";
    if (mkdtemp(config) == nullptr) return 1;
    setenv("XDG_CONFIG_HOME", config, 1);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 604800;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 800;

    solvanti::serial::MemoryPort sensor;
    sensor.set_responder([](const std::vector<std::uint8_t>& bytes) -> std::vector<std::uint8_t> {
        if (bytes.size() < kZetaOverhead) return {};
        const std::size_t length = bytes[9] * 256u + bytes[10];
        if (bytes.size() < kZetaOverhead + length) return {};
        const std::string command(bytes.begin() + 11,
                                  bytes.begin() + 11 + static_cast<long>(length));
        const char* reply = command == "GetCounts!"         ? "812"
                            : command == "GetWaterContent!" ? "23.45"
                                                            : "21.5";
        return build_zeta_frame(0, 0, reply);
    });
    solvanti::serial::set_backend(&sensor);
    solvanti::platform::FakeClock clock;
    solvanti::platform::set_clock(&clock);

    if (start_up(argc, argv) != 0) return 1;
    if (QWidget* main = find("MainPanel")) main->resize(1280, 800);
    if (auto* tabs = qobject_cast<QTabWidget*>(find("MainTabs"))) tabs->setCurrentIndex(3);
    ProcessDrawEvents();

    // A week of rows, one a second, in the table and the chart; every 500th reading failed.
    std::array<std::string, 6> cells{"", "", "", "812", "23.45", "21.5"};
    const double fill_start = now_us();
    for (int i = 0; i < rows; ++i) {
        const int day = 1 + i / 86400, in_day = i % 86400;
        cells[0] = std::to_string(i + 1);
        cells[1] = two(day) + ".03.2017";
        cells[2] = two(in_day / 3600) + ":" + two(in_day / 60 % 60) + ":" + two(in_day % 60);
        cells[3] = i % 500 == 0 ? "Error" : std::to_string(700 + i % 200);
        cells[4] = std::to_string(20 + i % 7) + ".5";
        AppendTableRow(MeasurementPage, LoggerTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
        AddChartRow(MeasurementPage, LoggerChart, std::span<const std::string>(cells).subspan(1));
    }
    std::printf("filled %d rows into LoggerTable and LoggerChart in %.2f s\n", rows,
                (now_us() - fill_start) / 1e6);

    // Drawing the chart at this size: the widest window (all rows) and the narrowest.
    QWidget* chart = find("LoggerChart");
    for (int window : {3, 0}) {
        const bool shown[] = {true, true, true};
        SetChartView(MeasurementPage, LoggerChart, window, shown, 0);
        std::vector<double> paint_us;
        for (int i = 0; i < 50 && chart != nullptr; ++i) {
            // A full render of the chart and its bar into an image, as a paint does.
            const double t0 = now_us();
            const QPixmap image = chart->grab();
            paint_us.push_back(now_us() - t0);
            if (image.isNull()) break;
        }
        std::printf("chart drawn at %dx%d, %s window, %d rows: median %.1f us  p99 %.1f us\n",
                    chart != nullptr ? chart->width() : 0, chart != nullptr ? chart->height() : 0,
                    window == 3 ? "all" : "10 min", rows, percentile(paint_us, 0.5),
                    percentile(paint_us, 0.99));
    }
    const bool shown[] = {true, true, true};
    SetChartView(MeasurementPage, LoggerChart, 3, shown, 0);  // the dearest to draw

    SetCtrlVal(MeasurementPage, LogIntervalInput, 1.0);
    // Alternate blocks, chart on and chart off, so a change in the machine's load falls on both.
    // Off: the chart hidden and not drawn; it still keeps each row (three vector appends),
    // which is all a tick costs it when it is not on screen.
    std::vector<double> on_us, off_us;
    const int blocks = 4;
    for (int b = 0; b < blocks; ++b) {
        if (chart != nullptr) chart->show();
        auto on = run_ticks(ticks / blocks, 20, chart);
        on_us.insert(on_us.end(), on.begin(), on.end());
        if (chart != nullptr) chart->hide();
        auto off = run_ticks(ticks / blocks, 20, nullptr);
        off_us.insert(off_us.end(), off.begin(), off.end());
    }
    if (chart != nullptr) chart->show();
    const double on_median = percentile(on_us, 0.5), off_median = percentile(off_us, 0.5);
    std::printf("tick, chart on (%d+ rows, drawn): median %.1f us  p99 %.1f us  (n=%zu)\n", rows,
                on_median, percentile(on_us, 0.99), on_us.size());
    std::printf("tick, chart off (hidden):                 median %.1f us  p99 %.1f us  (n=%zu)\n",
                off_median, percentile(off_us, 0.99), off_us.size());
    std::printf("ratio on/off: %.3f (goal <= 1.10)\n", off_median > 0 ? on_median / off_median : 0);
    std::printf(
        "ROW|8. logger tick, chart on vs off, %d rows|%.1f us vs %.1f us (x%.2f)|<= x1.10|%s\n",
        rows, on_median, off_median, on_median / off_median,
        on_median <= 1.10 * off_median ? "met" : "missed");

    shut_down();
    solvanti::serial::set_backend(nullptr);
    solvanti::platform::set_clock(nullptr);
    return 0;
}
