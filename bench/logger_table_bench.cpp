// LoggerTable in the real panel, offscreen: a million rows appended through the UI services the
// way the logger fills it, and the newest row scrolled into view at that size.
//   logger_table_bench [rows]   (default 1000000)
// Prints: median and 99th percentile of one AppendTableRow over the run and over its first and
// last 1000 rows, the resident memory the rows took, the cost of the tick's other table calls
// (made from a second thread, as the timer's) at the full size, and SetActiveTableCell on the
// last row with the repaint that follows, the whole logger tick at 1,000 rows and at the full
// size, and beside it a bare QTableView (a model that holds nothing) doing the same append and
// show at both sizes. Figures only; it asserts nothing.
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "link/zeta_frame.h"
#include "logger/logger_tick.h"
#include "panel/panel_contract.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "ui/ui.h"

namespace {

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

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

void report(const char* what, const std::vector<double>& us) {
    std::printf("%-44s median %8.2f us   p99 %8.2f us   max %9.1f us   (n=%zu)\n", what,
                percentile(us, 0.5), percentile(us, 0.99), percentile(us, 1.0), us.size());
}

QWidget* find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name)) return w;
    }
    return nullptr;
}

constexpr int kTickPort = 9;

// Whole ticks (logger_callback) on a second thread, as the timer runs them, against an
// in-memory sensor that answers at once and in virtual time (the pauses pass at once): what
// is left is the tick's own work, its calls to the UI thread and the UI thread's work for
// them. Returns each tick's wall time in microseconds.
std::vector<double> time_ticks(int ticks) {
    solvanti::platform::FakeClock clock;
    solvanti::serial::MemoryPort sensor;
    std::vector<std::vector<std::uint8_t>> requests;
    for (const char* command : {"GetCounts!", "GetWaterContent!", "GetTemperature!"})
        requests.push_back(build_zeta_frame(0, 0, command));
    const std::vector<std::uint8_t> reply = build_zeta_frame(0, 0, "21.5");
    sensor.set_responder([&](const std::vector<std::uint8_t>& bytes) {
        for (const auto& r : requests)
            if (bytes == r) return reply;
        return std::vector<std::uint8_t>{};
    });
    solvanti::serial::set_backend(&sensor);
    solvanti::platform::set_clock(&clock);
    SetCtrlVal(MainPanel, ComPortSelector, kTickPort);
    std::vector<double> tick_us;
    std::atomic<bool> done{false};
    std::thread timer_like([&] {
        for (int i = 0; i < ticks; ++i) {
            const double t0 = now_us();
            logger_callback(0, 0, 0, nullptr, 0, 0);
            tick_us.push_back(now_us() - t0);
        }
        done = true;
    });
    WaitWhileServicingCalls([&] { return done.load(); }, 0.001);
    timer_like.join();
    solvanti::platform::set_clock(nullptr);
    solvanti::serial::set_backend(nullptr);
    return tick_us;
}

// What the view spends on its own after one appended row: the first position it is asked for
// (a scroll, a paint), which carries out the layout the new row left pending. Qt's view works
// out every row's position again there (its vertical header keeps one item per row); the
// logger's view computes it from the row's number. Timed on the UI thread after each of
// `samples` appended rows; the rows are taken away again afterwards.
std::vector<double> row_position_after_insert_us(int samples) {
    auto* view = qobject_cast<QTableView*>(find("LoggerTable"));
    if (view == nullptr) return {};
    int before = 0;
    GetNumTableRows(MeasurementPage, LoggerTable, before);
    const std::array<std::string, 6> empty{};
    std::vector<double> us;
    for (int i = 0; i < samples; ++i) {
        AppendTableRow(MeasurementPage, LoggerTable, empty, VAL_CENTER_CENTER_JUSTIFIED);
        const double t0 = now_us();
        volatile int position = view->visualRect(view->model()->index(before + i, 0)).top();
        (void)position;
        us.push_back(now_us() - t0);
    }
    DeleteTableRows(MeasurementPage, LoggerTable, before + 1, -1);
    ProcessDrawEvents();
    return us;
}

// The tick's view work alone, on the UI thread: one row appended, made the active cell (which
// scrolls it into view) and painted.
std::vector<double> append_and_show_us(int ticks) {
    const std::array<std::string, 6> cells{"1", "05.03.2017", "14:02:07", "812", "23.45", "21.5"};
    std::vector<double> us;
    for (int i = 0; i < ticks; ++i) {
        const double t0 = now_us();
        AppendTableRow(MeasurementPage, LoggerTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
        int row = 0;
        GetNumTableRows(MeasurementPage, LoggerTable, row);
        SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(1, row));
        ProcessDrawEvents();
        us.push_back(now_us() - t0);
    }
    return us;
}

// Qt's table view as it comes, over a model that makes each cell's text from its row and
// column: the peer for the same append-and-show at each size.
class CountingModel : public QAbstractTableModel {
  public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return index.row() * 10 + index.column();
    }
    void resize(int rows) {
        if (rows > rows_) {
            beginInsertRows(QModelIndex(), rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        } else if (rows < rows_) {
            beginRemoveRows(QModelIndex(), rows, rows_ - 1);
            rows_ = rows;
            endRemoveRows();
        }
    }

  private:
    int rows_ = 0;
};

std::vector<double> bare_append_and_show_us(QTableView& view, CountingModel& model, int ticks) {
    std::vector<double> us;
    for (int i = 0; i < ticks; ++i) {
        const double t0 = now_us();
        model.resize(model.rowCount() + 1);
        view.selectionModel()->setCurrentIndex(model.index(model.rowCount() - 1, 0),
                                               QItemSelectionModel::ClearAndSelect);
        view.scrollToBottom();
        QCoreApplication::processEvents();
        us.push_back(now_us() - t0);
    }
    return us;
}

double ratio(const std::vector<double>& full, const std::vector<double>& small) {
    return percentile(full, 0.5) / std::max(1e-9, percentile(small, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No saved panel state of a real run.
    char config[] = "/tmp/solvanti-bench-XXXXXX";
    if (mkdtemp(config) == nullptr) return 1;
    setenv("XDG_CONFIG_HOME", config, 1);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (start_up(argc, argv) != 0) return 1;
    if (auto* tabs = qobject_cast<QTabWidget*>(find("MainTabs"))) tabs->setCurrentIndex(3);
    ProcessDrawEvents();

    setenv(("SOLVANTI_COM" + std::to_string(kTickPort)).c_str(), "memory", 1);
    // The tick at a small table: 1,000 rows.
    {
        const std::array<std::string, 6> small{"0",   "05.03.2017", "14:02:07",
                                               "812", "23.45",      "21.5"};
        for (int i = 0; i < 1000; ++i)
            AppendTableRow(MeasurementPage, LoggerTable, small, VAL_CENTER_CENTER_JUSTIFIED);
        ProcessDrawEvents();
    }
    const std::vector<double> position_small_us = row_position_after_insert_us(200);
    std::vector<double> tick_small_us = time_ticks(300);
    std::vector<double> show_small_us = append_and_show_us(300);
    DeleteTableRows(MeasurementPage, LoggerTable, 1, -1);
    ProcessDrawEvents();

    const double before_mib = resident_mib();
    std::vector<double> append_us;
    append_us.reserve(static_cast<std::size_t>(rows));
    std::array<std::string, 6> cells{"", "05.03.2017", "14:02:07", "812", "23.45", "21.5"};
    const double start_us = now_us();
    for (int i = 1; i <= rows; ++i) {
        cells[0] = std::to_string(i);
        const double t0 = now_us();
        AppendTableRow(MeasurementPage, LoggerTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
        append_us.push_back(now_us() - t0);
        if (i % 100000 == 0) ProcessDrawEvents();  // the view catches up now and then
    }
    const double total_s = (now_us() - start_us) / 1e6;
    ProcessDrawEvents();
    const double after_mib = resident_mib();

    int shown = 0;
    GetNumTableRows(MeasurementPage, LoggerTable, shown);
    std::printf("rows in LoggerTable: %d, appended in %.2f s\n", shown, total_s);
    report("AppendTableRow, all rows", append_us);
    const std::size_t k = std::min<std::size_t>(1000, append_us.size());
    report("AppendTableRow, first 1000 rows",
           std::vector<double>(append_us.begin(), append_us.begin() + static_cast<long>(k)));
    report("AppendTableRow, last 1000 rows",
           std::vector<double>(append_us.end() - static_cast<long>(k), append_us.end()));
    std::printf("resident memory: %.1f MiB before, %.1f MiB after, growth %.1f MiB (%.0f B/row)\n",
                before_mib, after_mib, after_mib - before_mib,
                (after_mib - before_mib) * 1024 * 1024 / std::max(rows, 1));

    // The newest row brought into view, and painted, at the full size.
    std::vector<double> scroll_us, paint_us;
    for (int i = 0; i < 200; ++i) {
        const double t0 = now_us();
        SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(1, shown));
        const double t1 = now_us();
        ProcessDrawEvents();
        scroll_us.push_back(t1 - t0);
        paint_us.push_back(now_us() - t1);
        if (i % 2 == 0) SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(1, 1));
        ProcessDrawEvents();
    }
    report("SetActiveTableCell(last row)", scroll_us);
    report("repaint after it", paint_us);

    // The rest of a tick's table work, from another thread as the timer's: append, count,
    // scroll to the new row, six cell texts; the UI thread carries the calls out meanwhile.
    std::vector<double> tick_us;
    std::atomic<bool> done{false};
    std::thread timer_like([&] {
        const std::array<std::string, 6> empty{};
        for (int i = 0; i < 2000; ++i) {
            const double t0 = now_us();
            AppendTableRow(MeasurementPage, LoggerTable, empty, VAL_CENTER_CENTER_JUSTIFIED);
            int row = 0;
            GetNumTableRows(MeasurementPage, LoggerTable, row);
            SetActiveTableCell(MeasurementPage, LoggerTable, MakePoint(1, row));
            for (int column = 1; column <= 6; ++column) {
                SetTableCellVal(MeasurementPage, LoggerTable, MakePoint(column, row), "21.5");
            }
            tick_us.push_back(now_us() - t0);
        }
        done = true;
    });
    WaitWhileServicingCalls([&] { return done.load(); }, 0.001);
    timer_like.join();
    report("one tick's table calls, cross-thread", tick_us);

    // The tick itself at the full size, against the same tick at 1,000 rows. The two sizes
    // alternate (small, full, small again, full again) so that a change of the machine's load
    // during the run weighs on both alike; the figures pool both blocks of each size.
    std::vector<double> tick_full_us = time_ticks(300);
    DeleteTableRows(MeasurementPage, LoggerTable, 1001, -1);
    ProcessDrawEvents();
    const std::vector<double> tick_small_b_us = time_ticks(300);
    const std::vector<double> show_small_b_us = append_and_show_us(300);
    int now_rows = 0;
    GetNumTableRows(MeasurementPage, LoggerTable, now_rows);
    for (int i = now_rows + 1; i <= shown; ++i) {
        cells[0] = std::to_string(i);
        AppendTableRow(MeasurementPage, LoggerTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
        if (i % 100000 == 0) ProcessDrawEvents();
    }
    ProcessDrawEvents();
    const std::vector<double> tick_full_b_us = time_ticks(300);
    std::vector<double> show_full_us = append_and_show_us(300);
    std::printf(
        "logger tick, blocks: 1000 rows %.2f us, full %.2f us, 1000 rows %.2f us, "
        "full %.2f us (medians, in the order run)\n",
        percentile(tick_small_us, 0.5), percentile(tick_full_us, 0.5),
        percentile(tick_small_b_us, 0.5), percentile(tick_full_b_us, 0.5));
    tick_small_us.insert(tick_small_us.end(), tick_small_b_us.begin(), tick_small_b_us.end());
    tick_full_us.insert(tick_full_us.end(), tick_full_b_us.begin(), tick_full_b_us.end());
    report("logger tick (whole), 1000 rows", tick_small_us);
    report("logger tick (whole), full table", tick_full_us);
    std::printf("logger tick at %d rows / at 1000 rows: median %.2f / %.2f us = x%.2f\n", shown,
                percentile(tick_full_us, 0.5), percentile(tick_small_us, 0.5),
                percentile(tick_full_us, 0.5) / std::max(1e-9, percentile(tick_small_us, 0.5)));
    const std::vector<double> position_full_us = row_position_after_insert_us(200);
    report("view's row position after a row, 1000 rows", position_small_us);
    report("view's row position after a row, full", position_full_us);
    // The tick less what the view spends on the new row's position.
    const double own_full = percentile(tick_full_us, 0.5) - percentile(position_full_us, 0.5);
    const double own_small = percentile(tick_small_us, 0.5) - percentile(position_small_us, 0.5);
    std::printf(
        "logger tick less the view's row position at %d rows / at 1000 rows: median "
        "%.2f / %.2f us = x%.2f\n",
        shown, own_full, own_small, own_full / std::max(1e-9, own_small));

    // Qt's own view, with a model that holds nothing, beside it: the same append and show at
    // 1,000 rows and at the full size, alternating as above. It is shown at the logger
    // table's size.
    std::vector<double> bare_small_us, bare_full_us;
    {
        CountingModel model;
        QTableView bare;
        bare.setModel(&model);
        if (QWidget* logger = find("LoggerTable")) bare.resize(logger->size());
        bare.show();
        for (int block = 0; block < 2; ++block) {
            model.resize(1000);
            QCoreApplication::processEvents();
            const auto small = bare_append_and_show_us(bare, model, 300);
            model.resize(shown);
            QCoreApplication::processEvents();
            const auto full = bare_append_and_show_us(bare, model, 300);
            bare_small_us.insert(bare_small_us.end(), small.begin(), small.end());
            bare_full_us.insert(bare_full_us.end(), full.begin(), full.end());
        }
    }
    show_small_us.insert(show_small_us.end(), show_small_b_us.begin(), show_small_b_us.end());
    report("append and show the row, LoggerTable, 1000 rows", show_small_us);
    report("append and show the row, LoggerTable, full", show_full_us);
    report("append and show the row, bare QTableView, 1000", bare_small_us);
    report("append and show the row, bare QTableView, full", bare_full_us);
    const double tick_ratio = ratio(tick_full_us, tick_small_us);
    const double show_ratio = ratio(show_full_us, show_small_us);
    const double bare_ratio = ratio(bare_full_us, bare_small_us);
    std::printf(
        "ROW|5. append and show the new row, %d rows / 1000: LoggerTable vs bare QTableView|"
        "%.1f / %.1f us = x%.2f vs %.1f / %.1f us = x%.2f|ahead of the bare view|%s\n",
        shown, percentile(show_full_us, 0.5), percentile(show_small_us, 0.5), show_ratio,
        percentile(bare_full_us, 0.5), percentile(bare_small_us, 0.5), bare_ratio,
        show_ratio < bare_ratio ? "met" : "MISSED");
    std::printf(
        "ROW|5. logger tick %d rows / 1000 beside the bare QTableView's append and show|x%.2f vs "
        "x%.2f|<= x1.2 and ahead of the bare view|%s\n",
        shown, tick_ratio, bare_ratio,
        tick_ratio <= 1.2 && tick_ratio < bare_ratio ? "met" : "MISSED");
    std::printf("resident memory at the end: %.1f MiB\n", resident_mib());

    shut_down();
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);  // the scratch configuration folder
    return 0;
}
