// Switching the sensor's protocol: the mode-select write and its framed counts test, the
// "SwitchToModbus!" send and its Modbus test; ModbusLog, the bytes on the wire, the status and
// the buttons.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "operations/ops_fixture.h"

namespace {

using harness::hex;
using opstest::Bytes;
using opstest::OpsTest;

const Bytes kModeSelect =
    harness::with_modbus_crc({0xFD, 0x10, 0x00, 0x05, 0x00, 0x02, 0x04, 0x5A, 0x45, 0x54, 0x41});

std::string mode_select_log() {
    std::string line = "PC  --> Sensor: ";
    char byte[8];
    for (std::uint8_t b : kModeSelect) {
        std::snprintf(byte, sizeof byte, " %02X", b);
        line += byte;
    }
    return line;
}

const std::string kZetaTitle =
    "Switch to Zeta-Communication Mode:\n\nSend command to sensor via MODBUS protocol...\n";
const std::string kZetaTestLines =
    "\n\nTest Zeta communication:\n\nRead counts via Zeta command \"GetCounts!\"... \n";

struct CountsCase {
    const char* name;
    std::optional<std::string> reply;
    bool ok;
    bool fits = true;  // false: no counts at all, so both tries run and the log shows each reply
};

class SwitchToZeta : public OpsTest, public ::testing::WithParamInterface<CountsCase> {};

TEST_P(SwitchToZeta, CountsReplyDecidesTheOutcome) {
    const CountsCase& c = GetParam();
    answer_zeta([&](const std::string&) { return c.reply; });
    set_value(ModbusPage, ModbusAddressInput, 17);  // not used by the switch
    click(ModbusPage, SwitchToZetaButton);

    std::string log = kZetaTitle + mode_select_log() + kZetaTestLines;
    if (!c.fits) {
        const std::string misfit = "Sensor --> PC:" + *c.reply +
                                   "\n(no answer to GetCounts!: a whole number from 0 to 65535 "
                                   "expected)\n";
        log += misfit + misfit + "\nError: No response from sensor!\n\n";
    } else if (!c.reply) {
        log += "\nError: No response from sensor!\n\n";
    } else if (c.ok) {
        log += "Sensor  --> PC: " + *c.reply + "     Zeta communication ok!";
    } else {
        log += *c.reply + "\nWarning: Please check count value! Out of range!";
    }
    EXPECT_EQ(modbus_log(), log);
    EXPECT_EQ(led_colour(), c.ok ? kColourOk : kColourError);
    EXPECT_EQ(status_text(), c.ok ? "OK!" : "Error!");
    EXPECT_FALSE(dimmed(ModbusPage, SwitchToZetaButton));
    EXPECT_FALSE(line().is_open());
    // The mode select goes to the service address, then the framed test: once, or twice when
    // the sensor stays silent.
    std::string expected_wire = hex(kModeSelect) + " " + opstest::frame_hex("GetCounts!");
    if (!c.reply || !c.fits) expected_wire += " " + opstest::frame_hex("GetCounts!");
    EXPECT_EQ(wire(), expected_wire);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchToZeta,
                         ::testing::Values(CountsCase{"Low99", "99", false},
                                           CountsCase{"Low100", "100", true},
                                           CountsCase{"High50000", "50000", true},
                                           CountsCase{"High50001", "50001", false},
                                           CountsCase{"Blanks", " 250 ", true},
                                           CountsCase{"MinusFive", "-5", false, false},
                                           CountsCase{"NoDigits", "error", false, false},
                                           CountsCase{"BlanksAndText", " 250abc", false, false},
                                           CountsCase{"Empty", "", false, false},
                                           CountsCase{"Silent", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpsTest, SwitchToZetaOpensEachStepWithItsOwnSettings) {
    answer_zeta([](const std::string&) { return std::optional<std::string>("812"); });
    click(ModbusPage, SwitchToZetaButton);
    const auto o = opens();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_FALSE(o[0].reconfigured);
    EXPECT_TRUE(o[1].reconfigured);  // the framed test reopens the port the write left open
    EXPECT_EQ(o[0].settings.parity, 2);
    EXPECT_EQ(o[0].settings.input_queue, 512);
    EXPECT_EQ(o[0].settings.output_queue, 512);
    EXPECT_EQ(o[1].settings.parity, 0);
    EXPECT_EQ(o[1].settings.input_queue, 5000);
    // The mode select, then two seconds for the sensor to change over, then the framed try.
    EXPECT_EQ(modbus_requests(), std::vector<Bytes>{kModeSelect});
}

TEST_F(OpsTest, SwitchToZetaWithAPortThatWillNotOpen) {
    line().fail_open(-2);
    click(ModbusPage, SwitchToZetaButton);
    line().fail_open(0);
    EXPECT_EQ(modbus_log(), kZetaTitle + "PC  --> Sensor: Cannot open comport! Errorcode:-1\n");
    EXPECT_EQ(wire(), "");
    EXPECT_TRUE(zeta_commands().empty());
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_FALSE(dimmed(ModbusPage, SwitchToZetaButton));
}

TEST_F(OpsTest, SwitchToZetaLogsEveryByteAfterAFailedWrite) {
    // The fifth byte fails: the port is closed, so every later byte fails too, and each gets its
    // error line before its own " %02X". The framed test then decides.
    answer_zeta([](const std::string&) { return std::optional<std::string>("812"); });
    line().fail_write_after(4);
    click(ModbusPage, SwitchToZetaButton);
    line().fail_write_after(-1);
    std::string expected = kZetaTitle + "PC  --> Sensor: ";
    char byte[8];
    for (std::size_t i = 0; i < kModeSelect.size(); ++i) {
        if (i >= 4) expected += "Error during sending MODBUS command! Errorcode:-2\n";
        std::snprintf(byte, sizeof byte, " %02X", kModeSelect[i]);
        expected += byte;
    }
    const std::string log = modbus_log();
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    EXPECT_EQ(log.substr(expected.size(), kZetaTestLines.size()), kZetaTestLines);
    EXPECT_FALSE(dimmed(ModbusPage, SwitchToZetaButton));
}

// ---- switch_to_MODBUS -------------------------------------------------------------------

const std::string kModbusTitle =
    "Switch to Modbus-Mode:\n\nSend \"SwitchToModbus!\" to sensor via Zeta protocol...\n\n";
const std::string kHint =
    "\nPlease check if sensor is in MODBUS mode!\nPlease check for correct MODBUS address!";

struct ModbusTestCase {
    const char* name;
    Bytes response;
    int code;            // what the 7-byte reader makes of it
    bool shown = false;  // its dump line is in the log
    std::string detail;  // after the error texts
};

class SwitchToModbus : public OpsTest, public ::testing::WithParamInterface<ModbusTestCase> {};

TEST_P(SwitchToModbus, ModbusTestReadDecidesTheOutcome) {
    const ModbusTestCase& c = GetParam();
    answer_modbus([&](const Bytes&) { return c.response; });
    set_value(ModbusPage, ModbusAddressInput, 9);  // the switch always asks slave 253
    click(ModbusPage, SwitchToModbusButton);

    std::string tail;
    if (c.shown) tail += "Sensor --> PC    : " + hex(c.response) + "\n";
    tail += c.code == 0 ? std::string("\nMODBUS communication ok!")
                        : "\nError during reading counts! Errorcode:" + std::to_string(c.code) +
                              kHint + c.detail;
    EXPECT_EQ(modbus_log(), kModbusTitle + "MODBUS communication test: read counts...\n" +
                                "PC     --> Sensor: FD 03 00 03 00 01 60 36\n" + tail);
    EXPECT_EQ(wire(), opstest::frame_hex("SwitchToModbus!") + " FD 03 00 03 00 01 60 36");
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"SwitchToModbus!"});
    EXPECT_EQ(led_colour(), c.code == 0 ? kColourOk : kColourError);
    EXPECT_EQ(status_text(), c.code == 0 ? "OK!" : "Error!");
    EXPECT_FALSE(dimmed(ModbusPage, SwitchToModbusButton));
}

Bytes swapped_crc(Bytes response) {
    std::swap(response[5], response[6]);
    return response;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchToModbus,
    ::testing::Values(
        ModbusTestCase{"Answered", harness::modbus_read_response(253, 812), 0, true, ""},
        ModbusTestCase{"Silent", {}, -3, false, ""},
        ModbusTestCase{"Short", Bytes{0xFD, 0x03, 0x02, 0x03}, -3, false, ""},
        // An exception response is shown and named after the texts of the failure.
        ModbusTestCase{"Exception", harness::with_modbus_crc({0xFD, 0x83, 0x04}), -3, true,
                       "\nModbus exception 4: server device failure"},
        // Another slave's response is shown, and is not the answer.
        ModbusTestCase{"OtherSlave", harness::modbus_read_response(1, 812), -3, true, ""},
        ModbusTestCase{"BadCrc", swapped_crc(harness::modbus_read_response(253, 812)), -4, true,
                       ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpsTest, SwitchToModbusWhenTheFramedSendFails) {
    line().fail_open(-2);
    click(ModbusPage, SwitchToModbusButton);
    line().fail_open(0);
    EXPECT_EQ(modbus_log(),
              kModbusTitle + "Error during sending \"SwitchToModbus!\" via Zeta!\n\n");
    EXPECT_EQ(wire(), "");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_FALSE(dimmed(ModbusPage, SwitchToModbusButton));
}

TEST_F(OpsTest, SwitchToModbusIsDimmedAndBusyDuringItsExchanges) {
    std::vector<std::string> seen;
    answer_modbus([&](const Bytes&) {
        seen.push_back(dimmed(ModbusPage, SwitchToModbusButton) ? "dimmed" : "usable");
        seen.push_back(status_text());
        return harness::modbus_read_response(253, 812);
    });
    click(ModbusPage, SwitchToModbusButton);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"dimmed", "Communication\nin progress!\n\nPlease Wait!"}));
    // Framed settings for the command, Modbus settings for the test.
    const auto o = opens();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].settings.parity, 0);
    EXPECT_EQ(o[1].settings.parity, 2);
}

}  // namespace
