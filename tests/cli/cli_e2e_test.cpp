// solvanti-cli as a user runs it, against the simulated sensor on a pseudo-terminal: both
// protocols, the switch between them, the sensor's misbehaviour, and bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "link/child_process.h"

namespace {

namespace fs = std::filesystem;

// Where solvanti-cli and solvanti-sim were built: beside this test.
std::string bin_dir() {
    const char* d = std::getenv("SOLVANTI_BIN_DIR");
    if (d != nullptr && d[0] != '\0') return d;
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

constexpr double kRunLimit_s = 30.0;  // far above the 4.2 s of two silent tries

// Starts the simulator; a test without one ends here (skipped or failed).
#define START_SIM(...)                                \
    do {                                              \
        start_sim(__VA_ARGS__);                       \
        if (IsSkipped() || HasFatalFailure()) return; \
    } while (0)

class CliAgainstSim : public ::testing::Test {
  protected:
    void start_sim(const std::vector<std::string>& extra = {}) {
        const std::string sim = bin_dir() + "/solvanti-sim";
        if (!fs::exists(sim)) GTEST_SKIP() << "solvanti-sim is not built";
        dir_ = fs::temp_directory_path() /
               ("solvanti-cli-e2e-" + std::to_string(getpid()) + "-" + testproc::test_dir_name());
        fs::create_directories(dir_);
        link_ = (dir_ / "sensor").string();
        std::vector<std::string> args{sim, "--link", link_, "--steady"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The sim prints its device on stdout (the link is what we use) and serves until its
        // stdin ends: both are pipes held here.
        sim_ = std::make_unique<testproc::Child>(args, &out_fd_, &in_fd_);
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(testproc::wait_for_paths({link_}, 10.0)) << "the simulator made no link";
    }

    void TearDown() override {
        stop_sim();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    testproc::RunResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), bin_dir() + "/solvanti-cli");
        auto r = testproc::run(args, {"SOLVANTI_COM5=" + link_}, kRunLimit_s);
        EXPECT_FALSE(r.timed_out) << "solvanti-cli did not end";
        return r;
    }

    void stop_sim() {
        sim_.reset();
        for (int* fd : {&out_fd_, &in_fd_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

    fs::path dir_;
    std::string link_;
    std::unique_ptr<testproc::Child> sim_;
    int out_fd_ = -1;
    int in_fd_ = -1;
};

const std::regex kNumberLine("[0-9]+\n");

TEST_F(CliAgainstSim, FramedCommandsGetTheirReplies) {
    START_SIM();
    auto r = cli({"--port", "5", "zeta", "GetCounts!"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, kNumberLine)) << r.out;
    EXPECT_EQ(r.err, "");

    r = cli({"--port", "5", "zeta", "SetIDN!TEST-42"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "TEST-42\n");
    r = cli({"--port", "5", "zeta", "GetIDN!"});
    EXPECT_EQ(r.out, "TEST-42\n");
}

TEST_F(CliAgainstSim, TraceShowsTheFramesBothWays) {
    START_SIM();
    const auto r = cli({"--trace", "--port", "5", "zeta", "GetCounts!"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.rfind("TX: 81 00 00 00 00 FE FE FE FE 00 0A 47 65 74 43 6F 75 6E 74 73 21 6E "
                          "DA\nRX: 81 ",
                          0),
              0U)
        << r.err;
}

TEST_F(CliAgainstSim, SwitchToModbusAndBack) {
    START_SIM();
    const auto counts = cli({"--port", "5", "zeta", "GetCounts!"});
    ASSERT_EQ(counts.exit_code, 0) << counts.err;

    // The sensor answers nothing to the switch: the framed exchange fails as it must.
    auto r = cli({"--port", "5", "zeta", "SwitchToModbus!"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: -4 no start byte or wrong Modbus CRC\n");

    // Steady readings: Modbus gives the same counts the framed reply gave.
    r = cli({"--port", "5", "modbus", "read", "253", "3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, counts.out);

    r = cli({"--port", "5", "modbus", "write-multiple", "253", "5", "0x5A45", "0x5441"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "5 2\n");

    r = cli({"--port", "5", "zeta", "GetCounts!"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, counts.out);
}

TEST_F(CliAgainstSim, ModeSelectRequestReturnsToFramedMode) {
    START_SIM();
    auto r = cli({"--port", "5", "zeta", "--no-reply", "SwitchToModbus!"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = cli({"--trace", "--port", "5", "modbus", "select-zeta"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "TX: FD 10 00 05 00 02 04 5A 45 54 41 F2 3E\n");
    r = cli({"--port", "5", "zeta", "GetCounts!"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, kNumberLine)) << r.out;
}

TEST_F(CliAgainstSim, ModbusAddressChangeTakesEffect) {
    START_SIM();
    ASSERT_EQ(cli({"--port", "5", "zeta", "--no-reply", "SwitchToModbus!"}).exit_code, 0);
    auto r = cli({"--port", "5", "modbus", "write", "253", "4", "17"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "4 17\n");
    r = cli({"--port", "5", "modbus", "read", "17", "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, kNumberLine)) << r.out;
}

struct FaultCase {
    const char* fault;
    std::vector<std::string> args;
    const char* err;
};

class CliAgainstFaultySim : public CliAgainstSim,
                            public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CliAgainstFaultySim, FailsWithTheCodeOfTheFault) {
    const FaultCase& c = GetParam();
    START_SIM({"--fault", c.fault});
    std::vector<std::string> args{"--port", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cli(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
}

const std::vector<std::string> kGetCounts{"zeta", "GetCounts!"};

INSTANTIATE_TEST_SUITE_P(
    Faults, CliAgainstFaultySim,
    ::testing::Values(
        FaultCase{"bad_check_value", kGetCounts, "error: -5 wrong check value\n"},
        FaultCase{"check_value_swapped", kGetCounts, "error: -5 wrong check value\n"},
        FaultCase{"truncated_frame", kGetCounts, "error: -5 wrong check value\n"},
        FaultCase{"oversized_length", kGetCounts, "error: -5 wrong check value\n"},
        FaultCase{"endless_noise", kGetCounts, "error: -4 no start byte or wrong Modbus CRC\n"},
        FaultCase{"silent", kGetCounts, "error: -4 no start byte or wrong Modbus CRC\n"},
        // A sensor in framed mode does not answer Modbus.
        FaultCase{"none", {"modbus", "read", "253", "3"}, "error: -3 reply incomplete\n"}),
    [](const auto& info) { return std::string(info.param.fault); });

TEST_F(CliAgainstSim, NoisyOrLateFirstTryStillSucceeds) {
    for (const char* fault : {"noise_before_frame", "first_try_unanswered"}) {
        SCOPED_TRACE(fault);
        stop_sim();
        START_SIM({"--fault", fault});
        const auto r = cli({"--port", "5", "zeta", "GetCounts!"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, kNumberLine)) << r.out;
    }
}

TEST(CliBadInput, NeverCrashesOrHangs) {
    const std::string cli_path = bin_dir() + "/solvanti-cli";
    ASSERT_TRUE(fs::exists(cli_path));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* err_start;
    };
    const std::vector<Case> cases = {
        {{}, 2, "solvanti-cli: "},
        {{"--port", "5"}, 2, "solvanti-cli: "},
        {{"--port", "5", "zeta", std::string(100000, 'A')}, 2, "solvanti-cli: "},
        {{"--port", "5", "modbus", "read", "1", "99999999999999999999999"}, 2, "solvanti-cli: "},
        {{"--port", "5", "modbus", "write", "x", "y", "z"}, 2, "solvanti-cli: "},
        {{"--port", "\xff\xfe", "zeta", "X"}, 2, "solvanti-cli: "},
        // Nothing behind the port: the open fails at once.
        {{"--port", "5", "zeta", "GetCounts!"}, 1, "error: -1 port not opened\n"},
        {{"--port", "5", "modbus", "read", "1", "3"}, 1, "error: -1 port not opened\n"},
        {{"--port", "6", "modbus", "select-zeta"}, 1, "error: -1 port not opened\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{cli_path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = testproc::run(
            args, {"SOLVANTI_COM5=/nonexistent/solvanti-port", "SOLVANTI_COM6=/dev/null/x"},
            kRunLimit_s);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err.rfind(c.err_start, 0), 0U) << r.err;
        if (c.exit_code == 2) {
            EXPECT_NE(r.err.find("usage: solvanti-cli"), std::string::npos);
        }
    }
    const auto help = testproc::run({cli_path, "--help"}, {}, kRunLimit_s);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: solvanti-cli", 0), 0U);
}

}  // namespace
