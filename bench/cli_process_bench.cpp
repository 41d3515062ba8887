// solvanti-cli as a whole process against a minimal libmodbus C program (modbus_min.c), both
// started and reaped here, alternating run by run:
//   6a. start and exit: `solvanti-cli --help` against `modbus_min --help`      goal <= 1.5x
//   6b. one Modbus read of holding register 3 from slave 1 on the simulator (paced, steady),
//       `solvanti-cli --port 7 modbus read 1 3` against `modbus_min DEVICE 1 3`, with the
//       simulator's line held open between runs (bench::LineHolder)              goal <= 1.2x
//   cli_process_bench [runs]   (default 40)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

// Seconds from fork to reaped exit, or -1 when the program failed.
double run_process(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const double t0 = bench::now_s();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    const double t1 = bench::now_s();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t1 - t0 : -1;
}

struct Pair {
    std::vector<double> ours, theirs, ratios;
    int failures = 0;
};

Pair alternate(int runs, const std::vector<std::string>& ours,
               const std::vector<std::string>& theirs) {
    Pair p;
    for (int r = 0; r < runs + 2; ++r) {
        // Who goes first changes every run; the first two pairs warm the caches up.
        const bool ours_first = r % 2 == 0;
        const double a = run_process(ours_first ? ours : theirs);
        const double b = run_process(ours_first ? theirs : ours);
        const double o = ours_first ? a : b;
        const double t = ours_first ? b : a;
        if (o < 0 || t < 0) {
            ++p.failures;
            continue;
        }
        if (r < 2) continue;
        p.ours.push_back(o);
        p.theirs.push_back(t);
        p.ratios.push_back(o / t);
    }
    return p;
}

void report(const char* figure, const Pair& p, double goal) {
    if (p.ours.empty()) {
        bench::table_row(figure, "no run succeeded", bench::format("<= %.1fx", goal), "FAILED");
        return;
    }
    const double ratio = bench::median(p.ratios);
    bench::table_row(figure,
                     bench::format("%.2f / %.2f ms, ratio %.2f (median of %zu pairs)",
                                   1e3 * bench::median(p.ours), 1e3 * bench::median(p.theirs),
                                   ratio, p.ratios.size()),
                     bench::format("<= %.1fx", goal), ratio <= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const std::string bin = bench::executable_dir();
    const std::string cli = bin + "/solvanti-cli";
    const std::string yardstick = bin + "/modbus_min";

    const Pair help = alternate(runs, {cli, "--help"}, {yardstick, "--help"});
    report("6a. solvanti-cli --help / minimal libmodbus C program, whole process", help, 1.5);

    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("solvanti-clibench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "com").string();
    bench::SimProcess sim(bin + "/solvanti-sim", link, {"--pace", "--steady"});
    if (!sim.started() || sim.command("mode modbus").rfind("ok", 0) != 0) {
        std::fprintf(stderr, "cli_process_bench: the simulator did not start in Modbus mode\n");
        return 1;
    }
    bench::LineHolder holder(sim.device());
    if (!holder.active()) std::printf("  (line not held open: both include the hang-up beat)\n");
    setenv("SOLVANTI_COM7", link.c_str(), 1);
    const Pair read = alternate(runs, {cli, "--port", "7", "modbus", "read", "1", "3"},
                                {yardstick, link, "1", "3"});
    report("6b. one Modbus read, solvanti-cli / libmodbus C program, whole process", read, 1.2);
    std::error_code ec;
    fs::remove_all(dir, ec);
    const int failures = help.failures + read.failures;
    if (failures > 0) std::fprintf(stderr, "cli_process_bench: %d runs failed\n", failures);
    return failures == 0 ? 0 : 1;
}
