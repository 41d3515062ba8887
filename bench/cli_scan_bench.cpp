// 10. solvanti-cli scan over many path ports: the tool's own cost as the ports given grow, on
// device paths that lead nowhere (each probe fails at its open, so no line time is in the
// figure and what is left grows only with the tool's own work per port). Goal: linear, 256
// ports in at most 0.3 s.
//
//   cli_scan_bench [ROUNDS]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string cli = bench::executable_dir() + "/solvanti-cli";
    const std::string base = "/tmp/solvanti-scan-bench-" + std::to_string(getpid()) + "-nowhere";
    const std::vector<int> sizes{64, 128, 256};
    std::vector<std::vector<double>> times(sizes.size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            std::string ports;
            for (int i = 0; i < sizes[s]; ++i) ports += (i ? "," : "") + base + std::to_string(i);
            // Exit 1: no sensor answered, as expected; anything else is a failure of the tool.
            const bench::ProcessRun run = bench::run_quiet({cli, "--port", ports, "scan"});
            if (run.exit_code != 1) {
                std::fprintf(stderr, "cli_scan_bench: solvanti-cli scan exited %d\n",
                             run.exit_code);
                return 1;
            }
            times[s].push_back(run.seconds);
        }
    }
    std::vector<double> med;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        med.push_back(bench::median(times[s]));
        std::printf("%d ports: median %.3f s (min %.3f)\n", sizes[s], med.back(),
                    bench::min_of(times[s]));
    }
    // Linear: four times the ports cost at most about four times as much (and a little for
    // the process itself, which 64 ports carry too).
    const double growth = med[2] / med[0];
    bench::table_row("10. solvanti-cli scan, 256 path ports",
                     bench::format("%.3f s (64: %.3f s, 128: %.3f s; x%.1f for x4 ports)", med[2],
                                   med[0], med[1], growth),
                     "<= 0.3 s, linear", med[2] <= 0.3 && growth <= 4.5 ? "met" : "missed");
    return 0;
}
