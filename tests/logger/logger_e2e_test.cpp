// The whole program against solvanti-sim on a pseudo-terminal: real serial port, real clock,
// real file. Logs a few ticks into a file, stops, and reads the file back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "link/child_process.h"
#include "logger_fixture.h"
#include "platform/clock.h"
#include "platform/port_lock.h"
#include "platform/serial_backend.h"
#include "support/sim_process.h"

namespace logger_test {
namespace {

constexpr int kSimPort = 7;

class LoggerAgainstSimulator : public LoggerHarness {
  protected:
    void SetUp() override {
        LoggerHarness::SetUp();
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        SetLocalTimeSource({});
    }
};

TEST_F(LoggerAgainstSimulator, LogsTicksIntoAFile) {
    testsim::SimProcess sim;
    ASSERT_TRUE(sim.start()) << "solvanti-sim did not start";
    setenv(("SOLVANTI_COM" + std::to_string(kSimPort)).c_str(), sim.device().c_str(), 1);
    SetCtrlVal(MainPanel, ComPortSelector, kSimPort);
    set_value(MeasurementPage, LogIntervalInput, 0.2);
    const std::filesystem::path path = dir / "sim.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());

    const int logged = log_rows(3);
    ASSERT_GE(logged, 3);
    const std::regex date(R"(\d\d\.\d\d\.\d{4})"), time(R"(\d\d:\d\d:\d\d)");
    for (int index = 1; index <= logged; ++index) {
        const std::vector<std::string> cells = row(index);
        EXPECT_EQ(cells[0], std::to_string(index));
        EXPECT_TRUE(std::regex_match(cells[1], date)) << cells[1];
        EXPECT_TRUE(std::regex_match(cells[2], time)) << cells[2];
        EXPECT_EQ(cells[3], "812");
        EXPECT_TRUE(std::regex_match(cells[4], std::regex(R"(\d+\.\d\d)"))) << cells[4];
        EXPECT_EQ(cells[5], "21.50");
    }

    // Each row's own texts, with the decimal comma in fields 5 and 6, one CR LF line each.
    std::string expected = kHeaderBlock;
    for (int index = 1; index <= logged; ++index) {
        const std::vector<std::string> cells = row(index);
        std::string water = cells[4];
        water[water.find('.')] = ',';
        expected += cells[0] + ";" + cells[1] + ";" + cells[2] + ";812;" + water + ";21,50\r\n";
    }
    EXPECT_EQ(read_bytes(path), expected);
}

// Logging on a port another program has (here a lock file of the convention): the rows say
// "Error" and the status says who has the port, red; once the port is free the rows fill and
// the status says logging again.
TEST_F(LoggerAgainstSimulator, APortInUseIsShownRedUntilItIsFree) {
    testsim::SimProcess sim;
    ASSERT_TRUE(sim.start()) << "solvanti-sim did not start";
    const std::string dir_of_locks = solvanti::serial::uucp_lock_dir();
    if (dir_of_locks.empty()) GTEST_SKIP() << "neither /run/lock nor /var/lock takes files here";
    const std::string lock_file =
        dir_of_locks + "/" +
        solvanti::serial::uucp_lock_name(std::filesystem::canonical(sim.device()).string());
    testproc::Child other({"sleep", "60"});
    ASSERT_TRUE(other.started());
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(other.pid()));
    std::ofstream(lock_file) << pid;
    setenv(("SOLVANTI_COM" + std::to_string(kSimPort)).c_str(), sim.device().c_str(), 1);
    SetCtrlVal(MainPanel, ComPortSelector, kSimPort);
    set_value(MeasurementPage, LogIntervalInput, 0.2);

    press_start_stop();
    ASSERT_TRUE(run_until_rows(2));
    EXPECT_EQ(row(1)[3], "Error");
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(text(MainPanel, StatusDetail),
              "Logging: COM 7 is in use by sleep (pid " + std::to_string(other.pid()) + ")");

    other.stop();  // its lock is stale now
    const int before = rows();
    ASSERT_TRUE(run_until_rows(before + 2));
    press_start_stop();
    EXPECT_EQ(row(rows())[3], "812");
    // The red line went with the port's owner; the stop says what it did.
    EXPECT_EQ(text(MainPanel, StatusDetail).rfind("Stop logging: OK, ", 0), 0u)
        << text(MainPanel, StatusDetail);
    std::error_code ec;
    std::filesystem::remove(lock_file, ec);
}

}  // namespace
}  // namespace logger_test
