// The sensor unplugged and plugged in again: the simulator is killed (mid-operation, and
// between operations) and a new one starts on the same --link path, which SOLVANTI_COM7 names.
// The tool must end each operation within its worst case, red while the device is gone, and
// green again once it is back, with nothing left over from the old device.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "drill/drill_cases.h"
#include "harness/app_harness.h"
#include "link/child_process.h"
#include "logger/logger_state.h"
#include "panel/panel_contract.h"
#include "support/sim_on_port.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSimPort = 7;

class DeviceVanishes : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        use_real_line_and_clock();
        line_ = std::make_unique<testsupport::SimOnComPort>(kSimPort, "solvanti-vanish");
        dir_ = line_->dir();
        sim_ = &line_->sim();
        set_value(MainPanel, ComPortSelector, kSimPort);
    }
    void TearDown() override {
        line_.reset();
        AppHarness::TearDown();
    }

    // Seconds the click blocked.
    double timed_click(int panel, int control) {
        const auto start = std::chrono::steady_clock::now();
        click(panel, control);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::unique_ptr<testsupport::SimOnComPort> line_;
    fs::path dir_;
    testsim::SimProcess* sim_ = nullptr;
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
    for (int display :
         {CountsDisplay, WaterContentDisplay, TemperatureDisplay, SupplyVoltageDisplay}) {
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

// Another program on a pseudo-terminal: the test holds its master side and reads what arrives
// at its terminal.
class OtherProgramsPty {
  public:
    // Takes exactly the pty that `path` ("/dev/pts/N") names, asking the kernel for ptys until
    // it hands out that number (it gives the lowest free one); false when it never does.
    bool take(const std::string& path) {
        std::vector<int> others;
        for (int i = 0; i < 256 && master_ < 0; ++i) {
            const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0) break;
            char name[64];
            if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
                close(fd);
                break;
            }
            if (path == name) {
                master_ = fd;
            } else {
                others.push_back(fd);
            }
        }
        for (int fd : others) close(fd);
        if (master_ >= 0) tcgetattr(master_, &settings_);
        return master_ >= 0;
    }
    ~OtherProgramsPty() {
        if (master_ >= 0) close(master_);
    }
    // Every byte written to its terminal so far.
    std::string received() {
        std::string bytes;
        char buffer[256];
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    // Whether its line settings are still those it had: nobody configured its line.
    bool settings_untouched() const {
        termios now{};
        if (tcgetattr(master_, &now) != 0) return false;
        return now.c_iflag == settings_.c_iflag && now.c_oflag == settings_.c_oflag &&
               now.c_cflag == settings_.c_cflag && now.c_lflag == settings_.c_lflag &&
               cfgetospeed(&now) == cfgetospeed(&settings_);
    }

  private:
    int master_ = -1;
    termios settings_{};
};

TEST_F(DeviceVanishes, LoggingNeverWritesToTheProgramThatGetsTheKilledSensorsPty) {
    ASSERT_TRUE(sim_->start());
    set_value(MeasurementPage, LogIntervalInput, 0.2);
    set_value(MeasurementPage, LogFilePathDisplay, "no file selected");
    auto rows = [&] {
        int n = 0;
        GetNumTableRows(MeasurementPage, LoggerTable, n);
        return n;
    };
    auto counts = [&](int row) { return cell(MeasurementPage, LoggerTable, 4, row); };
    // Runs the ticks (their table calls come here) until done() or 60 s.
    auto run_until = [&](auto done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool met = false;
        WaitWhileServicingCalls([&] {
            met = done();
            return met || std::chrono::steady_clock::now() > limit;
        });
        return met;
    };
    // A row is finished once its temperature cell is filled.
    auto finished = [&](int row) { return !cell(MeasurementPage, LoggerTable, 6, row).empty(); };

    click(MeasurementPage, StartStopLoggingButton);
    ASSERT_EQ(logging_active, 1);
    ASSERT_TRUE(run_until([&] { return rows() >= 1 && finished(1); }));
    ASSERT_NE(counts(1), "Error");
    std::error_code ec;
    const std::string pty = fs::read_symlink(sim_->link(), ec).string();
    ASSERT_TRUE(pty.starts_with("/dev/pts/")) << pty;

    sim_->kill_hard();
    ASSERT_TRUE(fs::is_symlink(sim_->link())) << "the link is left behind, dangling";
    // The tool has seen its sensor gone: a finished row with Error.
    int seen = 0;
    ASSERT_TRUE(run_until([&] {
        for (int r = rows(); r >= 1; --r) {
            if (finished(r) && counts(r) == "Error") {
                seen = r;
                return true;
            }
        }
        return false;
    }));

    // Another process on this machine may hold the number for a moment; it is asked again for
    // up to 10 s before the case is given up as one this machine cannot set up now.
    OtherProgramsPty other;
    bool taken = false;
    for (int i = 0; i < 100 && !(taken = other.take(pty)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!taken) {
        click(MeasurementPage, StartStopLoggingButton);
        GTEST_SKIP() << "another process holds " << pty << "; the hazard cannot be set up now";
    }
    ASSERT_TRUE(fs::exists(sim_->link())) << "the old link now leads to the other program";
    const int before = rows();
    ASSERT_TRUE(run_until([&] { return rows() >= before + 2 && finished(before + 2); }));
    EXPECT_EQ(counts(before + 2), "Error");
    EXPECT_EQ(other.received(), "");
    EXPECT_TRUE(other.settings_untouched());

    ASSERT_TRUE(sim_->start());
    const int back_at = rows();
    ASSERT_TRUE(run_until([&] { return rows() >= back_at + 2 && finished(back_at + 2); }));
    int first_ok = 0;
    for (int r = back_at; r <= rows() && first_ok == 0; ++r) {
        if (finished(r) && counts(r) != "Error") first_ok = r;
    }
    ASSERT_NE(first_ok, 0) << "the restarted sensor was never reached";
    EXPECT_LE(first_ok, back_at + 2) << "reached only after more than two ticks";
    EXPECT_NE(cell(MeasurementPage, LoggerTable, 5, back_at + 2), "Error");

    click(MeasurementPage, StartStopLoggingButton);
    EXPECT_EQ(other.received(), "") << "nothing may ever reach the other program's terminal";
    EXPECT_TRUE(other.settings_untouched());
    std::printf("[ drill    ] sensor killed while logging (gone from row %d), back on row %d\n",
                seen, first_ok);
}

}  // namespace
