#include "bench_app.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "bench_support.h"
#include "link/link_trace.h"
#include "operations/confirm_write.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace bench {

namespace {
char g_config[] = "/tmp/solvanti-bench-XXXXXX";
}  // namespace

bool start_app(int& argc, char** argv, int port, const std::string& device_link) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No saved panel state of a real run comes in, and none goes out.
    if (mkdtemp(g_config) == nullptr) return false;
    setenv("XDG_CONFIG_HOME", g_config, 1);
    setenv(("SOLVANTI_COM" + std::to_string(port)).c_str(), device_link.c_str(), 1);
    if (start_up(argc, argv) != 0) return false;
    // The rounds time the exchanges: the question before each write to the sensor would wait
    // for an answer nobody gives (a technician's thinking time is not the tool's cost).
    SetPreference(kAskBeforeProgrammingKey, 0);
    SetCtrlVal(MainPanel, ComPortSelector, port);
    ProcessDrawEvents();
    return true;
}

void stop_app() {
    shut_down();
    std::error_code ignored;
    std::filesystem::remove_all(g_config, ignored);
}

namespace {
double g_last_click_s = 0;
}  // namespace

double last_click_start_s() {
    return g_last_click_s;
}

void settle(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    ProcessDrawEvents();
}

double click(int panel, int control, const std::function<void()>& at_release) {
    DisplayPanel(panel);
    ProcessDrawEvents();
    QWidget* widget = solvanti::ui::ControlWidget(panel, control);
    if (widget == nullptr || !widget->isEnabled()) {
        std::fprintf(stderr, "bench: control %d of panel %d cannot be pressed\n", control, panel);
        std::exit(1);
    }
    // The press, and the repaint of the pressed button, come before the operation: a user
    // holds the button down for a while (the window settles meanwhile from what the last
    // operation left it), and the operation starts with the release.
    QTest::mousePress(widget, Qt::LeftButton);
    settle();
    if (at_release) at_release();
    g_last_click_s = now_s();
    QTest::mouseRelease(widget, Qt::LeftButton);
    return now_s() - g_last_click_s;
}

std::string control_text(int panel, int control) {
    std::string value;
    GetCtrlVal(panel, control, value);
    return value;
}

std::string status_text() {
    return control_text(MainPanel, StatusText);
}

LineRecorder::LineRecorder() {
    set_link_trace_observer([this](LinkDirection direction, std::span<const std::uint8_t> bytes) {
        const double t = now_s();
        std::lock_guard lock(mutex_);
        LineEvent e{t, direction == LinkDirection::kSent, false, false, bytes.size(), ""};
        if (e.sent) {
            e.framed = bytes[0] == 0x81;
            if (e.framed && bytes.size() >= 13) {
                const std::size_t n = bytes[9] * 256u + bytes[10];
                if (bytes.size() >= 11 + n) {
                    e.command.assign(bytes.begin() + 11, bytes.begin() + 11 + static_cast<long>(n));
                }
            }
            last_sent_framed_ = e.framed;
        } else {
            e.framed = last_sent_framed_;
            // A framed reply is reported from its start byte; what the hunt passed over comes
            // as a report of its own. A Modbus response has no start byte to tell it by.
            e.reply = !last_sent_framed_ || bytes[0] == 0x81;
        }
        events_.push_back(std::move(e));
    });
}

LineRecorder::~LineRecorder() {
    set_link_trace_observer({});
}

void LineRecorder::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

std::vector<LineEvent> LineRecorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace bench
