// Where the tool's start-up goes: the real start_up, timed at the end of each of its steps, then
// the first paint. A diagnostic beside startup_bench (which times start_up as a whole); the
// steps are start_up's own, so this cannot drift from it.
//   startup_phases   (on a display: bench.sh runs it under xvfb-run, several times, and prints
//                     each step's median beside the start-up figures)
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "app/app.h"
#include "bench_support.h"
#include "ui/ui.h"

namespace {

double g_mark = 0;
void phase(const char* what) {
    const double now = bench::now_s();
    std::printf("  %-40s %7.1f ms\n", what, (now - g_mark) * 1e3);
    // For bench.sh, which takes the median of several starts.
    std::printf("PHASE|%s|%.2f\n", what, (now - g_mark) * 1e3);
    g_mark = now;
}

class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                phase("event loop to first paint done");
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
    bool seen_ = false;
};

void step_done(const char* name) {
    static bool watching = false;
    if (!watching && qApp != nullptr) {
        watching = true;
        qApp->installEventFilter(new FirstPaint);
    }
    phase(name);
}

}  // namespace

int main(int argc, char** argv) {
    const double start = bench::now_s();
    g_mark = start;
    std::printf("startup_phases:\n");
    if (start_up(argc, argv, step_done) != 0) return 1;
    RunUserInterface();
    shut_down();
    std::printf("  %-40s %7.1f ms\n", "total, process start excluded",
                (bench::now_s() - start) * 1e3);
    return 0;
}
