/*
 * Times a program's first paint and idle memory with no call from its main: a start-up hook
 * installs an application-wide event filter, and two nested single-shot timers print the figures
 * from the event loop.
 */
#include "first_paint_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "bench_support.h"

namespace {

class FirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // isWidgetType() has to come before the cast, since this filter also sees events of
        // objects that are not widgets.
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            // Set at once, so repaints during the idle wait start no second measurement.
            seen_ = true;
            // Queued: runs once this paint, and the flush of the window it belongs to, are done.
            QTimer::singleShot(0, [] {
                std::printf("painted %.6f\n", bench::now_s());
                std::fflush(stdout);
                QTimer::singleShot(static_cast<int>(bench::kIdle_s * 1000), [] {
                    std::printf("rss %.2f\n", bench::resident_mib());
                    for (const auto& [kind, mib] : bench::resident_by_kind())
                        std::printf("mem %s|%.3f\n", kind.c_str(), mib);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            });
        }
        // False passes the event on, so the window still paints.
        return false;
    }

  private:
    bool seen_ = false;
};

void install_probe() {
    // The application object is the filter's parent and deletes it.
    QCoreApplication::instance()->installEventFilter(new FirstPaint(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
