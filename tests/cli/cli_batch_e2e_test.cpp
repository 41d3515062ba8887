// solvanti-cli on a batch of sensors, as a lab runs it: twenty simulated sensors (one of them
// silent) taken through identity, backup, profile, verify and logs with one command each and
// no script; every port on its own clock; blocks printed in order as soon as they can be; the
// progress on a terminal and nowhere else.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "../support/sim_process.h"
#include "cli/cli_output.h"
#include "cli/cli_sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using clitest::lines_of;
using clitest::parse_line;
using clitest::read_file;
using nlohmann::json;

// What a run printed, line by line, and whether the program was still running when each line
// of standard output had come.
struct StreamedRun {
    int exit_code = -1;
    std::vector<std::string> out_lines;
    std::vector<bool> running_at;  // per line of out_lines
    std::string err;               // all of it, as the terminal (or pipe) got it
};

// Runs solvanti-cli with standard error on a pseudo-terminal (`terminal`) or a pipe.
StreamedRun run_streamed(std::vector<std::string> args, const std::vector<std::string>& env,
                         bool terminal) {
    StreamedRun result;
    args.insert(args.begin(), clitest::cli_path());
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    int err_read = -1, err_write = -1;
    if (terminal) {
        err_read = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (err_read < 0 || grantpt(err_read) != 0 || unlockpt(err_read) != 0) return result;
        err_write = open(ptsname(err_read), O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return result;
        err_read = err[0];
        err_write = err[1];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write, STDERR_FILENO);
    std::vector<std::string> env_all;
    for (char** e = environ; *e != nullptr; ++e) env_all.emplace_back(*e);
    env_all.insert(env_all.end(), env.begin(), env.end());
    auto argv = testproc::argv_of(args);
    auto envp = testproc::argv_of(env_all);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err_write);
    if (rc != 0) return result;
    int status = 0;
    bool ended = false;
    const auto still_running = [&] {
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return !ended;
    };
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(clitest::kRunLimit_s);
    std::string pending;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err_read, POLLIN, 0}};
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && std::chrono::steady_clock::now() < until) {
        if (poll(fds, 2, 100) <= 0) {
            // A pseudo-terminal's reader sees no end of file while a child of the program
            // could hold it: the program's end is the end.
            if (!still_running() && fds[0].fd < 0) break;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            if (i == 1) {
                result.err.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            pending.append(buf, static_cast<std::size_t>(n));
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                result.out_lines.push_back(pending.substr(0, end));
                result.running_at.push_back(still_running());
                pending.erase(0, end + 1);
            }
        }
    }
    for (const pollfd& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    if (!ended) {
        if (std::chrono::steady_clock::now() >= until) kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

class CliBatch : public ::testing::Test {
  protected:
    // `sensors` simulated sensors in one simulator, serial numbers SV-01, SV-02, ..., each
    // reached by a link named sensor01, sensor02, ...; the 1-based ones in `silent` do not
    // answer.
    bool start(int sensors, std::set<int> silent = {}) {
        if (!testsim::simulator_built()) return false;
        dir_ = fs::temp_directory_path() /
               ("solvanti-cli-batch-" + std::to_string(getpid()) + "-" + testproc::test_dir_name());
        fs::create_directories(dir_);
        std::vector<std::string> options;
        for (int i = 1; i <= sensors; ++i) {
            char n[8];
            std::snprintf(n, sizeof n, "%02d", i);
            links_.push_back((dir_ / (std::string("sensor") + n)).string());
            options.insert(options.end(),
                           {"--sensor", std::string("serial=SV-") + n + ",link=" + links_.back() +
                                            (silent.count(i) ? ",fault=silent" : "")});
        }
        if (!sim_.start(options)) return false;
        return testproc::wait_for_paths(links_, 10.0);
    }
    void TearDown() override {
        sim_.kill_now();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    std::string ports(std::vector<int> which = {}) const {
        std::string list;
        if (which.empty()) {
            for (std::size_t i = 1; i <= links_.size(); ++i) which.push_back(static_cast<int>(i));
        }
        for (int i : which) list += (list.empty() ? "" : ",") + links_[i - 1];
        return list;
    }
    std::vector<std::string> env() const { return {"XDG_DATA_HOME=" + (dir_ / "data").string()}; }
    testproc::RunResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), clitest::cli_path());
        auto r = testproc::run(args, env(), clitest::kRunLimit_s);
        EXPECT_FALSE(r.timed_out) << "solvanti-cli did not end";
        return r;
    }

    testsim::SimProcess sim_;
    fs::path dir_;
    std::vector<std::string> links_;
};

std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename());
    return names;
}

TEST_F(CliBatch, TwentySensorsOneCommandEachIntoOneFolder) {
    ASSERT_TRUE(start(20, {13}));
    const std::string all = ports();
    const std::string failed_line =
        "solvanti-cli: 19 of 20 ports ok; failed: " + links_[12] + " no reply";
    // Identity.
    auto r = cli({"--port", all, "--json", "settings"});
    EXPECT_EQ(r.exit_code, 1);
    auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 21U) << r.out;
    for (int i = 0; i < 20; ++i) {
        const json j = parse_line(lines[i]);
        char serial[8];
        std::snprintf(serial, sizeof serial, "SV-%02d", i + 1);
        EXPECT_EQ(j["port"], links_[i]);  // in the order given
        EXPECT_EQ(j["serial_number"], i == 12 ? json(nullptr) : json(serial));
    }
    EXPECT_EQ(lines_of(r.err).back(), failed_line);

    // Backup: one profile per sensor, named by its serial number; none for the silent one.
    const fs::path lab = dir_ / "lab";
    r = cli({"--port", all, "profile-save", lab.string() + "/"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.err).back(), failed_line);
    std::set<std::string> expected;
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SV-%02d.json", i);
        if (i != 13) expected.insert(name);
    }
    EXPECT_EQ(files_in(lab), expected);
    const json profile = json::parse(read_file((lab / "SV-07.json").string()));
    EXPECT_EQ(profile["serial_number"], "SV-07");
    EXPECT_NE(r.out.find("file: " + (lab / "SV-07.json").string() + "\n"), std::string::npos);

    // One profile onto all of them.
    r = cli({"--port", all, "profile-apply", (lab / "SV-01.json").string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.err).back(), failed_line);

    // Each sensor against it.
    r = cli({"--port", all, "--json", "verify", (lab / "SV-01.json").string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.err).back(), failed_line);
    lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 21U) << r.out;
    EXPECT_EQ(parse_line(lines[19])["ok"], true) << lines[19];

    // Logs (an hour in the lab, a second and a half here): a file per sensor beside the
    // profiles; the silent one's by its port, its rows in it as failed.
    r = cli({"--port", all, "log", "--every", "0.5", "--for", "1.5", "--out", lab.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.err).back(), failed_line);
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SV-%02d.log", i);
        expected.insert(i == 13 ? "sensor13.log" : name);
    }
    EXPECT_EQ(files_in(lab), expected);
    const auto log = lines_of(read_file((lab / "SV-20.log").string()));
    ASSERT_EQ(log.size(), 5U) << read_file((lab / "SV-20.log").string());  // header, blank, rows
    EXPECT_EQ(log[2].rfind("1;", 0), 0U) << log[2];
    EXPECT_EQ(log[4].rfind("3;", 0), 0U) << log[4];
    const std::string silent_log = read_file((lab / "sensor13.log").string());
    EXPECT_NE(silent_log.find("Error"), std::string::npos) << silent_log;

    // A curve per sensor too, in the calibration file format.
    r = cli({"--port", ports({1, 2}), "curve-get", (dir_ / "curves").string() + "/"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(files_in(dir_ / "curves"), (std::set<std::string>{"SV-01.txt", "SV-02.txt"}));
    EXPECT_EQ(read_file((dir_ / "curves" / "SV-02.txt").string()).rfind("Line 1:0;0.0", 0), 0U);
}

// In log and measure every port keeps its own grid: the healthy ports have logged all their
// rows before the silent one has given up on its first.
TEST_F(CliBatch, ASilentSensorDelaysNoOtherRow) {
    ASSERT_TRUE(start(3, {2}));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"log", "--every", "0.5", "--count", "2"},
          std::vector<std::string>{"measure", "--every", "0.5", "--count", "2"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args{"--port", ports(), "--json"};
        args.insert(args.end(), command.begin(), command.end());
        const StreamedRun r = run_streamed(args, env(), false);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        ASSERT_EQ(r.out_lines.size(), 7U);  // 2 rows of 3 ports and the summary
        for (std::size_t i = 0; i < 6; ++i) {
            const json row = parse_line(r.out_lines[i]);
            // Rows of the silent port come last; the others as they came.
            EXPECT_EQ(row["port"] == links_[1], i >= 4) << r.out_lines[i];
            EXPECT_EQ(row["ok"], i < 4) << r.out_lines[i];
        }
        EXPECT_EQ(parse_line(r.out_lines[6])["summary"]["failed"][0]["port"], links_[1]);
        EXPECT_EQ(lines_of(r.err).back(),
                  "solvanti-cli: 2 of 3 ports ok; failed: " + links_[1] + " no reply");
    }
}

// A one-shot command keeps the order given, but the first port's block does not wait for the
// silent second one.
TEST_F(CliBatch, BlocksInTheOrderGivenEachAsSoonAsItCan) {
    ASSERT_TRUE(start(3, {2}));
    const StreamedRun r = run_streamed({"--port", ports(), "--json", "settings"}, env(), false);
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.out_lines.size(), 4U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parse_line(r.out_lines[i])["port"], links_[i]);
    }
    EXPECT_TRUE(r.running_at[0]) << "the first port's record came only at the end";
}

// scan too: its lines in the order given whatever order the probes end in, and on a
// terminal how far it is, none of it on standard output.
TEST_F(CliBatch, ScanKeepsTheOrderGivenAndSaysHowFarItIs) {
    ASSERT_TRUE(start(3, {1}));
    const StreamedRun r = run_streamed({"--port", ports(), "--json", "scan"}, env(), true);
    EXPECT_EQ(r.exit_code, 1) << "a port given has no sensor";
    ASSERT_EQ(r.out_lines.size(), 4U) << r.err;  // three ports and the summary
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parse_line(r.out_lines[i])["port"], links_[i]);
        EXPECT_EQ(r.out_lines[i].find("ports done"), std::string::npos);
    }
    EXPECT_EQ(parse_line(r.out_lines[0])["mode"], nullptr) << "the silent first port";
    EXPECT_NE(r.err.find(" of 3 ports done, "), std::string::npos) << r.err;
}

// On a terminal a run on several ports says how far it is; the JSON on standard output has
// nothing of it, and the line is gone before the summary.
TEST_F(CliBatch, ProgressOnATerminalAndNowhereElse) {
    ASSERT_TRUE(start(3, {2}));
    const StreamedRun r = run_streamed({"--port", ports(), "--json", "settings"}, env(), true);
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.out_lines.size(), 4U);
    for (const std::string& line : r.out_lines)
        EXPECT_EQ(line.find("ports done"), std::string::npos);
    EXPECT_NE(r.err.find("solvanti-cli: 2 of 3 ports done, 0 failed ("), std::string::npos)
        << r.err;
    // The terminal turns "\n" into "\r\n"; after the last "\r" it shows the summary alone.
    const std::string summary = "solvanti-cli: 2 of 3 ports ok; failed: " + links_[1] + " no reply";
    const std::size_t at = r.err.rfind(summary);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(at), summary + "\r\n");
    ASSERT_GE(at, 2U);
    EXPECT_EQ(r.err[at - 1], '\r');
    const std::size_t blanks = r.err.rfind('\r', at - 2);
    ASSERT_NE(blanks, std::string::npos);
    const std::string erased = r.err.substr(blanks + 1, at - 2 - blanks);
    EXPECT_FALSE(erased.empty());
    EXPECT_EQ(erased.find_first_not_of(' '), std::string::npos) << erased;

    // Not a terminal: not a character of it.
    const StreamedRun piped = run_streamed({"--port", ports(), "settings"}, env(), false);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("ports done"), std::string::npos) << piped.err;
}

}  // namespace
