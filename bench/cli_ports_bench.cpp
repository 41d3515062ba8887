// 7. solvanti-cli on many sensors at once: "settings" on 8 simulated sensors in one call
// against the same command on one, as whole processes. The ports run concurrently, so the
// eight should cost about what one costs (goal: at most 1.2 times).
// 7b. "profile-apply" on 20 sensors in one call against the slowest of the 20 applied one by
// one: backup, programming and read-back run on every port at once, so twenty should cost
// about what the slowest single port costs (goal: at most 1.2 times).
//
//   cli_ports_bench [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kSensors = 8;
constexpr int kProfileSensors = 20;

// Runs solvanti-cli with args; the wall seconds it took, or -1 when it did not end well.
// The largest peak resident memory of a one-sensor run.
double g_peak_one_mib = 0;

double run_cli(const std::string& cli, const std::vector<std::string>& args, bool one = false) {
    std::vector<std::string> all{cli};
    all.insert(all.end(), args.begin(), args.end());
    const bench::ProcessRun run = bench::run_quiet(all);
    if (one && run.peak_rss_mib > g_peak_one_mib) g_peak_one_mib = run.peak_rss_mib;
    return run.exit_code == 0 ? run.seconds : -1;
}

// Paced simulated sensors (replies leave at the 9600-baud byte rate, as from a real sensor),
// each line held open between the tool's exchanges; `ports` names them all for --port.
struct Sensors {
    std::vector<std::unique_ptr<bench::SimProcess>> sims;
    std::vector<std::unique_ptr<bench::LineHolder>> holders;
    std::string ports;

    // False (and said on stderr) when a simulator did not start.
    bool start(const std::string& dir, const std::string& link_prefix, int count) {
        for (int i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<bench::SimProcess>(
                dir + "/solvanti-sim", link_prefix + std::to_string(i),
                std::vector<std::string>{"--pace", "--steady"}));
            if (!sims.back()->started()) {
                std::fprintf(stderr, "cli_ports_bench: the simulator did not start\n");
                return false;
            }
            holders.push_back(std::make_unique<bench::LineHolder>(sims.back()->device()));
            ports += (i ? "," : "") + sims.back()->device();
        }
        return true;
    }

    // The holders first: each lets go of its line before the simulator behind it ends.
    void stop() {
        holders.clear();
        sims.clear();
        ports.clear();
    }
    ~Sensors() { stop(); }
};

// A profile that differs from `from` in its IDN, so that every apply has something to program
// whichever of the two the sensors hold.
bool write_other_profile(const std::string& from, const std::string& to) {
    std::ifstream in(from);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string idn = "\"Solvanti SMS-1\"";
    const auto at = text.find(idn);
    if (at == std::string::npos) return false;
    text.replace(at, idn.size(), "\"Bench B\"");
    std::ofstream(to) << text;
    return true;
}

// 7b: twenty sensors, the profile applied one port at a time and to all at once, alternating
// between two profiles so that every apply programs.
int profile_apply_figure(const std::string& dir, const std::string& tmp, int rounds) {
    Sensors sensors;
    if (!sensors.start(dir, tmp + "-p", kProfileSensors)) return 1;
    const auto& sims = sensors.sims;
    const std::string& all_ports = sensors.ports;
    const std::string cli = dir + "/solvanti-cli";
    // The backups go to a folder of the benchmark's own.
    const std::string data = tmp + "-data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string profile_a = tmp + "-a.json", profile_b = tmp + "-b.json";
    if (run_cli(cli, {"--port", sims[0]->device(), "profile-save", profile_a}) < 0 ||
        !write_other_profile(profile_a, profile_b)) {
        std::fprintf(stderr, "cli_ports_bench: no profile to apply\n");
        return 1;
    }
    std::vector<double> slowest, twenty;
    for (int r = 0; r < rounds; ++r) {
        double worst = 0;
        for (const auto& sim : sims) {
            const double t = run_cli(
                cli, {"--port", sim->device(), "profile-apply", r % 2 ? profile_a : profile_b});
            if (t < 0) {
                std::fprintf(stderr, "cli_ports_bench: profile-apply failed\n");
                return 1;
            }
            worst = std::max(worst, t);
        }
        const double all =
            run_cli(cli, {"--port", all_ports, "profile-apply", r % 2 ? profile_b : profile_a});
        if (all < 0) {
            std::fprintf(stderr, "cli_ports_bench: profile-apply on twenty ports failed\n");
            return 1;
        }
        slowest.push_back(worst);
        twenty.push_back(all);
        std::printf("round %d: slowest single port %.3f s, twenty ports %.3f s\n", r + 1, worst,
                    all);
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    std::filesystem::remove(profile_a, ec);
    std::filesystem::remove(profile_b, ec);
    const double m1 = bench::median(slowest), m20 = bench::median(twenty);
    const double ratio = m20 / m1;
    double load[1] = {-1};
    getloadavg(load, 1);
    std::printf("median: slowest single %.3f s, twenty %.3f s, ratio %.2f (load average %.2f)\n",
                m1, m20, ratio, load[0]);
    bench::table_row("7b. solvanti-cli profile-apply, 20 sensors vs slowest 1",
                     bench::format("%.3f s vs %.3f s: %.2fx", m20, m1, ratio), "<= 1.2x",
                     ratio <= 1.2 ? "met" : "missed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string dir = bench::executable_dir();
    const std::string tmp = "/tmp/solvanti-cli-ports-bench-" + std::to_string(getpid());
    Sensors sensors;
    if (!sensors.start(dir, tmp + "-", kSensors)) return 1;
    const auto& sims = sensors.sims;
    const std::string& all_ports = sensors.ports;
    const std::string cli = dir + "/solvanti-cli";
    std::vector<double> one, eight;
    // Alternating, so a change in the machine's load falls on both.
    for (int r = 0; r < rounds; ++r) {
        const double a = run_cli(cli, {"--port", sims[0]->device(), "settings"}, true);
        const double b = run_cli(cli, {"--port", all_ports, "settings"});
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "cli_ports_bench: solvanti-cli failed\n");
            return 1;
        }
        one.push_back(a);
        eight.push_back(b);
        std::printf("round %d: one sensor %.3f s, eight sensors %.3f s\n", r + 1, a, b);
    }
    const double m1 = bench::median(one), m8 = bench::median(eight);
    const double ratio = m8 / m1;
    double load[1] = {-1};
    getloadavg(load, 1);
    std::printf("median: one %.3f s, eight %.3f s, ratio %.2f (load average %.2f)\n", m1, m8, ratio,
                load[0]);
    bench::table_row("7. solvanti-cli settings, 8 sensors vs 1",
                     bench::format("%.3f s vs %.3f s: %.2fx", m8, m1, ratio), "<= 1.2x",
                     ratio <= 1.2 ? "met" : "missed");
    bench::table_row("7. solvanti-cli settings, one sensor: peak resident memory",
                     bench::format("%.2f MiB (the largest of %d runs)", g_peak_one_mib, rounds),
                     "< 5 MiB", g_peak_one_mib < 5.0 ? "met" : "MISSED");
    sensors.stop();
    return profile_apply_figure(dir, tmp, std::max(1, rounds / 3));
}
