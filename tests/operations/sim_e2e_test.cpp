// The operations end to end: the real window, the real serial layer and clock, and the
// simulator on a pseudo-terminal as COM 7. Real time: a few seconds each.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/app_harness.h"
#include "link/child_process.h"
#include "panel/panel_contract.h"
#include "platform/port_lock.h"
#include "support/sim_on_port.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// The expected texts below spell this number out as "COM 7", so they have to change along with it.
constexpr int kSimPort = 7;

// SetUp only prepares the port. Each test calls start_sim itself, because the simulator's options
// differ between tests.
class SimEndToEnd : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        // A skip returns from SetUp here and the test body does not run, but TearDown still does.
        // It then finds line_ empty, and resetting an empty pointer does nothing.
        if (!testsim::simulator_built()) GTEST_SKIP() << "solvanti-sim is not built";
        // From here on a reply that never comes costs real waiting time, not steps of a virtual
        // clock.
        use_real_line_and_clock();
        line_ = std::make_unique<testsupport::SimOnComPort>(kSimPort, "solvanti-ops-e2e");
        dir_ = line_->dir();
        link_ = line_->link();
        set_value(MainPanel, ComPortSelector, kSimPort);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the simulator's port goes first, the window's
        // harness after it.
        line_.reset();
        AppHarness::TearDown();
    }
    // The extra arguments go to the simulator as they are: none for a sensor that answers
    // normally, "--fault silent" for one that never replies.
    void start_sim(std::vector<std::string> extra) {
        ASSERT_TRUE(line_->sim().start(extra)) << "the simulator made no device";
        sim_ = &line_->sim();
    }

    std::unique_ptr<testsupport::SimOnComPort> line_;
    fs::path dir_;
    std::string link_;
    testsim::SimProcess* sim_ = nullptr;
};

// The steps build on each other, because one simulator runs throughout and keeps its IDN, protocol
// and Modbus address from click to click. Moving or removing a step changes what the later ones
// find.
TEST_F(SimEndToEnd, ATechniciansSessionThroughBothProtocols) {
    start_sim({});

    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "V1.03");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 2), "SV23-000457");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 3), "Solvanti SMS-1");

    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    EXPECT_EQ(text(MeasurementPage, CountsDisplay), "812");

    set_value(ProgrammingPage, IdnInput, "Field 7 probe");
    click(ProgrammingPage, 2);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    // The whole log is compared, so this also checks that programming starts a fresh log: nothing
    // of the two readings before it may be left.
    EXPECT_EQ(text(CommPanel, CommLog),
              "Program IDN:\n\nPC --> Sensor: SetIDN!Field 7 probe\nSensor --> PC: Field 7 "
              "probe\n\n\n\nIDN successfully programmed!");
    // The echo in the log only shows that the command arrived. Reading the settings again shows
    // that the sensor kept the new IDN.
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 3), "Field 7 probe");

    click(ModbusPage, SwitchToModbusButton);
    EXPECT_EQ(status_text(), "OK!") << text(ModbusPage, ModbusLog);
    EXPECT_NE(text(ModbusPage, ModbusLog).find("\nMODBUS communication ok!"), std::string::npos);

    set_value(ModbusPage, ModbusAddressInput, 1);
    click(ModbusPage, ReadCountsButton);
    EXPECT_EQ(status_text(), "OK!") << text(ModbusPage, ModbusLog);
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "812");

    // The change is sent to address 1, and the temperature is then read at address 9. That read
    // can only succeed if the sensor really took the new address.
    set_value(ModbusPage, NewModbusAddressInput, 9);
    click(ModbusPage, ChangeModbusAddressButton);
    EXPECT_EQ(status_text(), "OK!") << text(ModbusPage, ModbusLog);
    set_value(ModbusPage, ModbusAddressInput, 9);
    click(ModbusPage, ReadTemperatureButton);
    EXPECT_EQ(status_text(), "OK!") << text(ModbusPage, ModbusLog);
    EXPECT_EQ(text(ModbusPage, ModbusTemperatureDisplay), "21.50");

    click(ModbusPage, SwitchToZetaButton);
    EXPECT_EQ(status_text(), "OK!") << text(ModbusPage, ModbusLog);
    const std::string log = text(ModbusPage, ModbusLog);
    // Only this part of the log is looked for. The 812 is the simulator's counts value, so it
    // shows a real Zeta answer after the switch.
    EXPECT_NE(log.find("Sensor  --> PC: 812     Zeta communication ok!"), std::string::npos) << log;
    // Back in framed mode.
    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_EQ(status_text(), "OK!");
}

TEST_F(SimEndToEnd, ASilentSensorEndsRedWithTheFailureTexts) {
    start_sim({"--fault", "silent"});
    // The input is decimal and the command carries two hex digits: 12 goes out as SetFamily!0C.
    set_value(ProgrammingPage, FamilyInput, 12);
    click(ProgrammingPage, 4);
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(text(CommPanel, CommLog),
              "Program Family-ID:\n\nPC --> Sensor: SetFamily!0C\nSensor --> PC: "
              "Error!\n\nProgramming Family-ID failed!");

    click(ModbusPage, ReadCountsButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "error");
    // The request in the log is address 01, function 03 (read holding registers), first register
    // 00 03, register count 00 01, then the CRC 74 0A with its low byte first. The test sets no
    // address, so 01 is what the panel holds at the start.
    EXPECT_EQ(text(ModbusPage, ModbusLog),
              "Reading counts via MODBUS protocol...\n\nPC     --> Sensor: 01 03 00 03 00 01 74 "
              "0A\n\nError during reading counts! Errorcode:-3\nPlease check if sensor is in "
              "MODBUS mode!\nPlease check for correct MODBUS address!");
    // A failed read must give the button back, or the technician could not try again.
    EXPECT_FALSE(dimmed(ModbusPage, ReadCountsButton));
}

// The window and solvanti-cli on one port, as root, which the terminal's exclusive mode does
// not keep out: the window keeps the port from its first exchange on, between its operations
// too, and the command line is refused at once and told who has it; another port chosen, the
// window lets go.
TEST_F(SimEndToEnd, TheWindowKeepsItsPortFromTheCommandLine) {
    start_sim({});
    // The command line program is expected in the same directory as the simulator.
    const std::string cli = fs::path(testsim::simulator_program()).parent_path() / "solvanti-cli";
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    EXPECT_EQ(text(MainPanel, StatusDetail).find("in use"), std::string::npos);
    auto r = testproc::run({cli, "--port", std::to_string(kSimPort), "settings"}, {}, 40.0);
    EXPECT_EQ(r.exit_code, 1);
    // The window runs inside this test process, so the holder named in the refusal is the test's
    // own pid.
    EXPECT_EQ(r.err, "solvanti-cli: COM 7 is in use by " +
                         solvanti::serial::describe_process(getpid()) + "\n");
    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_EQ(text(MeasurementPage, CountsDisplay), "812") << "nothing of the refused run";

    // (A port that leads nowhere, so that no device of this computer is written to.)
    setenv("SOLVANTI_COM8", (dir_ / "nothing-here").c_str(), 1);
    set_value(MainPanel, ComPortSelector, 8);
    // The result is not checked, since this reading only serves to move the window off COM 7. The
    // variable must stay set until the click is over, because the port is opened during it.
    click(SettingsPage, ReadSettingsButton);
    unsetenv("SOLVANTI_COM8");
    // The same command as before now has to succeed, which shows that the window gave up its lock
    // on COM 7.
    r = testproc::run({cli, "--port", std::to_string(kSimPort), "settings"}, {}, 40.0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("serial_number: SV23-000457\n"), std::string::npos) << r.out;
}

// Another program has the port (here a lock file of the convention, as a terminal program
// leaves it): the window ends red at once and says who has the port; the sensor is not asked.
TEST_F(SimEndToEnd, TheWindowIsToldWhoHasThePort) {
    start_sim({});
    const std::string dir = solvanti::serial::uucp_lock_dir();
    if (dir.empty()) GTEST_SKIP() << "neither /run/lock nor /var/lock takes files here";
    // The lock is named after the real device, so the link to the pseudo-terminal is resolved
    // first.
    const std::string lock_file =
        dir + "/" + solvanti::serial::uucp_lock_name(fs::canonical(link_).string());
    // The lock needs a living owner whose name is known, hence a real process: "sleep" is the name
    // expected in StatusDetail.
    testproc::Child other({"sleep", "60"});
    ASSERT_TRUE(other.started());
    char pid[16];
    // The pid is right-aligned in ten characters and followed by a newline: 4321 becomes six
    // spaces, 4321 and the newline. With the closing zero that is 12 bytes, which fit in the 16.
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(other.pid()));
    // The unnamed stream is closed at the end of this statement, so the pid is on disk before the
    // click below looks for it.
    std::ofstream(lock_file) << pid;

    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    // Only the end is compared, because the line begins with the operation and the time.
    EXPECT_TRUE(
        text(MainPanel, StatusDetail)
            .ends_with(": COM 7 is in use by sleep (pid " + std::to_string(other.pid()) + ")"))
        << text(MainPanel, StatusDetail);
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "Error!");

    // The test leaves the lock file in place and ends only its owner. The next reading must
    // succeed all the same: a lock whose process is gone does not keep the window out.
    other.stop();
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    EXPECT_EQ(text(MainPanel, StatusDetail).find("in use"), std::string::npos);
    std::error_code ec;
    fs::remove(lock_file, ec);
}

// The command line first, measuring for a few seconds: the window is refused at once, also
// between the command line's readings, and says who has the port; none of the readings is
// crossed.
TEST_F(SimEndToEnd, TheWindowSecondIsRefusedNamingTheCommandLine) {
    start_sim({});
    const std::string cli = fs::path(testsim::simulator_program()).parent_path() / "solvanti-cli";
    int out = -1;
    testproc::Child measuring(
        {cli, "--port", std::to_string(kSimPort), "measure", "--count", "6", "--every", "0.7"},
        &out);
    ASSERT_TRUE(measuring.started());
    std::string printed;
    // Waits for the first reading's heading, so that the command line surely has the port before
    // the window tries. The 20 s limit applies to each byte, not to the whole wait.
    for (char c = 0; printed.find("reading: 1\n") == std::string::npos;) {
        pollfd p{out, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 20000), 0) << "the command line measured nothing: " << printed;
        ASSERT_EQ(read(out, &c, 1), 1) << printed;
        printed += c;
    }

    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_TRUE(text(MainPanel, StatusDetail)
                    .ends_with(": COM 7 is in use by solvanti-cli (pid " +
                               std::to_string(measuring.pid()) + ")"))
        << text(MainPanel, StatusDetail);
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "Error!");

    char buf[512];
    // Reads until the command line closes its output, which is after its sixth reading. Stopping
    // it before that would cut the text compared below.
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) printed.append(buf, n);
    close(out);
    measuring.stop();
    const std::string values =
        "counts: 812\nwater_content: 6.66\ntemperature: 21.50\nsupply_voltage: 12.00\n";
    std::string expected;
    // A blank line separates the readings, so each heading but the first begins with a newline.
    for (int reading = 1; reading <= 6; ++reading) {
        expected +=
            (reading > 1 ? "\nreading: " : "reading: ") + std::to_string(reading) + "\n" + values;
    }
    EXPECT_EQ(printed, expected) << "the command line's readings are all its own";

    // The command line has ended, so the same click that was refused above now gets the port.
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!") << text(CommPanel, CommLog);
    EXPECT_EQ(text(MainPanel, StatusDetail).find("in use"), std::string::npos);
}

}  // namespace
