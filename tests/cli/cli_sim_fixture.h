#pragma once
// Simulated sensors for solvanti-cli as a program: each a solvanti-sim on a pseudo-terminal
// with a fixed link path, steered through its standard input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/child_process.h"

namespace clitest {

namespace fs = std::filesystem;

// Where solvanti-cli and solvanti-sim were built: beside this test.
inline std::string bin_dir() {
    const char* d = std::getenv("SOLVANTI_BIN_DIR");
    if (d != nullptr && d[0] != '\0') return d;
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

inline std::string cli_path() {
    return bin_dir() + "/solvanti-cli";
}

// Far above the longest run a test makes (a silent port: two tries of 2.1 s).
constexpr double kRunLimit_s = 40.0;

struct Sim {
    std::string link;
    std::unique_ptr<testproc::Child> child;
    int out_fd = -1;
    int in_fd = -1;

    ~Sim() {
        child.reset();
        for (int fd : {out_fd, in_fd}) {
            if (fd >= 0) close(fd);
        }
    }
    // A control command on the simulator's standard input ("counts 99", "fault silent").
    void tell(const std::string& command) {
        const std::string line = command + "\n";
        ASSERT_EQ(write(in_fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // The answer ("ok ...") says the command took effect before the next request.
        std::string answer;
        char c = 0;
        while (read(out_fd, &c, 1) == 1) {
            if (c == '\n') {
                if (answer.rfind("ok", 0) == 0 || answer.rfind("error", 0) == 0) break;
                answer.clear();
                continue;
            }
            answer += c;
        }
        ASSERT_EQ(answer.rfind("ok", 0), 0U) << answer;
    }
};

class SimFixture : public ::testing::Test {
  protected:
    // Starts a steady simulator with these extra options; returns nullptr (test skipped or
    // failed) when it cannot.
    Sim* add_sim(const std::vector<std::string>& extra = {}) { return start_sim(extra, ""); }

    // Starts a steady simulator with several sensors on one line ("--bus slaves=LIST"), its
    // link in the bus description; "sensor N ..." steers the N-th of them.
    Sim* add_bus(const std::string& slaves, const std::vector<std::string>& extra = {}) {
        return start_sim(extra, slaves);
    }

  private:
    Sim* start_sim(const std::vector<std::string>& extra, const std::string& bus) {
        const std::string sim = bin_dir() + "/solvanti-sim";
        if (!fs::exists(sim)) {
            ADD_FAILURE() << "solvanti-sim is not built";
            return nullptr;
        }
        if (dir_.empty()) {
            dir_ = fs::temp_directory_path() / ("solvanti-cli-ops-" + std::to_string(getpid()) +
                                                "-" + testproc::test_dir_name());
            fs::create_directories(dir_);
        }
        auto s = std::make_unique<Sim>();
        s->link = (dir_ / ("sensor" + std::to_string(sims_.size() + 1))).string();
        std::vector<std::string> args{sim, "--steady"};
        if (bus.empty()) {
            args.insert(args.end(), {"--link", s->link});
        } else {
            args.insert(args.end(), {"--bus", "slaves=" + bus + ",link=" + s->link});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        s->child = std::make_unique<testproc::Child>(args, &s->out_fd, &s->in_fd);
        if (!s->child->started() || !testproc::wait_for_paths({s->link}, 10.0)) {
            ADD_FAILURE() << "the simulator made no link";
            return nullptr;
        }
        sims_.push_back(std::move(s));
        return sims_.back().get();
    }

  protected:
    void TearDown() override {
        sims_.clear();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // Backups go to a folder of the test's own, never to the user's.
    testproc::RunResult cli(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), cli_path());
        if (!dir_.empty()) env.insert(env.begin(), "XDG_DATA_HOME=" + (dir_ / "data").string());
        auto r = testproc::run(args, env, kRunLimit_s);
        EXPECT_FALSE(r.timed_out) << "solvanti-cli did not end";
        return r;
    }

    // Where the tool keeps its backups in these tests.
    fs::path backup_dir() const { return dir_ / "data" / "solvanti-config" / "backups"; }

    fs::path dir_;
    std::vector<std::unique_ptr<Sim>> sims_;
};

}  // namespace clitest
