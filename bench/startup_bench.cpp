// Start-up: from process start to the main window's first paint, and resident memory once the
// program has been idle for a while, for the real program beside a minimal Qt Widgets window.
//   startup_bench [runs]   (default 10 of each, after one warm-up run of each)
// Run it on a display (bench.sh uses xvfb-run -a -s "-screen 0 1280x900x24"). The subjects,
// startup_subject (the real start_up, event loop and shutdown) and minimal_window, carry the
// same first-paint probe (first_paint_probe.cpp) and lie beside this program. Start time is
// taken here, just before the subject is spawned; the subject reports the moment of its first
// paint on the same monotonic clock. Runs alternate between the two. No Qt in here.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

constexpr double kGoalRatio = 1.2;         // first paint
constexpr double kMemoryGoalRatio = 1.25;  // resident memory

struct Run {
    double to_main_s = -1;  // process start to main(): the dynamic loader and static set-up
    double to_paint_s = -1;
    double rss_mib = -1;
    std::map<std::string, double> mib_by_kind;  // what the resident memory holds
    std::vector<std::string> kinds;             // in the order the subject named them
};

Run run_once(const std::string& program) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    const double t0 = bench::now_s();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return {};
    }
    Run result;
    FILE* from = fdopen(out[0], "r");
    char line[256];
    // The subject ends itself after its idle time; if it hangs, the read below ends with it.
    alarm(20);
    while (from != nullptr && std::fgets(line, sizeof line, from) != nullptr) {
        double value = 0;
        if (std::sscanf(line, "main %lf", &value) == 1) result.to_main_s = value - t0;
        if (std::sscanf(line, "painted %lf", &value) == 1) result.to_paint_s = value - t0;
        if (std::sscanf(line, "rss %lf", &value) == 1) result.rss_mib = value;
        if (std::strncmp(line, "mem ", 4) == 0) {
            const char* bar = std::strchr(line, '|');
            if (bar != nullptr) {
                const std::string kind(line + 4, static_cast<std::size_t>(bar - (line + 4)));
                if (!result.mib_by_kind.count(kind)) result.kinds.push_back(kind);
                result.mib_by_kind[kind] = std::atof(bar + 1);
            }
        }
    }
    alarm(0);
    if (from != nullptr) std::fclose(from);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    signal(SIGALRM, [](int) {});  // only to interrupt a read from a hung subject
    namespace fs = std::filesystem;
    // A fresh, empty configuration and runtime folder: no saved panel state, no warnings.
    const fs::path dir =
        fs::temp_directory_path() / ("solvanti-sbench-" + std::to_string(getpid()));
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);

    const std::string bin = bench::executable_dir();
    const std::string real = bin + "/startup_subject";
    const std::string minimal = bin + "/minimal_window";
    run_once(real);  // warm-up: libraries, fonts and panel file into the page cache
    run_once(minimal);
    std::vector<double> real_paint, real_rss, min_paint, min_rss, real_main, min_main;
    std::map<std::string, std::vector<double>> real_kinds, min_kinds;
    std::vector<std::string> kinds;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        for (const bool is_real : {i % 2 == 0, i % 2 != 0}) {
            const Run r = run_once(is_real ? real : minimal);
            if (r.to_paint_s < 0 || r.rss_mib < 0) {
                ++failed;
                continue;
            }
            (is_real ? real_paint : min_paint).push_back(r.to_paint_s);
            if (r.to_main_s >= 0) (is_real ? real_main : min_main).push_back(r.to_main_s);
            (is_real ? real_rss : min_rss).push_back(r.rss_mib);
            if (kinds.empty()) kinds = r.kinds;
            for (const auto& [kind, mib] : r.mib_by_kind)
                (is_real ? real_kinds : min_kinds)[kind].push_back(mib);
        }
    }
    if (real_paint.empty() || min_paint.empty()) {
        std::fprintf(stderr, "startup_bench: no paint seen (%d failed runs; is there a display?)\n",
                     failed);
        return 1;
    }
    const double rp = bench::median(real_paint) * 1e3;
    const double mp = bench::median(min_paint) * 1e3;
    const double rr = bench::median(real_rss);
    const double mr = bench::median(min_rss);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("startup_bench: %d runs each, load average %.1f, DISPLAY=%s\n", runs, load[0],
                std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(none)");
    std::printf(
        "  %-16s start to first paint median %7.1f ms (min %7.1f, max %7.1f)   "
        "resident when idle %6.1f MiB\n",
        "solvanti-config", rp, bench::min_of(real_paint) * 1e3,
        bench::percentile(real_paint, 1) * 1e3, rr);
    std::printf(
        "  %-16s start to first paint median %7.1f ms (min %7.1f, max %7.1f)   "
        "resident when idle %6.1f MiB\n",
        "minimal window", mp, bench::min_of(min_paint) * 1e3, bench::percentile(min_paint, 1) * 1e3,
        mr);
    if (failed > 0) std::printf("  (%d runs gave no figures)\n", failed);
    bench::table_row("4. start to first paint, tool / minimal Qt window",
                     bench::format("%.0f / %.0f ms = x%.2f", rp, mp, rp / mp),
                     bench::format("<= x%.1f", kGoalRatio),
                     rp / mp <= kGoalRatio ? "met" : "MISSED");
    if (!real_main.empty() && !min_main.empty()) {
        const double rm = bench::median(real_main) * 1e3;
        const double mm = bench::median(min_main) * 1e3;
        bench::table_row("4. of it: process start to main() (libraries loaded), tool / minimal",
                         bench::format("%.1f / %.1f ms (+%.1f)", rm, mm, rm - mm), "-", "-");
        bench::table_row(
            "4. of it: main() to first paint, tool / minimal",
            bench::format("%.1f / %.1f ms (+%.1f)", rp - rm, mp - mm, (rp - rm) - (mp - mm)), "-",
            "-");
    }
    bench::table_row("4. resident memory when idle, tool / minimal",
                     bench::format("%.1f / %.1f MiB = x%.2f", rr, mr, rr / mr),
                     bench::format("<= x%.2f", kMemoryGoalRatio),
                     rr / mr <= kMemoryGoalRatio ? "met" : "MISSED");
    // What the difference is, by what the memory holds (medians of each kind over the runs).
    for (const std::string& kind : kinds) {
        const double r = real_kinds[kind].empty() ? 0 : bench::median(real_kinds[kind]);
        const double m = min_kinds[kind].empty() ? 0 : bench::median(min_kinds[kind]);
        if (r < 0.05 && m < 0.05) continue;
        bench::table_row("4. of the memory: " + kind + ", tool / minimal",
                         bench::format("%.1f / %.1f MiB (%+.1f)", r, m, r - m), "-", "-");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
