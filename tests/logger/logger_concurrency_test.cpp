// Ticks on the timer thread beside the window's operations on the UI thread: no exchange ever
// overlaps another, no reply lands in the other's cells, and the operation's result stays in
// the status. Run under ThreadSanitizer by CI (label tsan).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "line_probe.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "logger_fixture.h"
#include "platform/serial_backend.h"

namespace logger_test {
namespace {

const std::map<std::string, std::string> kSensor = {
    {"GetCounts!", "812"},
    {"GetWaterContent!", "23.45"},
    {"GetTemperature!", "21.5"},
    {"GetFirmwareVersion!", "V1.03"},
    {"GetSerialNumber!", "SV23-000457"},
    {"GetIDN!", "Solvanti SMS-1"},
    {"GetFamily!", "12"},
    {"GetAddress!", "00A3C1"},
};

class LoggerBesideOperations : public LoggerHarness {
  protected:
    void SetUp() override {
        LoggerHarness::SetUp();
        answer_zeta([](const std::string& command) -> std::optional<std::string> {
            const auto it = kSensor.find(command);
            if (it == kSensor.end()) return std::nullopt;
            return it->second;
        });
        answer_modbus([](const harness::Bytes& request) {
            return harness::modbus_read_response(request[0], 8123);
        });
        solvanti::serial::set_backend(&probe);
    }
    void TearDown() override {
        LoggerHarness::TearDown();  // stops logging; the probe outlives every open port
    }

    LineProbe probe{line()};
};

TEST_F(LoggerBesideOperations, ExchangesTakeTurnsAndRepliesStayApart) {
    const std::filesystem::path path = dir / "beside.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    set_value(MeasurementPage, LogIntervalInput, 0.1);
    press_start_stop();
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(run_until_rows(rows() + 1));
        click(SettingsPage, ReadSettingsButton);
        EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 3), "Solvanti SMS-1");
        EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 5), "00A3C1");
        EXPECT_EQ(status_text(), "OK!");
        click(ModbusPage, ReadCountsButton);
        EXPECT_NE(text(ModbusPage, ModbusCountsDisplay).find("8123"), std::string::npos);
        // An operation's exchange whose reply is slow: while the UI thread waits for it, it
        // carries out the tick's table calls, as during a blocking read. The tick must not
        // reach the line until this exchange has ended.
        {
            solvanti::link::LinkGuard link;
            ASSERT_EQ(send_zeta_message(1, 9600, 0, 0, "GetIDN!"), 0);
            run_ticks_until([&] { return !probe.overlaps().empty(); }, 0.2);
            ASSERT_GE(receive_zeta_message(1, reply_buffer), 0);
            EXPECT_STREQ(reply_buffer, "Solvanti SMS-1");
        }
    }
    click(SettingsPage, ReadSettingsButton);
    // The logger does not take the status back from the operation.
    ASSERT_TRUE(run_until_rows(rows() + 3));
    EXPECT_EQ(led_colour(), kColourOk);
    EXPECT_EQ(status_text(), "OK!");
    press_start_stop();

    EXPECT_EQ(probe.overlaps(), std::vector<std::string>{});
    EXPECT_GT(probe.exchanges(), 3 * rows());
    for (int index = 1; index <= rows(); ++index) {
        ASSERT_EQ(row(index), (std::vector<std::string>{std::to_string(index), "05.03.2017",
                                                        "14:02:07", "812", "23.45", "21.5"}))
            << "row " << index;
    }
    EXPECT_EQ(read_bytes(path), kHeaderBlock + data_lines(1, rows(), kMarch5thLine));
}

}  // namespace
}  // namespace logger_test
