// Each sensor operation of the tool against the simulator at real 9600-baud timing, through
// the real callbacks in the real window (offscreen), on the real clock and serial layer.
//   exchange_bench [rounds [--no-hold]]   (default 7 rounds, line held open: LineHolder)
//
// For every operation the floor is worked out from the bytes the operation itself put on the
// line and read back (recorded by the link's trace):
//   wire floor = the pauses the protocol mandates (0.1 s before each framed try, the 2.0 s of
//                the switch to framed mode, the 0.1 s of the switch to Modbus)
//              + every byte sent and received at 10 bits (8N1) or 11 bits (8E1) at 9600 baud
//              + the simulator's turnaround of 5 ms before each reply;
//   pty floor  = what this rig can deliver at best: a pseudo-terminal hands the request over
//                at once (no wire time for sent bytes), and the simulator releases each reply
//                byte at its due time, the last one (n - 1) byte times after the turnaround.
// The overhead per exchange is (measured - pty floor) / requests sent; the simulator's own
// latency, measured by a bare client at the start of every round, is taken off it to give the
// tool's own.
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_app.h"
#include "bench_support.h"
#include "logger/logger_state.h"
#include "logger/logger_tick.h"
#include "panel/panel_contract.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/timer.h"
#include "platform/wait_hook.h"
#include "ui/ui.h"

namespace {

constexpr int kSimPort = 7;
constexpr double kBaud = 9600.0;
constexpr double kTurnaround_s = 0.005;
constexpr double kFramedTryPause_s = 0.1;
constexpr double kGoalOverhead_ms = 1.0;

struct Op {
    std::string name;
    std::function<double()> run;  // runs it; returns its wall time (start: op_start_s)
    double extra_pause_s;         // mandated pauses other than the framed tries' own
    std::string expect_status;    // what StatusText must read afterwards ("" for the tick)
};

struct Sample {
    double measured_s = 0;
    double wire_floor_s = 0;
    double rig_floor_s = 0;
    int requests = 0;
    int framed = 0;
    int modbus = 0;
    double send_overhead_s = 0;   // sum over the requests: time before it less the pause owed
    double reply_overhead_s = 0;  // sum over the replies: reply read - sent - its rig time
    double rig_latency_s = 0;     // sum over the replies: the simulator's own latency
    double post_s = 0;            // last line event to the end of the operation
    // send_overhead_s split by the clock's record of the pause before each request:
    double before_pause_s = 0;  // from the start / last reply to the pause
    double overrun_s = 0;       // the pause's end beyond its deadline
    double after_pause_s = 0;   // from the end of the pause to the request being written
    int hook_calls = 0;
    double hook_s = 0;
    double hook_max_s = 0;
};

// Calls of the slice hook: none since the waits sleep on their events (the columns stay, to
// show it).
std::atomic<int> g_hook_calls{0};
std::atomic<double> g_hook_s{0};
std::atomic<double> g_hook_max_s{0};

// The real clock, with a record of every sleep (the pauses are made of them), so that the time
// before each request can be split into: work before the pause, the pause's overrun, and the
// work between the pause and the request (open, set-up, writes).
class RecordingClock : public solvanti::platform::Clock {
  public:
    struct Sleep {
        double start_s, end_s, asked_s;
    };
    double now_s() override { return bench::now_s(); }
    bool runs_in_real_time() const override { return true; }
    void sleep_s(double s) override {
        const double t0 = bench::now_s();
        if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
        std::lock_guard lock(mutex_);
        sleeps_.push_back({t0, bench::now_s(), s});
    }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    double deadline_s) override {
        const double span = deadline_s - bench::now_s();
        if (span > 0) cv.wait_for(lock, std::chrono::duration<double>(std::fmin(span, 86400.0)));
    }
    std::vector<Sleep> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(sleeps_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Sleep> sleeps_;
};
RecordingClock g_clock;

double byte_time_s(bool framed) {
    return (framed ? 10.0 : 11.0) / kBaud;
}

// Splits the operation's time along its line events: before each request (from the start or the
// last reply, less the pause owed there), waiting for each reply (less its rig time), and after
// the last event.
Sample analyse(const std::vector<bench::LineEvent>& events,
               const std::vector<RecordingClock::Sleep>& sleeps, double start_s, double measured_s,
               double extra_pause_s, const bench::RigLatency& latency) {
    Sample s;
    s.measured_s = measured_s;
    double pauses = extra_pause_s;
    double wire = 0;
    double rig = 0;
    double last_t = start_s;
    double last_sent_t = start_s;
    int requests_seen = 0;
    int requests_total = 0;
    for (const bench::LineEvent& e : events) requests_total += e.sent ? 1 : 0;
    for (const bench::LineEvent& e : events) {
        const double bt = byte_time_s(e.framed);
        if (e.sent) {
            ++s.requests;
            ++requests_seen;
            (e.framed ? s.framed : s.modbus) += 1;
            // Every framed try begins with its pause; "SwitchToModbus!" is sent without one.
            double owed = e.framed && e.command != "SwitchToModbus!" ? kFramedTryPause_s : 0.0;
            // The switches' own pauses come before their second request.
            if (requests_seen == requests_total) owed += extra_pause_s;
            pauses += e.framed && e.command != "SwitchToModbus!" ? kFramedTryPause_s : 0.0;
            wire += static_cast<double>(e.bytes) * bt;
            s.send_overhead_s += (e.t_s - last_t) - owed;
            // The pause's last sleep ends it: on a plain thread the pause is one sleep, on the
            // UI thread the event loop waits for most of it and the clock sleeps the tail. The
            // pause's deadline is where that sleep was asked to end; it began `owed` before.
            const RecordingClock::Sleep* tail = nullptr;
            for (const RecordingClock::Sleep& z : sleeps) {
                if (z.start_s < last_t || z.end_s > e.t_s) continue;
                tail = &z;
            }
            if (tail == nullptr || owed <= 0) {
                s.before_pause_s += e.t_s - last_t;
            } else {
                const double deadline = tail->start_s + tail->asked_s;
                s.before_pause_s += (deadline - owed) - last_t;
                s.overrun_s += tail->end_s - deadline;
                s.after_pause_s += e.t_s - tail->end_s;
            }
            last_sent_t = last_t = e.t_s;
        } else if (e.reply) {
            const double n = static_cast<double>(e.bytes);
            wire += kTurnaround_s + n * bt;
            const double reply_rig = kTurnaround_s + (n - 1) * bt;
            rig += reply_rig;
            s.reply_overhead_s += (e.t_s - last_sent_t) - reply_rig;
            s.rig_latency_s += std::max(0.0, e.framed ? latency.framed_s : latency.modbus_s);
            last_t = e.t_s;
        }
    }
    s.post_s = start_s + measured_s - last_t;
    s.wire_floor_s = pauses + wire;
    s.rig_floor_s = pauses + rig;
    return s;
}

// The logger's tick as its timer thread runs it, while the UI thread sits in its event loop
// and carries out the tick's table calls.
double g_tick_start_s = 0;
double run_tick() {
    // From a settled window, as the buttons' operations start: the timer fires at any moment,
    // not while the last operation's result is still being painted.
    bench::settle();
    std::atomic<double> took{0};
    QEventLoop loop;
    std::thread timer_like([&] {
        const double t0 = bench::now_s();
        g_tick_start_s = t0;
        logger_callback(0, logger_timer, EVENT_TIMER_TICK, nullptr, 0, 0);
        took = bench::now_s() - t0;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    timer_like.join();
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("solvanti-xbench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "com").string();
    const std::string sim_path = bench::executable_dir() + "/solvanti-sim";

    bench::SimProcess sim(sim_path, link, {"--pace", "--steady"});
    if (!sim.started()) {
        std::fprintf(stderr, "exchange_bench: the simulator did not start (%s)\n",
                     sim_path.c_str());
        return 1;
    }
    // --no-hold: let the line hang up between exchanges (the simulator's 20 ms beat shows).
    const bool hold = !(argc > 2 && std::string(argv[2]) == "--no-hold");
    std::unique_ptr<bench::LineHolder> holder;
    if (hold) {
        holder = std::make_unique<bench::LineHolder>(sim.device());
        if (!holder->active()) {
            std::printf(
                "exchange_bench: cannot hold the line open (not root?); the figures "
                "include the simulator's hang-up beat\n");
        }
    }
    // What the simulator itself adds to each reply, seen by a bare client: not the tool's.
    const bench::RigLatency latency = bench::measure_rig_latency(sim, 15);
    if (latency.framed_s < -0.5 || latency.modbus_s < -0.5) {
        std::fprintf(stderr, "exchange_bench: the simulator did not answer a bare client\n");
        return 1;
    }
    int qt_argc = 1;
    char name[] = "exchange_bench";
    char* qt_argv[] = {name, nullptr};
    if (!bench::start_app(qt_argc, qt_argv, kSimPort, link)) return 1;
    // The technician watches the dialogue: the communication window is open, so every log
    // line the operations append is painted too.
    DisplayPanel(CommPanel);
    SetCtrlVal(ProgrammingPage, IdnInput, "Solvanti SMS-1");
    SetCtrlVal(ModbusPage, ModbusAddressInput, 1);
    ProcessDrawEvents();
    // No slice hook: it would turn the waits into 10 ms slices, which the tool no longer has.
    solvanti::platform::set_clock(&g_clock);

    // One round is a technician's session: framed operations, a logger tick, into Modbus
    // mode, a Modbus reading, back to framed mode.
    const std::vector<Op> ops = {
        {"read settings", [] { return bench::click(SettingsPage, ReadSettingsButton); }, 0, "OK!"},
        {"single measurement",
         [] { return bench::click(MeasurementPage, SingleMeasurementButton); }, 0, "OK!"},
        {"program IDN", [] { return bench::click(ProgrammingPage, 2); }, 0, "OK!"},
        {"read curve", [] { return bench::click(CalibrationPage, 4); }, 0, "OK!"},
        {"program curve", [] { return bench::click(CalibrationPage, 5); }, 0, "OK!"},
        {"logger tick", [] { return run_tick(); }, 0, ""},
        {"switch to Modbus", [] { return bench::click(ModbusPage, SwitchToModbusButton); }, 0.1,
         "OK!"},
        {"Modbus read (counts)", [] { return bench::click(ModbusPage, ReadCountsButton); }, 0,
         "OK!"},
        {"switch to framed", [] { return bench::click(ModbusPage, SwitchToZetaButton); }, 2.0,
         "OK!"},
    };

    bench::LineRecorder recorder;
    std::vector<std::vector<Sample>> samples(ops.size());
    const double load_before = [] {
        double l[3] = {0, 0, 0};
        return getloadavg(l, 3) > 0 ? l[0] : -1.0;
    }();
    std::vector<double> round_framed_ms, round_modbus_ms;
    for (int r = 0; r < rounds; ++r) {
        // The simulator's own latency in this round, beside the figures it is taken from.
        const bench::RigLatency round_latency = bench::measure_rig_latency(sim, 5);
        const bench::RigLatency& latency_now =
            round_latency.framed_s < -0.5 || round_latency.modbus_s < -0.5 ? latency
                                                                           : round_latency;
        round_framed_ms.push_back(latency_now.framed_s * 1e3);
        round_modbus_ms.push_back(latency_now.modbus_s * 1e3);
        for (std::size_t i = 0; i < ops.size(); ++i) {
            recorder.clear();
            g_clock.take();
            g_hook_calls = 0;
            g_hook_s = 0;
            g_hook_max_s = 0;
            const double took = ops[i].run();
            const double start =
                ops[i].name == "logger tick" ? g_tick_start_s : bench::last_click_start_s();
            if (!ops[i].expect_status.empty() && bench::status_text() != ops[i].expect_status) {
                std::fprintf(stderr, "exchange_bench: %s ended with \"%s\"\n", ops[i].name.c_str(),
                             bench::status_text().c_str());
                return 1;
            }
            Sample s = analyse(recorder.events(), g_clock.take(), start, took, ops[i].extra_pause_s,
                               latency_now);
            s.hook_calls = g_hook_calls;
            s.hook_s = g_hook_s;
            s.hook_max_s = g_hook_max_s;
            samples[i].push_back(s);
        }
    }
    double load_after = -1;
    {
        double l[3] = {0, 0, 0};
        if (getloadavg(l, 3) > 0) load_after = l[0];
    }

    std::printf(
        "exchange_bench: %d rounds, simulator --pace on %s (line %s between exchanges), "
        "load average %.1f -> %.1f on %ld cores\n",
        rounds, sim.device().c_str(), holder && holder->active() ? "held open" : "hung up",
        load_before, load_after, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf(
        "simulator's own reply latency (bare client): framed %.2f ms, Modbus %.2f ms "
        "before the rounds; median of the rounds' own: framed %.2f ms, Modbus %.2f ms\n",
        latency.framed_s * 1e3, latency.modbus_s * 1e3, bench::median(round_framed_ms),
        bench::median(round_modbus_ms));
    std::printf("medians per operation; per-exchange figures are divided by the requests sent\n");
    std::printf("%-22s %3s %9s %9s %9s %6s | %7s %7s %7s | %7s %7s %7s %7s %7s | %5s %7s\n",
                "operation", "req", "measured", "wire flr", "pty flr", "x pty", "ovh/ex", "sim/ex",
                "tool/ex", "pre", "overrun", "open+wr", "reply", "post", "hooks", "hook ms");
    double worst_tool_ms = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // Per-exchange series, one value per round.
        std::vector<double> measured, wire, rig, overhead, tool, sim_share, pre, overrun,
            open_write, reply, post, hooks, hook_ms;
        std::string mix;
        int requests = 0;
        for (const Sample& s : samples[i]) {
            const double per = 1.0 / std::max(1, s.requests);
            measured.push_back(s.measured_s);
            wire.push_back(s.wire_floor_s);
            rig.push_back(s.rig_floor_s);
            overhead.push_back((s.measured_s - s.rig_floor_s) * per);
            sim_share.push_back(s.rig_latency_s * per);
            tool.push_back((s.measured_s - s.rig_floor_s - s.rig_latency_s) * per);
            pre.push_back(s.before_pause_s * per);
            overrun.push_back(s.overrun_s * per);
            open_write.push_back(s.after_pause_s * per);
            reply.push_back(s.reply_overhead_s * per);
            post.push_back(s.post_s * per);
            hooks.push_back(s.hook_calls);
            hook_ms.push_back(s.hook_s * 1e3);
            requests = s.requests;
            mix = bench::format("%d framed%s", s.framed,
                                s.modbus ? bench::format(" + %d Modbus", s.modbus).c_str() : "");
        }
        const double m = bench::median(measured);
        const double w = bench::median(wire);
        const double f = bench::median(rig);
        const double tool_ms = bench::median(tool) * 1e3;
        worst_tool_ms = std::max(worst_tool_ms, tool_ms);
        std::printf(
            "%-22s %3d %7.1fms %7.1fms %7.1fms %6.3f | %5.2fms %5.2fms %5.2fms | %5.2fms "
            "%5.2fms %5.2fms %5.2fms %5.2fms | %5.0f %7.2f\n",
            ops[i].name.c_str(), requests, m * 1e3, w * 1e3, f * 1e3, m / f,
            bench::median(overhead) * 1e3, bench::median(sim_share) * 1e3, tool_ms,
            bench::median(pre) * 1e3, bench::median(overrun) * 1e3, bench::median(open_write) * 1e3,
            bench::median(reply) * 1e3, bench::median(post) * 1e3, bench::median(hooks),
            bench::median(hook_ms));
        bench::table_row(
            bench::format("1. %s (%s)", ops[i].name.c_str(), mix.c_str()),
            bench::format("%.1f ms, pty floor %.1f ms (wire %.1f); +%.2f ms/exch over the pty "
                          "floor: simulator %.2f, tool's own %.2f",
                          m * 1e3, f * 1e3, w * 1e3, bench::median(overhead) * 1e3,
                          bench::median(sim_share) * 1e3, tool_ms),
            bench::format("<= %.0f ms/exch, tool's own", kGoalOverhead_ms),
            tool_ms <= kGoalOverhead_ms ? "met" : "MISSED");
    }
    std::printf("worst median overhead of the tool's own per exchange: %.2f ms (goal < %.0f ms)\n",
                worst_tool_ms, kGoalOverhead_ms);

    // Which device a port number stands for is asked at every open; without SOLVANTI_COM<n>
    // that is the system's port list (a real adapter's case, which the simulator cannot show).
    // COM 1 is the first port of the system's list, if it has one; the miss of a number
    // beyond the list is timed too (it lists afresh every time, to find a new adapter at once).
    unsetenv("SOLVANTI_COM1");
    unsetenv("SOLVANTI_COM99");
    std::vector<double> lookup_us;
    std::vector<double> miss_ms;
    const double l0 = bench::now_s();
    const std::string com1 = ComPortDevice(1);
    const double first_ms = (bench::now_s() - l0) * 1e3;
    for (int i = 0; i < 50; ++i) {
        const double t0 = bench::now_s();
        ComPortDevice(1);
        lookup_us.push_back((bench::now_s() - t0) * 1e6);
    }
    for (int i = 0; i < 5; ++i) {
        const double t0 = bench::now_s();
        ComPortDevice(99);
        miss_ms.push_back((bench::now_s() - t0) * 1e3);
    }
    std::printf(
        "port lookup at an open without SOLVANTI_COM<n> (COM1 = \"%s\"): first %.2f ms, "
        "then median %.1f us (p90 %.1f us); a number beyond the list: %.2f ms\n",
        com1.c_str(), first_ms, bench::median(lookup_us), bench::percentile(lookup_us, 0.9),
        bench::median(miss_ms));
    bench::table_row("1. port lookup at each open, real adapter (no SOLVANTI_COMn)",
                     bench::format("first %.1f ms, then median %.1f us (COM1 = %s)", first_ms,
                                   bench::median(lookup_us), com1.empty() ? "none" : com1.c_str()),
                     "(within the 1 ms)",
                     com1.empty()                     ? "n/a"
                     : bench::median(lookup_us) < 200 ? "met"
                                                      : "MISSED");

    bench::stop_app();
    solvanti::platform::set_clock(nullptr);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
