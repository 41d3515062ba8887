// The whole program against the simulated sensor (solvanti-sim) on a pseudo-terminal: real
// serial port services, real time. A curve typed into the table is programmed, then read back.
#include <cstdlib>
#include <string>

#include "calibration_fixture.h"
#include "panel/panel_contract.h"
#include "support/sim_on_port.h"
#include "ui/ui.h"

namespace {

using caltest::CalibrationPageTest;
using caltest::Points;
using caltest::Table;
using caltest::table_of;

// Runs the calibration page against a simulator process, so a curve passes through the port and
// back. The fixture's SetUp switches the page to the real line and clock, starts the simulator and
// selects its port; TearDown ends it. One test types a curve, programs it, wipes the page and
// reads the curve back. The other silences the simulator and checks that both buttons report
// failure and that the read keeps the table.
constexpr int kSimPort = 9;

class CalibrationSimTest : public CalibrationPageTest {
  protected:
    void SetUp() override {
        CalibrationPageTest::SetUp();
        // The real line and the real clock: the pseudo-terminal has its own timing.
        use_real_line_and_clock();
        ASSERT_TRUE(line_.sim().start()) << "solvanti-sim did not start";
        set_value(MainPanel, ComPortSelector, kSimPort);
    }
    // Runs even when the ASSERT in SetUp has failed, so no simulator process is left behind.
    void TearDown() override {
        CalibrationPageTest::TearDown();
        line_.sim().kill_now();
    }

    testsupport::SimOnComPort line_{kSimPort, "solvanti-cal-sim"};
};

TEST_F(CalibrationSimTest, ProgrammedCurveReadsBackTheSame) {
    const Table curve_rows =
        table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}, {"9000", "71.25"}});
    for (int row = 1; row <= 4; ++row) {
        type_cell(1, row, curve_rows[row - 1].counts);
        type_cell(2, row, curve_rows[row - 1].water);
    }
    const Points drawn = curve();
    ASSERT_EQ(drawn, (Points{{0, 0}, {2500, 20.5}, {5200, 48}, {9000, 71.25}}));

    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
    EXPECT_NE(comm_log().find("Control Points successfully programmed!"), std::string::npos);

    // Empties the rows, deletes the plots (-1 means all of them) and moves the range to 100..200.
    // Without this the checks below could pass on what the typing left behind.
    for (int row = 1; row <= 4; ++row) set_row(row, "", "");
    ASSERT_EQ(DeleteGraphPlot(CalibrationPage, CalibrationGraph, -1, VAL_IMMEDIATE_DRAW), 0);
    set_x_range(100, 200);

    press("ReadCurveButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
    EXPECT_EQ(comm_log(),
              "Read Calibration Points:\n\nPC --> Sensor: GetCPs!\nSensor --> PC: "
              "0,0.0,2500,20.5,5200,48.0,9000,71.25\n\n\n\nControl Points successfully read!");
    EXPECT_EQ(table(), curve_rows);
    EXPECT_EQ(curve(), drawn);
    EXPECT_EQ(x_inputs(), std::make_pair(0.0, 9000.0));
}

TEST_F(CalibrationSimTest, SilentSensorLeavesTheTable) {
    set_row(1, "812", "3.5");
    set_row(2, "900", "4.5");
    // rfind with position 0 is a prefix test: the simulator's answer must begin with "ok", or the
    // silence was not set up.
    ASSERT_EQ(line_.sim().answer("fault silent").rfind("ok", 0), 0u);
    press("ReadCurveButton");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(table(), table_of({{"812", "3.5"}, {"900", "4.5"}}));

    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_NE(comm_log().find("(no reply)\n\nProgramming Control Points failed!"),
              std::string::npos);
}

}  // namespace
