// StatusDetail after every kind of operation: its name, its outcome and the time, or after a
// failure what happened on the line; and while a box waits for the user, the status does not
// say that communication is in progress.
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QTest>

#include <functional>
#include <optional>
#include <string>

#include "link/protocol_mode.h"
#include "operations/ops_fixture.h"
#include "support/scratch_dir.h"
#include "ui/ui_qt.h"

namespace {

using harness::Bytes;
using opstest::OpsTest;
using ::testing::MatchesRegex;

constexpr const char* kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}";

class StatusDetailTest : public OpsTest {
  protected:
    void SetUp() override {
        OpsTest::SetUp();
        reset_protocol_modes();
    }
    void TearDown() override {
        reset_protocol_modes();
        OpsTest::TearDown();
    }
    // Presses the button that the panel file names `name`, on whichever page it is.
    void press(const char* name) {
        auto* button = solvanti::ui::PanelWidget(MainPanel)->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A framed sensor that answers the readings, takes a curve and echoes what it is told.
    void healthy_framed() {
        answer_zeta([](const std::string& command) -> std::optional<std::string> {
            if (command == "GetCPs!") return "0,0.0,2500,20.5";
            if (command.rfind("SetCPs!", 0) == 0) return command.substr(7);
            if (command == "SwitchToModbus!") return std::nullopt;
            if (command == "GetSerialNumber!") return "SV23-000457";
            if (command == "GetAddress!") return "00A3C1";
            if (command == "GetFamily!") return "12";
            return "812";
        });
    }
    testsupport::ScratchDir dir_{"solvanti-status-detail"};
};

TEST_F(StatusDetailTest, EveryOperationNamesItselfAndItsOutcome) {
    const std::string curve_file = (dir_.path() / "curve.txt").string();
    const std::string profile_file = (dir_.path() / "sensor.json").string();
    struct Case {
        const char* button;
        std::function<void()> arrange;
        std::string detail;  // a regular expression; T stands for the time of day
    };
    const auto modbus_value = [this](int value) {
        answer_modbus([value](const Bytes&) { return harness::modbus_read_response(1, value); });
    };
    const Case cases[] = {
        {"ReadCurveButton", [this] { healthy_framed(); }, "Read curve: OK, T"},
        {"ProgramCurveButton", [] {}, "Program curve: OK, T"},
        {"SaveCurveFileButton",
         [&] {
             file_answers = {{VAL_NEW_FILE_SELECTED, curve_file}};
         },
         "Save curve: OK, T; saved as " + curve_file},
        {"LoadCurveFileButton",
         [&] {
             file_answers = {{VAL_EXISTING_FILE_SELECTED, curve_file}};
         },
         "Load curve: OK, T; 15 rows from " + curve_file},
        {"SaveProfileButton",
         [&] {
             file_answers = {{VAL_NEW_FILE_SELECTED, profile_file}};
         },
         "Save profile: OK, T"},
        {"SwitchToModbusButton",
         [this] {
             answer_modbus([](const Bytes&) { return harness::modbus_read_response(253, 812); });
         },
         "Switch to Modbus: OK, T"},
        {"ReadCountsButton", [&] { modbus_value(812); }, "Read counts over Modbus: OK, T"},
        {"ReadWaterContentButton", [&] { modbus_value(2345); },
         "Read water content over Modbus: OK, T"},
        {"SwitchToZetaButton", [this] { answer_modbus([](const Bytes&) { return Bytes{}; }); },
         "Switch to Zeta: OK, T"},
        // Failures say what happened, each in its own words.
        {"ReadTemperatureButton", [] {},
         "Read temperature over Modbus at T: No answer on COM 1.* within 2 s: check cable and "
         "port and the Modbus address; the sensor was last seen in Zeta mode: use Switch to "
         "Modbus"},
        {"ReadCountsButton",
         [this] {
             answer_modbus([](const Bytes&) { return harness::with_modbus_crc({1, 0x83, 0x02}); });
         },
         "Read counts over Modbus at T: the sensor answered Modbus exception 2: illegal data "
         "address"},
        {"ProgramCurveButton",
         [this] { answer_zeta([](const std::string&) { return std::nullopt; }); },
         // The exception before was a Modbus answer: the hint says what to do.
         "Program curve at T: No answer on COM 1.* within 2 s: check cable and port; the sensor "
         "was last seen in Modbus mode: use Switch to Zeta"},
        {"ReadCurveButton", [this] { set_value(MainPanel, ComPortSelector, 5); },
         "Read curve at T: COM 5 is not present: check the port number and that the adapter is "
         "plugged in"},
    };
    for (const Case& c : cases) {
        c.arrange();
        press(c.button);
        std::string detail = c.detail;
        const std::size_t t = detail.find(" T");
        detail.replace(t + 1, 1, kTime);
        EXPECT_THAT(text(MainPanel, StatusDetail), MatchesRegex(detail)) << c.button;
    }
}

// A box that waits for the user (a refusal, a question) is no communication in progress: the
// status says nothing meanwhile and StatusDetail says what waits; both come back afterwards.
TEST_F(StatusDetailTest, WhileABoxWaitsTheStatusDoesNotSayInProgress) {
    healthy_framed();
    // Row 1 lacks its water content: the curve's refusal box, then the programming.
    SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, 1), "100");
    SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, 1), "");
    SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, 2), "200");
    SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, 2), "7.5");
    press("ProgramCurveButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error");
    ASSERT_EQ(status_while_asked.size(), 1u);
    EXPECT_EQ(status_while_asked[0].first, "");
    EXPECT_EQ(status_while_asked[0].second, "Program curve: waiting for your answer");
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_THAT(text(MainPanel, StatusDetail),
                MatchesRegex(std::string("Program curve: OK, ") + kTime));

    // The question before programming, answered No: nothing is sent.
    SetPreference("programming/askFirst", 1);
    clear_commands();
    confirm_answers = {0};
    press("ProgramCurveButton");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message,
              "Calibration curve -> 1 point (200 / 7.5): program? The curve the sensor holds is "
              "replaced.");
    ASSERT_EQ(status_while_asked.size(), 3u);
    EXPECT_EQ(status_while_asked[2].first, "");
    EXPECT_TRUE(zeta_commands().empty());
    EXPECT_THAT(text(MainPanel, StatusDetail),
                MatchesRegex(std::string("Program curve: not done, nothing was sent, ") + kTime));
    SetPreference("programming/askFirst", 0);
}

}  // namespace
