// The logger's tick with every row published to an MQTT broker, against the same tick without
// the broker: the tick's own cost, with an in-memory sensor that answers at once and virtual
// time, so what is timed is the tick's work (its exchanges' processing, its table calls, and
// with the broker the record, its JSON and the hand-over to the publisher's thread).
//   logger_broker_bench [ticks]   (default 2000; ticks 5 ms apart)
// Three runs in alternating blocks: no broker; mosquitto on a loopback port of its own; a
// broker that cannot be reached (every row goes to the spool file). Prints the median and p99
// of one tick in each and the ratios. Figures only; asserts nothing.
#include <QApplication>
#include <QTabWidget>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench_support.h"
#include "link/zeta_frame.h"
#include "logger/logger_outputs.h"
#include "logger/logger_tick.h"
#include "panel/panel_contract.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "support/mosquitto_broker.h"
#include "ui/ui.h"

namespace {

double now_us() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using bench::percentile;

// Ticks from a second thread, as the timer's, `pause_ms` apart; the UI thread serves their
// calls meanwhile.
std::vector<double> run_ticks(int ticks, int pause_ms) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(ticks));
    std::atomic<bool> done{false};
    std::thread timer_like([&] {
        for (int i = 0; i < ticks; ++i) {
            const double t0 = now_us();
            logger_callback(0, 0, 0, nullptr, 0, 0);
            us.push_back(now_us() - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        }
        done = true;
    });
    WaitWhileServicingCalls([&] { return done.load(); }, 0.001);
    timer_like.join();
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char scratch[] = "/tmp/solvanti-bench-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return 1;
    setenv("XDG_CONFIG_HOME", scratch, 1);
    setenv("XDG_DATA_HOME", scratch, 1);  // the spool
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (!testbroker::mosquitto_installed()) {
        std::fprintf(stderr, "logger_broker_bench: mosquitto is not installed\n");
        return 1;
    }
    testbroker::Broker broker(std::string(scratch) + "/broker");
    if (!broker.start()) return 1;
    testbroker::Subscriber sub(broker.port(), "bench/#");
    sub.wait_subscribed();

    solvanti::serial::MemoryPort sensor;
    sensor.set_responder([](const std::vector<std::uint8_t>& bytes) -> std::vector<std::uint8_t> {
        if (bytes.size() < kZetaOverhead) return {};
        const std::size_t length = bytes[9] * 256u + bytes[10];
        if (bytes.size() < kZetaOverhead + length) return {};
        const std::string command(bytes.begin() + 11,
                                  bytes.begin() + 11 + static_cast<long>(length));
        const char* reply = command == "GetCounts!"         ? "812"
                            : command == "GetWaterContent!" ? "23.45"
                            : command == "GetSerialNumber!" ? "SV23-000457"
                                                            : "21.5";
        return build_zeta_frame(0, 0, reply);
    });
    solvanti::serial::set_backend(&sensor);
    solvanti::platform::FakeClock clock;
    solvanti::platform::set_clock(&clock);

    if (start_up(argc, argv) != 0) return 1;
    SetCtrlVal(MeasurementPage, LogIntervalInput, 1.0);

    struct Setting {
        const char* name;
        bool on;
        std::string url;
        std::vector<double> us;
    };
    Setting settings[] = {
        {"off", false, "", {}},
        {"on, broker reached", true, broker.url("bench"), {}},
        {"on, broker not reachable (spooling)", true, "mqtt://127.0.0.1:9/bench", {}},
    };
    // Alternate blocks, so a change in the machine's load falls on every setting.
    // Blocks of 100 ticks: on a shared machine the load moves within seconds, and short
    // blocks spread it evenly over the three settings (blocks of 500 left one setting with a
    // busier spell: x0.97 to x1.19 between three runs of the same build).
    const int blocks = std::max(1, ticks / 100);
    for (int b = 0; b < blocks; ++b) {
        for (Setting& s : settings) {
            DeleteTableRows(MeasurementPage, LoggerTable, 1, -1);
            SetCtrlVal(MeasurementPage, BrokerToggle, s.on ? 1 : 0);
            SetCtrlVal(MeasurementPage, BrokerUrlInput, s.url.c_str());
            start_logger_outputs();
            auto us = run_ticks(ticks / blocks, 5);
            s.us.insert(s.us.end(), us.begin(), us.end());
            stop_logger_outputs();
        }
    }
    const double off = percentile(settings[0].us, 0.5);
    for (const Setting& s : settings) {
        const double median = percentile(s.us, 0.5);
        std::printf("tick, publishing %-36s median %7.1f us  p99 %7.1f us  (n=%zu)  x%.3f\n",
                    s.name, median, percentile(s.us, 0.99), s.us.size(), median / off);
    }
    for (int i = 1; i < 3; ++i) {
        const double median = percentile(settings[i].us, 0.5);
        std::printf(
            "ROW|9. logger tick, publishing %s vs off|%.1f us vs %.1f us (x%.2f)|<= x1.10|%s\n",
            settings[i].name, median, off, median / off, median <= 1.10 * off ? "met" : "missed");
    }
    std::printf("messages received by the subscriber: %zu\n", sub.received().size());

    shut_down();
    solvanti::serial::set_backend(nullptr);
    solvanti::platform::set_clock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
