// The window's logger against a sensor that answers every request 2.3, 3.2 or 4.5 s late (the
// fake sensor of tests/cli/late_sensor_test.py): no cell of the logger table and no field of
// the log file holds the answer of a command whose answer looks different. Real time.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/child_process.h"
#include "logger_fixture.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"

namespace logger_test {
namespace {

constexpr int kPort = 7;

// The fake sensor's counts, water content and temperature, and what each column may show: its
// own answer, or one of the same shape ("Error" when the reading failed, "" for a reading the
// stop cut off).
const std::set<std::string> kCounts = {"812", "Error", ""};
const std::set<std::string> kDecimals = {"23.45", "21.50", "12.00", "812", "Error", ""};

class LoggerAgainstALateSensor : public LoggerHarness,
                                 public ::testing::WithParamInterface<double> {
  protected:
    void SetUp() override {
        LoggerHarness::SetUp();
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        SetLocalTimeSource({});
        if (!testproc::on_path("python3")) GTEST_SKIP() << "python3 is not installed";
        link_ = (dir / "com").string();
        sensor_ = std::make_unique<testproc::Child>(std::vector<std::string>{
            "python3", std::string(SOLVANTI_SOURCE_DIR) + "/tests/cli/late_sensor_test.py",
            "--serve", std::to_string(GetParam()), link_});
        ASSERT_TRUE(testproc::wait_for_paths({link_}, 10.0)) << "the fake sensor made no device";
        setenv(("SOLVANTI_COM" + std::to_string(kPort)).c_str(), link_.c_str(), 1);
        SetCtrlVal(MainPanel, ComPortSelector, kPort);
    }
    void TearDown() override {
        sensor_.reset();
        LoggerHarness::TearDown();
    }
    std::string link_;
    std::unique_ptr<testproc::Child> sensor_;
};

TEST_P(LoggerAgainstALateSensor, NoCellOrFieldIsAnotherCommandsAnswer) {
    set_value(MeasurementPage, LogIntervalInput, 1.0);
    const std::filesystem::path path = dir / "late.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    press_start_stop();
    EXPECT_TRUE(run_ticks_until([&] { return rows() >= 3; }, 150.0)) << "the ticks did not come";
    press_start_stop();

    for (int index = 1; index <= rows(); ++index) {
        const std::vector<std::string> cells = row(index);
        EXPECT_EQ(kCounts.count(cells[3]), 1U) << "row " << index << ": " << cells[3];
        EXPECT_EQ(kDecimals.count(cells[4]), 1U) << "row " << index << ": " << cells[4];
        EXPECT_EQ(kDecimals.count(cells[5]), 1U) << "row " << index << ": " << cells[5];
    }
    // The file: index;date;time;counts;water;temperature, the decimals with a comma.
    std::istringstream file(read_bytes(path));
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 6U) << line;
        for (std::size_t f = 4; f < 6; ++f) {
            const auto comma = fields[f].find(',');
            if (comma != std::string::npos) fields[f][comma] = '.';
        }
        EXPECT_EQ(kCounts.count(fields[3]), 1U) << line;
        EXPECT_EQ(kDecimals.count(fields[4]), 1U) << line;
        EXPECT_EQ(kDecimals.count(fields[5]), 1U) << line;
        ++lines;
    }
    EXPECT_GE(lines, 2);
}

INSTANTIATE_TEST_SUITE_P(Delays, LoggerAgainstALateSensor, ::testing::Values(2.3, 3.2, 4.5),
                         [](const auto& info) {
                             std::string name = std::to_string(info.param).substr(0, 3);
                             name[1] = '_';
                             return "Late" + name + "s";
                         });

}  // namespace
}  // namespace logger_test
