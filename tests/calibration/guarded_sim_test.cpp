// Programming with backup and read-back, and sensor profiles, against the simulated sensor
// (solvanti-sim) on pseudo-terminals: real serial port services, real time, two sensors.
#include <QAbstractButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "calibration_fixture.h"
#include "panel/panel_contract.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "sensor/guard_records.h"
#include "sim_process.h"
#include "support/scratch_dir.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace {

namespace fs = std::filesystem;
using caltest::CalibrationPageTest;
using caltest::table_of;
using solvanti::sim::test::SimProcess;

// Runs the real window against two simulator processes, one behind each port number. The port
// selector decides which sensor an operation reaches, and it keeps its value between steps, so a
// test has to set it again whenever it changes sensors. Results are read from the status text, the
// communication log and the pop-ups, and saved files go through the guard parsers. The final word
// is what a sensor reports when it is read afresh.
constexpr int kFirstPort = 11;   // sensor A
constexpr int kSecondPort = 12;  // sensor B

// A file that cannot be opened gives an empty string; it is left to the parser that receives the
// text to report it.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GuardedSimTest : public CalibrationPageTest {
  protected:
    // A failing ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        CalibrationPageTest::SetUp();
        ASSERT_TRUE(a_.start()) << "solvanti-sim did not start";
        ASSERT_TRUE(b_.start()) << "solvanti-sim did not start";
        // Maps a port number to a simulator through an environment variable, SOLVANTI_COM11 for
        // sensor A. The device is asked for once the process has started, and the last argument,
        // 1, overwrites the path an earlier test has left.
        setenv(("SOLVANTI_COM" + std::to_string(kFirstPort)).c_str(), a_.device().c_str(), 1);
        setenv(("SOLVANTI_COM" + std::to_string(kSecondPort)).c_str(), b_.device().c_str(), 1);
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        set_value(MainPanel, ComPortSelector, kFirstPort);
        SetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, 1);
        scratch_ = std::make_unique<testsupport::ScratchDir>("solvanti-guarded");
        dir_ = scratch_->path();
    }
    void TearDown() override {
        // The toggle is a control of the window, so it is switched off again for the tests that
        // follow. If SetUp stopped early, scratch_ is still empty and resetting it does nothing.
        SetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, 0);
        CalibrationPageTest::TearDown();
        scratch_.reset();
    }
    // Searches three pages in a fixed order and clicks the first button with that name, where
    // press() serves CalibrationPage only. FAIL() leaves just this helper, so the test goes on
    // after a wrong name and its later checks may fail as well.
    void press_anywhere(const char* name) {
        for (int page : {ProgrammingPage, CalibrationPage, SettingsPage}) {
            if (auto* b = solvanti::ui::PanelWidget(page)->findChild<QAbstractButton*>(name)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button " << name;
    }
    // Types cell by cell, so every entry passes the checks a user's entry would. Only the first
    // `count` rows are written; rows below them keep what they held.
    void type_curve(const caltest::Table& rows, int count) {
        for (int row = 1; row <= count; ++row) {
            type_cell(1, row, rows[row - 1].counts);
            type_cell(2, row, rows[row - 1].water);
        }
    }
    // What the sensor on `port` reports: the settings table's five values and the curve.
    std::vector<std::string> sensor_reads(int port) {
        // The port stays selected after the return and the table now shows this sensor's curve, so
        // callers must choose the port again before their next step.
        set_value(MainPanel, ComPortSelector, port);
        press_anywhere("ReadSettingsButton");
        std::vector<std::string> values;
        for (int row = 1; row <= 5; ++row)
            values.push_back(cell(SettingsPage, SettingsTable, 2, row));
        press("ReadCurveButton");
        // Adds all 15 rows, an empty one as "/", so the result has 20 entries and curves of
        // different length never compare equal.
        for (const auto& r : table()) values.push_back(r.counts + "/" + r.water);
        return values;
    }

    // Each test has its own pair of processes, so curves, settings and faults set in one test do
    // not reach the next.
    SimProcess a_, b_;
    std::unique_ptr<testsupport::ScratchDir> scratch_;
    fs::path dir_;
};

TEST_F(GuardedSimTest, CurveBackupAndReadBackAndTheFaultThatStoresAnotherCurve) {
    const caltest::Table rows =
        table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}, {"9000", "71.25"}});
    type_curve(rows, 4);
    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
    const std::string log = comm_log();
    EXPECT_NE(log.find("Control Points successfully programmed!\n\nBackup: PC --> Sensor: "
                       "GetSerialNumber!\nBackup: Sensor --> PC: SV23-000457\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Verification: Sensor --> PC: 0,0.0,2500,20.5,5200,48.0,9000,71.25\n"
                       "Verification: the sensor holds the programmed curve, point by point.\n"),
              std::string::npos)
        << log;
    const std::size_t saved_at = log.find("Backup: saved as ");
    ASSERT_NE(saved_at, std::string::npos);
    // "Backup: saved as " is 17 characters long; the path is what follows, up to the end of that
    // line.
    const std::string path = log.substr(saved_at + 17, log.find('\n', saved_at) - saved_at - 17);
    std::string error;
    const auto backup = solvanti::guard::parse_backup(read_file(path), error);
    ASSERT_TRUE(backup) << error << " in " << path;
    EXPECT_EQ(backup->kind, solvanti::guard::BackupKind::kCurve);
    EXPECT_EQ(backup->values.serial_number, "SV23-000457");
    EXPECT_TRUE(backup->values.curve && !backup->values.curve->empty());

    // With this fault the sensor still confirms the curve, so the success text appears, but it
    // keeps another one: 70.5 is sent for point 4 and 71.5 is held. Only the read-back can notice,
    // and it turns the status to an error.
    ASSERT_TRUE(a_.command("fault stores_other_curve"));
    type_cell(2, 4, "70.5");
    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(led_colour(), 0xFF0000);
    EXPECT_NE(comm_log().find("Control Points successfully programmed!"), std::string::npos);
    EXPECT_NE(comm_log().find("Verification: Error! The sensor holds another curve than was "
                              "programmed:\nVerification: point 4: programmed 9000 / 70.5, the "
                              "sensor holds 9000 / 71.5\n"),
              std::string::npos)
        << comm_log();
}

TEST_F(GuardedSimTest, ProfileSavedFromOneSensorMakesAnotherReadTheSame) {
    // Sensor A gets a setup of its own first, so that the two differ.
    set_value(ProgrammingPage, IdnInput, "Plot 7 north");
    press_anywhere("ProgramIdnButton");
    ASSERT_EQ(status_text(), "OK!") << comm_log();
    set_value(ProgrammingPage, AddressInput, 0x00BEEF);
    press_anywhere("ProgramAddressButton");
    ASSERT_EQ(status_text(), "OK!") << comm_log();
    type_curve(table_of({{"300", "1.5"}, {"4100", "33.25"}, {"7700", "61.0"}}), 3);
    press("ProgramCurveButton");
    ASSERT_EQ(status_text(), "OK!") << comm_log();
    const std::vector<std::string> a_reads = sensor_reads(kFirstPort);
    // If both sensors read the same at this point, the comparison at the end would hold even if
    // the profile had changed nothing.
    ASSERT_NE(a_reads, sensor_reads(kSecondPort));

    const fs::path profile = dir_ / "plot7.json";
    // The comparison above has left sensor B selected; without this line the profile would be
    // saved from the wrong sensor.
    set_value(MainPanel, ComPortSelector, kFirstPort);
    file_answers = {{VAL_NEW_FILE_SELECTED, profile.string()}};
    press_anywhere("SaveProfileButton");
    ASSERT_EQ(status_text(), "OK!") << comm_log();
    std::string error;
    const auto saved = solvanti::guard::parse_profile(read_file(profile), error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->values.idn, "Plot 7 north");
    EXPECT_EQ(saved->values.zeta_address, "00BEEF");
    EXPECT_EQ(saved->values.firmware_version, "V1.03");

    set_value(MainPanel, ComPortSelector, kSecondPort);
    popups.clear();
    file_answers = {{VAL_EXISTING_FILE_SELECTED, profile.string()}};
    press_anywhere("ApplyProfileButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Profile applied");
    EXPECT_NE(popups[0].message.find("IDN: \"Solvanti SMS-1\" -> \"Plot 7 north\""),
              std::string::npos)
        << popups[0].message;
    EXPECT_NE(popups[0].message.find("Zeta address: 00A3C1 -> 00BEEF"), std::string::npos);
    EXPECT_NE(popups[0].message.find("Family-ID: unchanged (12)"), std::string::npos);
    // Matched in two pieces, because the number of points between them depends on the curve the
    // simulator starts with.
    EXPECT_NE(popups[0].message.find("points differ (the sensor held "), std::string::npos);
    EXPECT_NE(popups[0].message.find(", the profile has 3)"), std::string::npos);
    // Never the firmware version or serial number.
    EXPECT_EQ(comm_log().find("SetFirmware"), std::string::npos);
    EXPECT_EQ(comm_log().find("SetSerial"), std::string::npos);

    // Covers the five settings as well as the curve, so any value the profile does not program has
    // to be equal in both simulators from the start.
    EXPECT_EQ(sensor_reads(kSecondPort), a_reads);
}

}  // namespace
