// Processor time while the tool waits: the whole process's user + system time (getrusage)
// over the wall time, in the real window offscreen with the communication window open.
//   wait_cpu_bench
// Figures:
//   - reading the settings from a sensor that falls silent after its first reply (the
//     simulator is told "fault silent" the moment that reply has come): the four further
//     commands, two tries each, every try a 0.1 s pause, a 2.0 s time-out and 1.0 s listening
//     for a late reply - about 25 s, nearly all of it waiting on the UI thread. Beside it the
//     same span try by try: the processor from one request to the next (the wait and what the
//     window does at a try that got nothing), the median try counts;
//   - reading the settings from a silent sensor (simulator --fault silent): the read gives up
//     after its first command (two tries, 6.2 s), so the operation's own fixed work (the
//     window's updates, the line that says why) weighs in: three reads, the median counts;
//   - a Modbus reading from the silent sensor (one 2.0 s time-out and 1.0 s for a late reply);
//   - the window idle in its event loop for 5 s, nothing running;
//   - where it goes: Delay and a silent ComRdByte by themselves, on the UI thread (with the
//     wait hook) and on another thread (without it), 5 s each.
#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_app.h"
#include "bench_support.h"
#include "link/link_trace.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "ui/ui.h"

namespace {

constexpr int kSimPort = 7;
constexpr double kGoalPercent = 0.05;
// Idle: nothing wakes the process; "0.0 %" to the first decimal, judged at a hundredth.
constexpr double kIdleGoalPercent = 0.01;

struct Usage {
    double wall_s;
    double cpu_s;
    double percent() const { return wall_s > 0 ? 100.0 * cpu_s / wall_s : 0; }
};

template <typename F>
Usage measure(F&& f) {
    const double c0 = bench::process_cpu_s();
    const double t0 = bench::now_s();
    f();
    return {bench::now_s() - t0, bench::process_cpu_s() - c0};
}

// An operation from the release of its button to its end; bringing its page to the front and
// pressing the button (both painted) come before and do not count.
Usage measure_click(int panel, int control) {
    double c0 = 0;
    double t0 = 0;
    bench::click(panel, control, [&] {
        c0 = bench::process_cpu_s();
        t0 = bench::now_s();
    });
    return {bench::now_s() - t0, bench::process_cpu_s() - c0};
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("solvanti-cbench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "com").string();
    bench::SimProcess sim(bench::executable_dir() + "/solvanti-sim", link,
                          {"--pace", "--fault", "silent"});
    if (!sim.started()) {
        std::fprintf(stderr, "wait_cpu_bench: the simulator did not start\n");
        return 1;
    }
    int qt_argc = 1;
    char name[] = "wait_cpu_bench";
    char* qt_argv[] = {name, nullptr};
    if (!bench::start_app(qt_argc, qt_argv, kSimPort, link)) return 1;
    DisplayPanel(CommPanel);
    ProcessDrawEvents();

    // Three reads: on a busy machine one figure can be off by a wake-up storm elsewhere.
    std::vector<Usage> reads;
    bool settings_failed = true;
    for (int i = 0; i < 3; ++i) {
        reads.push_back(measure_click(SettingsPage, ReadSettingsButton));
        settings_failed = settings_failed && bench::status_text() == "Error!";
    }
    std::sort(reads.begin(), reads.end(),
              [](const Usage& a, const Usage& b) { return a.percent() < b.percent(); });
    const Usage settings = reads[1];

    // The long read: the first command is answered, then the sensor falls silent. The
    // processor time is also taken at every request written, so each try's span (its wait and
    // the window's work when it got nothing) is seen by itself.
    bool long_failed = false;
    std::vector<double> try_cpu_s;
    std::vector<double> try_wall_s;
    Usage long_read{};
    if (sim.command("fault none").rfind("ok", 0) == 0) {
        bool silenced = false;
        bool silence_failed = false;
        std::vector<std::pair<double, double>> sent;  // (wall, cpu) at each request written
        set_link_trace_observer([&](LinkDirection d, std::span<const std::uint8_t> bytes) {
            if (d == LinkDirection::kSent) {
                sent.emplace_back(bench::now_s(), bench::process_cpu_s());
            } else if (d == LinkDirection::kReceived && !silenced && !bytes.empty()) {
                silenced = true;
                silence_failed = sim.command("fault silent").rfind("ok", 0) != 0;
            }
        });
        long_read = measure_click(SettingsPage, ReadSettingsButton);
        set_link_trace_observer({});
        long_failed = bench::status_text() == "Error!";
        if (silence_failed || !silenced) {
            std::fprintf(stderr, "wait_cpu_bench: the simulator was not silenced after a reply\n");
            long_failed = false;
        }
        // From the second request on every try goes unanswered.
        for (std::size_t i = 2; i < sent.size(); ++i) {
            try_wall_s.push_back(sent[i].first - sent[i - 1].first);
            try_cpu_s.push_back(sent[i].second - sent[i - 1].second);
        }
    } else {
        std::fprintf(stderr, "wait_cpu_bench: the simulator did not take \"fault none\"\n");
    }
    std::vector<double> try_percent;
    for (std::size_t i = 0; i < try_cpu_s.size(); ++i) {
        try_percent.push_back(try_wall_s[i] > 0 ? 100.0 * try_cpu_s[i] / try_wall_s[i] : 0);
    }
    const double try_median = try_percent.empty() ? 0 : bench::median(try_percent);
    SetCtrlVal(ModbusPage, ModbusAddressInput, 1);
    const Usage modbus = measure_click(ModbusPage, ReadCountsButton);
    // The last operation's result is painted and the window settles first: idle is what
    // comes after.
    QTimer::singleShot(1000, Qt::PreciseTimer, [] { QCoreApplication::exit(0); });
    RunUserInterface();
    const Usage idle = measure([] {
        QTimer::singleShot(5000, Qt::PreciseTimer, [] { QCoreApplication::exit(0); });
        RunUserInterface();
    });
    // Where it goes: the two kinds of blocking wait by themselves, on the UI thread (serving
    // the window) and on another thread.
    const Usage delay_ui = measure([] { Delay(5.0); });
    const auto silent_read = [] {
        if (OpenComConfig(kSimPort, "", 9600, kParityNone, 8, 1, 512, 512) != 0 ||
            SetComTime(kSimPort, 5.0) != 0 || ComRdByte(kSimPort) != kComTimeout) {
            std::fprintf(stderr, "wait_cpu_bench: the silent read did not time out\n");
        }
        (void)CloseCom(kSimPort);
    };
    const Usage read_ui = measure(silent_read);
    const Usage delay_thread = measure([] { std::thread([] { Delay(5.0); }).join(); });
    const Usage read_thread = measure([&] { std::thread(silent_read).join(); });
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);

    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const std::string where =
        qpa != nullptr && std::string(qpa) == "offscreen" ? "offscreen" : "X server";
    std::printf("wait_cpu_bench: silent simulator on %s, %s, load average %.1f on %ld cores\n",
                sim.device().c_str(), where.c_str(), load[0], sysconf(_SC_NPROCESSORS_ONLN));
    const auto line = [](const char* what, const Usage& u) {
        std::printf("  %-44s wall %6.2f s  cpu %6.3f s  = %.3f %%\n", what, u.wall_s, u.cpu_s,
                    u.percent());
    };
    line("read settings, silent after the first reply", long_read);
    for (std::size_t i = 0; i < try_cpu_s.size(); ++i) {
        std::printf("    unanswered try %zu: wall %5.2f s  cpu %6.4f s  = %.4f %%\n", i + 1,
                    try_wall_s[i], try_cpu_s[i], try_percent[i]);
    }
    line("read settings, silent sensor (lowest of 3)", reads[0]);
    line("read settings, silent sensor (median of 3)", reads[1]);
    line("read settings, silent sensor (highest of 3)", reads[2]);
    line("Modbus read counts, silent sensor", modbus);
    line("idle in the event loop", idle);
    line("Delay(5) on the UI thread", delay_ui);
    line("ComRdByte, 5 s time-out, on the UI thread", read_ui);
    line("Delay(5) on another thread", delay_thread);
    line("ComRdByte, 5 s time-out, on another thread", read_thread);
    if (!settings_failed) std::printf("  (the settings read did not end in \"Error!\")\n");
    if (!long_failed) std::printf("  (the long settings read did not end in \"Error!\")\n");
    bench::table_row("3. processor while waiting (" + where +
                         "): read settings, silent after the first reply (25 s)",
                     bench::format("%.3f %% (%.3f s cpu in %.1f s)", long_read.percent(),
                                   long_read.cpu_s, long_read.wall_s),
                     bench::format("<= %.2f %%", kGoalPercent),
                     long_read.percent() <= kGoalPercent && long_failed ? "met" : "MISSED");
    bench::table_row("3. of it: one unanswered try, request to request (median of " +
                         std::to_string(try_percent.size()) + ")",
                     bench::format("%.3f %%", try_median), "-", "-");
    // The short read: the wait (at the share of a plain wait, Delay(5) on the UI thread) and
    // what is left of its processor time, the operation's fixed work.
    const double fixed_s = settings.cpu_s - settings.wall_s * delay_ui.percent() / 100.0;
    bench::table_row(
        "3. processor (" + where +
            "): read settings, silent sensor, gives up after its first command (median of 3)",
        bench::format("%.3f %% (%.3f s cpu in %.1f s; of it fixed work %.3f s)", settings.percent(),
                      settings.cpu_s, settings.wall_s, fixed_s),
        "-", settings_failed ? "-" : "did not end in Error!");
    bench::table_row(
        "3. processor (" + where + "): the window idle in its event loop",
        bench::format("%.3f %% (%.3f s cpu in %.1f s)", idle.percent(), idle.cpu_s, idle.wall_s),
        "0.0 %", idle.percent() < kIdleGoalPercent ? "met" : "MISSED");
    // A 3 s operation: its fixed costs (log line, status, the repaint of both) weigh more.
    bench::table_row("3. processor (" + where + "): Modbus read, silent sensor (one time-out)",
                     bench::format("%.3f %% (%.3f s cpu in %.1f s)", modbus.percent(), modbus.cpu_s,
                                   modbus.wall_s),
                     "-", "-");
    bench::stop_app();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
