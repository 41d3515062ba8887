// The logger with "Modbus" chosen: each row reads counts, water content and temperature of the
// slave in ModbusAddressInput in one request of registers 0 to 3, into the same table, file
// and chart columns as a Zeta row.
#include <filesystem>
#include <string>
#include <vector>

#include "logger/logger_control.h"
#include "logger/logger_outputs.h"
#include "logger_fixture.h"
#include "operations/fake_bus.h"

namespace logger_test {
namespace {

namespace fs = std::filesystem;
using bustest::FakeBus;
using bustest::measurement_request;
using harness::hex;

class LoggerModbus : public LoggerHarness {
  protected:
    void SetUp() override {
        LoggerHarness::SetUp();
        answer_modbus([this](const harness::Bytes& request) { return bus.answer(request); });
        SetCtrlIndex(MeasurementPage, LogFormatSelector, 0);
        SetCtrlIndex(MeasurementPage, LoggerProtocolSelector, 1);
        set_value(ModbusPage, ModbusAddressInput, 7);
    }
    void TearDown() override {
        LoggerHarness::TearDown();
        SetCtrlIndex(MeasurementPage, LoggerProtocolSelector, 0);
        SetCtrlIndex(MeasurementPage, LogFormatSelector, 0);
    }
    FakeBus bus{{{3, 12150, 2345, 812}, {7, 9950, 5, 65535}, {11}}};
};

TEST_F(LoggerModbus, RowsOfTheChosenSlaveInOneRequestEach) {
    const fs::path path = dir / "bus.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    const int logged = log_rows(2);

    // Sensor 7 alone, one request per row, and nothing in Zeta.
    const std::vector<harness::Bytes> requests = modbus_requests();
    ASSERT_EQ(static_cast<int>(requests.size()), logged);
    for (const harness::Bytes& r : requests) EXPECT_EQ(hex(r), hex(measurement_request(7)));
    EXPECT_TRUE(zeta_commands().empty());
    EXPECT_EQ(row(1),
              (std::vector<std::string>{"1", "05.03.2017", "14:02:07", "65535", "0.05", "-0.50"}));
    // The classic file as always, decimal comma in fields 5 and 6.
    EXPECT_EQ(read_bytes(path),
              kHeaderBlock + data_lines(1, logged, ";05.03.2017;14:02:07;65535;0,05;-0,50"));
    EXPECT_TRUE(popups.empty());
    // The protocol holds for the run: the selector is usable again after the stop.
    EXPECT_FALSE(dimmed(MeasurementPage, LoggerProtocolSelector));
}

TEST_F(LoggerModbus, ASilentSlaveFailsAllThreeCellsAndTheCsvSaysWhich) {
    const fs::path path = dir / "silent.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    set_value(ModbusPage, ModbusAddressInput, 9);
    SetCtrlIndex(MeasurementPage, LogFormatSelector, 1);
    log_rows(1);
    EXPECT_EQ(row(1),
              (std::vector<std::string>{"1", "05.03.2017", "14:02:07", "Error", "Error", "Error"}));
    const std::string csv = read_bytes(path);
    EXPECT_NE(csv.find(",,,,,0,the counts could not be read from COM1 slave 9 (Modbus)"),
              std::string::npos)
        << csv;
    // No serial number is asked in Zeta: a Modbus sensor does not answer there.
    EXPECT_TRUE(zeta_commands().empty());
}

TEST_F(LoggerModbus, AnAddressNoSensorCanHaveIsRefusedAndLoggingDoesNotStart) {
    for (const int address : {0, 248}) {
        popups.clear();
        set_value(ModbusPage, ModbusAddressInput, address);
        press_start_stop();
        EXPECT_EQ(logging_active, 0) << address;
        ASSERT_EQ(popups.size(), 1u) << address;
        EXPECT_EQ(popups[0].message, "The Modbus address " + std::to_string(address) +
                                         " (Modbus page, Sensor address) cannot be logged: a "
                                         "sensor takes 1 to 247. Logging was not started.");
    }
    EXPECT_TRUE(modbus_requests().empty());
}

TEST_F(LoggerModbus, ZetaStaysTheDefaultAndTheProtocolIsDimmedWhileLogging) {
    SetCtrlIndex(MeasurementPage, LoggerProtocolSelector, 0);
    press_start_stop();
    EXPECT_TRUE(dimmed(MeasurementPage, LoggerProtocolSelector));
    ASSERT_TRUE(run_until_rows(1));
    press_start_stop();
    EXPECT_TRUE(modbus_requests().empty());
    EXPECT_EQ(zeta_commands().front(), "GetCounts!");
    EXPECT_EQ(row(1),
              (std::vector<std::string>{"1", "05.03.2017", "14:02:07", "812", "23.45", "21.5"}));
}

TEST_F(LoggerModbus, TheProtocolChosenComesBackAtTheNextStart) {
    SetCtrlIndex(MeasurementPage, LoggerProtocolSelector, 1);
    logger_protocol_chosen(MeasurementPage, LoggerProtocolSelector, EVENT_COMMIT, nullptr, 1, 0);
    SetCtrlIndex(MeasurementPage, LoggerProtocolSelector, 0);
    recall_logger_protocol();
    int index = -1;
    GetCtrlIndex(MeasurementPage, LoggerProtocolSelector, index);
    EXPECT_EQ(index, 1);
    SetCtrlIndex(MeasurementPage, LoggerProtocolSelector, 0);
    logger_protocol_chosen(MeasurementPage, LoggerProtocolSelector, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace
}  // namespace logger_test
