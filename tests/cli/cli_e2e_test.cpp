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
#include "sim/faults.h"
#include "support/sim_process.h"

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
        if (!testsim::simulator_built()) GTEST_SKIP() << "solvanti-sim is not built";
        dir_ = fs::temp_directory_path() /
               ("solvanti-cli-e2e-" + std::to_string(getpid()) + "-" + testproc::test_dir_name());
        fs::create_directories(dir_);
        link_ = (dir_ / "sensor").string();
        sim_ = std::make_unique<testsim::SimProcess>(link_);
        ASSERT_TRUE(sim_->start(extra)) << "the simulator made no link";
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

    void stop_sim() { sim_.reset(); }

    fs::path dir_;
    std::string link_;
    std::unique_ptr<testsim::SimProcess> sim_;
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

// What `zeta GetCounts!` ends with against each fault of the simulator's own list: the error
// line, or a number. A fault added to the simulator fails here until it has its row.
struct FaultOutcome {
    std::string_view fault;
    std::vector<std::string> errors;  // empty: the counts are printed
};

const FaultOutcome kFaultOutcomes[] = {
    {"none", {}},
    {"silent", {"error: -4 no start byte or wrong Modbus CRC\n"}},
    {"bad_check_value", {"error: -5 wrong check value\n"}},
    {"check_value_swapped", {"error: -5 wrong check value\n"}},
    {"noise_before_frame", {}},
    {"endless_noise", {"error: -4 no start byte or wrong Modbus CRC\n"}},
    {"truncated_frame", {"error: -5 wrong check value\n"}},
    {"oversized_length", {"error: -5 wrong check value\n"}},
    // Both answers come after the time-out and are thrown away: never one for another command.
    {"late_reply", {"error: -4 no start byte or wrong Modbus CRC\n"}},
    {"first_try_unanswered", {}},
    // Both tries of the one exchange are lost.
    {"first_two_unanswered", {"error: -4 no start byte or wrong Modbus CRC\n"}},
    // Modbus faults: framed replies are normal.
    {"wrong_slave", {}},
    {"exception_response", {}},
    // The first reply is cut and the device goes for 1 s: the retry finds no port, or the cut
    // frame fails its check.
    {"disconnect_mid_frame",
     {"error: -1 port not opened\n", "error: -5 wrong check value\n",
      "error: -4 no start byte or wrong Modbus CRC\n"}},
    // Only a curve read back after "SetCPs!" shows it: the counts are normal.
    {"stores_other_curve", {}},
    {"refuses_curve", {}},
};

class CliAgainstEveryFault : public CliAgainstSim,
                             public ::testing::WithParamInterface<std::string_view> {};

TEST_P(CliAgainstEveryFault, GetCountsEndsAsTheFaultDemands) {
    const std::string_view fault = GetParam();
    const FaultOutcome* outcome = nullptr;
    for (const FaultOutcome& o : kFaultOutcomes) {
        if (o.fault == fault) outcome = &o;
    }
    ASSERT_NE(outcome, nullptr) << "no expected outcome for the fault " << fault;
    // The timing faults meet a line as slow as a real one.
    std::vector<std::string> args{"--fault", std::string(fault)};
    if (fault == "late_reply" || fault == "truncated_frame") args.push_back("--pace");
    START_SIM(args);
    const auto r = cli({"--port", "5", "zeta", "GetCounts!"});
    if (outcome->errors.empty()) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "812\n");
        return;
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    bool known = false;
    for (const std::string& e : outcome->errors) known = known || r.err == e;
    EXPECT_TRUE(known) << r.err;
}

std::vector<std::string_view> every_fault() {
    std::vector<std::string_view> names;
    for (const auto& f : solvanti::sim::kFaults) names.push_back(f.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Faults, CliAgainstEveryFault, ::testing::ValuesIn(every_fault()),
                         [](const auto& info) { return std::string(info.param); });

// A sensor that answers from its second exchange on: the run fails where both tries of the
// first command go unanswered, and --retry runs the port again and gets every answer.
TEST_F(CliAgainstSim, RetryGetsTheAnswersOfASensorThatAnswersOnlyFromItsSecondExchangeOn) {
    START_SIM({"--fault", "first_two_unanswered"});
    const std::string settings =
        "firmware_version: V1.03\nserial_number: SV23-000457\nidn: Solvanti SMS-1\n"
        "family_id: 12\nzeta_address: 00A3C1\n";

    auto r = cli({"--port", "5", "settings"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out,
              "firmware_version: -\nserial_number: -\nidn: -\nfamily_id: -\nzeta_address: -\n");
    EXPECT_EQ(r.err, "solvanti-cli: no reply from " + link_ + " within 2.0 s\n");

    ASSERT_TRUE(sim_->command("fault first_two_unanswered"));
    r = cli({"--port", "5", "--retry", "1", "settings"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, settings);
    EXPECT_EQ(r.err, "solvanti-cli: no reply from " + link_ +
                         " within 2.0 s; trying COM5 again (retry 1 of 1)\n");
}

TEST_F(CliAgainstSim, ASensorInFramedModeDoesNotAnswerModbus) {
    START_SIM();
    const auto r = cli({"--port", "5", "modbus", "read", "253", "3"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: -3 reply incomplete\n");
}

// A sensor that answers after the time-out: no call prints an answer to another command, also
// when the next call follows at once, framed and Modbus.
TEST_F(CliAgainstSim, ALateAnswerIsNeverPrintedByTheNextCall) {
    START_SIM({"--pace", "--fault", "late_reply"});
    auto r = cli({"--port", "5", "zeta", "GetIDN!"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(sim_->command("fault none"));
    r = cli({"--port", "5", "zeta", "GetCounts!"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "812\n");

    ASSERT_TRUE(sim_->command("mode modbus"));
    ASSERT_TRUE(sim_->command("fault late_reply"));
    r = cli({"--port", "5", "modbus", "read", "1", "0"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: -3 reply incomplete\n");
    ASSERT_TRUE(sim_->command("fault none"));
    r = cli({"--port", "5", "modbus", "read", "1", "3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "812\n");
}

// The sensor's exception and another slave's response, as the CLI names them.
TEST_F(CliAgainstSim, ModbusRefusalsAreNamed) {
    START_SIM();
    ASSERT_TRUE(sim_->command("mode modbus"));
    auto r = cli({"--port", "5", "modbus", "read", "1", "2"});  // unused, read as 0
    EXPECT_EQ(r.out, "0\n");
    r = cli({"--port", "5", "modbus", "read", "1", "4"});
    EXPECT_EQ(r.exit_code, 3);  // the slave answered: with its refusal
    EXPECT_EQ(r.err, "error: -3 exception 2: illegal data address\n");
    r = cli({"--port", "5", "modbus", "write", "1", "4", "9"});  // not at the service address
    EXPECT_EQ(r.err, "error: -3 exception 2: illegal data address\n");
    r = cli({"--port", "5", "modbus", "write", "253", "4", "0"});
    EXPECT_EQ(r.err, "error: -3 exception 3: illegal data value\n");
    ASSERT_TRUE(sim_->command("fault wrong_slave"));
    r = cli({"--trace", "--port", "5", "modbus", "read", "1", "3"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("RX: 02 03 02 03 2C"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: -3 response from another slave or to another function\n"),
              std::string::npos)
        << r.err;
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
