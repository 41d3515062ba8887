// 11. solvanti-cli bus-scan of slaves 1 to 247 at 9600 baud: on an empty bus (goal: at most
// 15 s, about 60 ms an address) and on a bus of three sensors, each beside its floors. The
// simulator paces its answers at the 9600-baud byte rate after its 5 ms turnaround; whole
// processes with the default time-out (50 ms).
//
//   bus_scan_bench [ROUNDS]
//
// Floors: the *wire floor* is the bytes' own time at 9600 baud 8E1 (11 bits a byte): 247
// requests of 8 bytes, and each answer's 13 bytes with the sensor's turnaround and the frame
// gap of 3.5 characters after it. The *time-out floor* is what the scan must wait in all: at a
// silent address its whole time-out, which runs from the request's write and so covers the
// request's own bytes (a sensor may begin to answer until it ends), and at a sensor the
// request, the turnaround, the answer and the gap.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kAddresses = 247;
constexpr double kByte_s = 11.0 / 9600.0;
constexpr double kTimeout_s = 0.05;  // bus-scan's default
constexpr double kTurnaround_s = 0.005;
constexpr double kFrameGap_s = 3.5 * kByte_s;
constexpr int kRequestBytes = 8;
constexpr int kAnswerBytes = 13;  // four registers

struct Floors {
    double wire_s;
    double timeout_s;
};

Floors floors_for(int sensors) {
    const double request = kRequestBytes * kByte_s;
    const double answer = kTurnaround_s + kAnswerBytes * kByte_s + kFrameGap_s;
    return {kAddresses * request + sensors * answer,
            (kAddresses - sensors) * kTimeout_s + sensors * (request + answer)};
}

// The medians of `rounds` scans of 1-247 on `device`; -1 when a scan did not end as expected.
double scan_s(const std::string& cli, const std::string& device, int rounds, int exit_expected) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const bench::ProcessRun run = bench::run_quiet({cli, "--port", device, "bus-scan"});
        if (run.exit_code != exit_expected) {
            std::fprintf(stderr, "bus_scan_bench: bus-scan exited %d, not %d\n", run.exit_code,
                         exit_expected);
            return -1;
        }
        times.push_back(run.seconds);
    }
    return bench::median(times);
}

void row(const char* figure, double measured_s, int sensors) {
    const Floors f = floors_for(sensors);
    const double per_address_ms = (measured_s - f.timeout_s) / kAddresses * 1000;
    std::printf(
        "%s: %.2f s; wire floor %.2f s, time-out floor %.2f s, %.2f ms over it an "
        "address\n",
        figure, measured_s, f.wire_s, f.timeout_s, per_address_ms);
    bench::table_row(
        figure,
        bench::format("%.2f s (%.1f ms an address; wire floor %.2f s, with the "
                      "time-outs %.2f s)",
                      measured_s, measured_s / kAddresses * 1000, f.wire_s, f.timeout_s),
        "<= 15 s", measured_s <= 15.0 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string dir = bench::executable_dir();
    const std::string cli = dir + "/solvanti-cli";

    // An empty bus: a line on which nobody answers (one sensor in Modbus mode, silent).
    bench::SimProcess empty(dir + "/solvanti-sim", "",
                            {"--pace", "--steady", "--sensor", "mode=modbus,fault=silent"});
    // Three sensors at 3, 7 and 11 on one line.
    bench::SimProcess three(dir + "/solvanti-sim", "",
                            {"--pace", "--steady", "--bus", "slaves=3,7,11"});
    if (!empty.started() || !three.started()) {
        std::fprintf(stderr, "bus_scan_bench: the simulator did not start\n");
        return 1;
    }
    const bench::LineHolder hold_empty(empty.device());
    const bench::LineHolder hold_three(three.device());
    // Exit 1: nobody answered, as expected on the empty bus.
    const double empty_s = scan_s(cli, empty.device(), rounds, 1);
    const double three_s = scan_s(cli, three.device(), rounds, 0);
    if (empty_s < 0 || three_s < 0) return 1;
    row("11. solvanti-cli bus-scan 1-247 at 9600 baud, empty bus", empty_s, 0);
    row("11. solvanti-cli bus-scan 1-247 at 9600 baud, 3 sensors", three_s, 3);
    return 0;
}
