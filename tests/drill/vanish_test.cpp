// The sensor unplugged and plugged in again: the simulator is killed (mid-operation, and
// between operations) and a new one starts on the same --link path, which SOLVANTI_COM7 names.
// The tool must end each operation within its worst case, red while the device is gone, and
// green again once it is back, with nothing left over from the old device.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "drill/drill_cases.h"
#include "link/child_process.h"
#include "support/sim_process.h"
#include "harness/app_harness.h"
#include "platform/clock.h"
#include "platform/panel_contract.h"
#include "platform/serial_backend.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSimPort = 7;

class DeviceVanishes : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        char pattern[] = "/tmp/solvanti-vanish-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        sim_ = std::make_unique<testsim::SimProcess>((dir_ / "com").string());
        setenv(("SOLVANTI_COM" + std::to_string(kSimPort)).c_str(), sim_->link().c_str(), 1);
        set_value(MainPanel, ComPortSelector, kSimPort);
    }
    void TearDown() override {
        sim_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        AppHarness::TearDown();
    }

    // Seconds the click blocked.
    double timed_click(int panel, int control) {
        const auto start = std::chrono::steady_clock::now();
        click(panel, control);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    fs::path dir_;
    std::unique_ptr<testsim::SimProcess> sim_;
};

TEST_F(DeviceVanishes, KilledBetweenOperationsThenANewOneOnTheSamePath) {
    ASSERT_TRUE(sim_->start());
    click(MeasurementPage, SingleMeasurementButton);
    ASSERT_EQ(status_text(), "OK!");
    const std::string counts = text(MeasurementPage, CountsDisplay);

    sim_->kill_now();
    // The link is dangling or gone: every open fails at once.
    const double gone_s = timed_click(MeasurementPage, SingleMeasurementButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(led_colour(), kColourError);
    for (int display : {CountsDisplay, WaterContentDisplay, TemperatureDisplay,
                        SupplyVoltageDisplay}) {
        EXPECT_EQ(text(MeasurementPage, display), "Error!");
    }
    EXPECT_LE(gone_s, 4 * drill::kFramedExchange_s + drill::kMargin_s);
    click(ModbusPage, ReadCountsButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "");  // the request could not be sent

    ASSERT_TRUE(sim_->start());
    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    EXPECT_EQ(text(MeasurementPage, CountsDisplay), counts);
    std::printf("[ drill    ] device gone: single measurement ended red after %.2f s\n", gone_s);
}

TEST_F(DeviceVanishes, KilledWhileTheToolWaitsForItsReply) {
    ASSERT_TRUE(sim_->start({"--fault", "silent"}));
    // Pulled 1 s into a settings read (its first command is waiting for a reply) and plugged in
    // again, healthy, soon after.
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sim_->kill_now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)sim_->start();
    });
    const double elapsed_s = timed_click(SettingsPage, ReadSettingsButton);
    unplug.join();
    EXPECT_LE(elapsed_s, 5 * drill::kFramedExchange_s + drill::kMargin_s);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "Error!");
    EXPECT_FALSE(dimmed(SettingsPage, ReadSettingsButton));
    // Each later row holds "Error!" while the device is gone, or the new device's reply.
    const char* healthy[] = {"V1.03", "SV23-000457", "Solvanti SMS-1", "12", "00A3C1"};
    for (int row = 2; row <= 5; ++row) {
        const std::string value = cell(SettingsPage, SettingsTable, 2, row);
        EXPECT_TRUE(value == "Error!" || value == healthy[row - 1]) << row << ": " << value;
    }

    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "V1.03");
    std::printf("[ drill    ] device pulled mid-read: settings read ended red after %.2f s\n",
                elapsed_s);
}

}  // namespace
