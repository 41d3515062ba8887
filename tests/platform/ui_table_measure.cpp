// Measures the logger table: the cost of one AppendTableRow as rows accumulate, the memory
// a million rows take, and showing the newest row. Prints figures; asserts nothing.
//   ui_table_measure [rows]   (default 1000000; runs offscreen unless a display is asked for)
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ui/ui.h"

namespace {
double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("SOLVANTI_TEST_DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (InitUserInterface(argc, argv) != 0) return 1;
    SetPanelFileDirectory(UI_FIXTURE_DIR);
    const int panel = LoadPanel(0, "ui_fixture.ui", 1);
    int page = 0;
    if (panel <= 0 || GetPanelHandleFromTabPage(panel, 11, 1, page) != 0) return 1;
    DisplayPanel(panel);
    DisplayPanel(page);
    ProcessDrawEvents();
    const int table = 2;

    const double before = ResidentMiB();
    std::vector<double> append_us;
    append_us.reserve(rows);
    std::vector<std::string> cells(6);
    cells[1] = "05.03.2017";
    cells[2] = "14:02:07";
    cells[3] = "812";
    cells[4] = "23.45";
    cells[5] = "21.5";
    for (int i = 1; i <= rows; ++i) {
        cells[0] = std::to_string(i);
        const double t0 = Now();
        AppendTableRow(page, table, cells, VAL_CENTER_CENTER_JUSTIFIED);
        append_us.push_back((Now() - t0) * 1e6);
        if (i % 100000 == 0) ProcessDrawEvents();  // let the view catch up now and then
    }
    const double after = ResidentMiB();
    std::vector<double> last(append_us.end() - std::min<std::size_t>(1000, append_us.size()),
                             append_us.end());
    std::vector<double> first(append_us.begin(),
                              append_us.begin() + std::min<std::size_t>(1000, append_us.size()));

    // A tick at the end of a long run: one more row, make it current, paint.
    double tick_us = 0;
    std::vector<double> ticks;
    for (int k = 0; k < 50; ++k) {
        cells[0] = std::to_string(rows + k + 1);
        const double t0 = Now();
        AppendTableRow(page, table, cells, VAL_CENTER_CENTER_JUSTIFIED);
        SetActiveTableCell(page, table, MakePoint(1, rows + k + 1));
        ProcessDrawEvents();
        ticks.push_back((Now() - t0) * 1e6);
    }
    tick_us = Median(ticks);

    std::printf("rows                       %d\n", rows);
    std::printf("append median              %.2f us\n", Median(append_us));
    std::printf("append median, first 1000  %.2f us\n", Median(first));
    std::printf("append median, last 1000   %.2f us\n", Median(last));
    std::printf("append max                 %.1f us\n",
                *std::max_element(append_us.begin(), append_us.end()));
    std::printf("RSS growth                 %.1f MiB (%.1f bytes/row)\n", after - before,
                (after - before) * 1024 * 1024 / rows);
    std::printf("tick at the end (append + make current + paint), median %.0f us\n", tick_us);
    return 0;
}
