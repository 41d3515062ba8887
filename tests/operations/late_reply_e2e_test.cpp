// The window against a sensor that answers every request 2.3, 3.2 or 4.5 s late (a fake sensor
// of its own, tests/cli/late_sensor_test.py): reading the settings and a measurement back to
// back, no cell or display may hold the answer of a command whose answer looks different.
// Real time: up to a minute each.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "harness/app_harness.h"
#include "link/child_process.h"
#include "panel/panel_contract.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPort = 7;

class LateSensorWindow : public harness::AppHarness, public ::testing::WithParamInterface<double> {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        // The real line and real time, for this test only.
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        if (!testproc::on_path("python3")) GTEST_SKIP() << "python3 is not installed";
        dir_ = fs::temp_directory_path() /
               ("solvanti-late-" + std::to_string(getpid()) + "-" + testproc::test_dir_name());
        fs::create_directories(dir_);
        link_ = (dir_ / "com").string();
        sensor_ = std::make_unique<testproc::Child>(std::vector<std::string>{
            "python3", std::string(SOLVANTI_SOURCE_DIR) + "/tests/cli/late_sensor_test.py",
            "--serve", std::to_string(GetParam()), link_});
        ASSERT_TRUE(testproc::wait_for_paths({link_}, 10.0)) << "the fake sensor made no device";
        setenv(("SOLVANTI_COM" + std::to_string(kPort)).c_str(), link_.c_str(), 1);
        set_value(MainPanel, ComPortSelector, kPort);
    }
    void TearDown() override {
        sensor_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        AppHarness::TearDown();
    }

    fs::path dir_;
    std::string link_;
    std::unique_ptr<testproc::Child> sensor_;
};

// The fake sensor's answers, and which of them each value may be: its own, or one of the same
// shape ("Error!" when the exchange failed).
const std::set<std::string> kAnyButTheCurve = {"V1.03",  "SV23-000457", "Probe North 3", "0C",
                                               "00A3C1", "812",         "23.45",         "21.50",
                                               "12.00",  "Error!"};
const std::set<std::string> kDecimals = {"23.45", "21.50", "12.00", "812", "Error!"};

TEST_P(LateSensorWindow, NoValueIsAnotherCommandsAnswerWhereTheShapesDiffer) {
    click(SettingsPage, ReadSettingsButton);
    const std::string settings_log = text(CommPanel, CommLog);
    click(MeasurementPage, SingleMeasurementButton);
    const std::string measure_log = text(CommPanel, CommLog);

    const std::set<std::string> allowed_in_row[] = {
        kAnyButTheCurve,                    // firmware version
        kAnyButTheCurve,                    // serial number
        kAnyButTheCurve,                    // IDN
        {"0C", "Error!"},                   // family id
        {"00A3C1", "0C", "812", "Error!"},  // Zeta address
    };
    for (int row = 1; row <= 5; ++row) {
        const std::string value = cell(SettingsPage, SettingsTable, 2, row);
        EXPECT_EQ(allowed_in_row[row - 1].count(value), 1U)
            << "row " << row << ": \"" << value << "\"\n"
            << settings_log;
    }
    EXPECT_EQ(text(MeasurementPage, CountsDisplay) == "812" ||
                  text(MeasurementPage, CountsDisplay) == "Error!",
              true)
        << text(MeasurementPage, CountsDisplay) << "\n"
        << measure_log;
    for (int display : {WaterContentDisplay, TemperatureDisplay, SupplyVoltageDisplay}) {
        const std::string value = text(MeasurementPage, display);
        EXPECT_EQ(kDecimals.count(value), 1U) << "\"" << value << "\"\n" << measure_log;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, LateSensorWindow, ::testing::Values(2.3, 3.2, 4.5),
                         [](const auto& info) {
                             std::string name = std::to_string(info.param).substr(0, 3);
                             name[1] = '_';
                             return "Late" + name + "s";
                         });

}  // namespace
