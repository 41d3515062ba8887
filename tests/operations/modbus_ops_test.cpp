// The Modbus service operations: the requests, the scaled values in the displays, the ModbusLog
// texts for success, a silent sensor, a bad CRC and a failed send, and the address change.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "operations/ops_fixture.h"

namespace {

using harness::hex;
using opstest::Bytes;
using opstest::OpsTest;

// Follows the error number in the log of a failed register reading (-3 or -4). The address change
// has its own ending without this hint, so its expected texts below leave it out.
const std::string kHint =
    "\nPlease check if sensor is in MODBUS mode!\nPlease check for correct MODBUS address!";

// Before the address change writes to 253, it reads registers 0 to 3 there (exactly one sensor
// must answer) and, after the echo, at the new address. One sensor's answer to those reads; the
// `rest` of the requests are answered as the test says.
bool is_measurement_read(const Bytes& request) {
    // The size test comes first, so the indexing stays inside the request: slave, function,
    // register high and low, count high and low, two CRC bytes. A request for register 0 with
    // count 4 matches. The check at 253 does not, since it asks for register 3 with count 1.
    return request.size() == 8 && request[1] == 0x03 && request[3] == 0x00 && request[5] == 0x04;
}
// Four registers in eight data bytes, in register order: 0x2F76 = 12150 (temperature 21.50),
// 0x0929 = 2345 (water content 23.45), 0, and 0x032C = 812 (counts). The slave is a parameter
// because the same sensor has to answer at its old and its new address.
Bytes measurement_reply(std::uint8_t slave) {
    return harness::with_modbus_crc({slave, 0x03, 0x08, 0x2F, 0x76, 0x09, 0x29, 0, 0, 0x03, 0x2C});
}
// The check at 253 asks for the counts (register 3, one register).
const Bytes kCheckRequest = harness::with_modbus_crc({0xFD, 0x03, 0x00, 0x03, 0x00, 0x01});
// Wraps a test's own answer so that the test deals with the write alone. `rest` is captured by
// value because the returned function outlives this call; whatever `rest` itself captured by
// reference must still live as long as the test clicks.
std::function<Bytes(const Bytes&)> one_sensor(std::function<Bytes(const Bytes&)> rest) {
    return [rest](const Bytes& request) {
        // Compared as a whole, CRC included, so a check that differs in one byte falls through to
        // `rest` and the test sees a different log.
        if (request == kCheckRequest) return harness::modbus_read_response(0xFD, 812);
        // The reply carries the slave that was asked, so the read at the new address succeeds
        // whichever address was programmed.
        return is_measurement_read(request) ? measurement_reply(request[0]) : rest(request);
    };
}
// Built from kCheckRequest, so it has to stay below it: objects at namespace scope are initialised
// in the order they stand in the file. This is the log of a check that passed; a check that fails
// leaves just its first line.
const std::string kCheckLines =
    "Checking that exactly one sensor answers at 253...\n"
    "PC     --> Sensor: " +
    hex(kCheckRequest) + "\nSensor --> PC    : " + hex(harness::modbus_read_response(0xFD, 812)) +
    "\nOne sensor answers at 253.\n\n";

// Ties a button to the display it fills and the register it asks for, so one test body can serve
// the three readings.
struct Reading {
    const char* what;  // as the texts name it
    int button;
    int display;
    // Sent as the low byte of the register address; the high byte in the expected requests is
    // fixed at 0, so this must stay below 256.
    int reg;
};
const Reading kCounts{"counts", ReadCountsButton, ModbusCountsDisplay, 3};
const Reading kWater{"watercontent", ReadWaterContentButton, ModbusWaterContentDisplay, 1};
const Reading kTemperature{"temperature", ReadTemperatureButton, ModbusTemperatureDisplay, 0};

// One register value and the exact text it must turn into, decimals and sign included.
struct ValueCase {
    const char* name;
    Reading reading;
    int slave;
    // As it travels in the response, unsigned and before scaling: 2345 for a water content shown
    // as 23.45.
    std::uint16_t raw;
    const char* shown;
};

class ModbusReading : public OpsTest, public ::testing::WithParamInterface<ValueCase> {};

// The whole path of one good reading: the address input chooses the slave, the button the
// register, and the reply ends up in the display, the log and the status.
TEST_P(ModbusReading, ShowsTheScaledValueAndTheDialogue) {
    const ValueCase& c = GetParam();
    set_value(ModbusPage, ModbusAddressInput, c.slave);
    const Bytes response = harness::modbus_read_response(static_cast<std::uint8_t>(c.slave), c.raw);
    answer_modbus([&](const Bytes&) { return response; });
    click(ModbusPage, c.reading.button);

    const Bytes request =
        harness::with_modbus_crc({static_cast<std::uint8_t>(c.slave & 0xFF), 0x03, 0x00,
                                  static_cast<std::uint8_t>(c.reading.reg), 0x00, 0x01});
    // An exact match, so it also proves that a good answer is not asked for a second time.
    EXPECT_EQ(wire(), hex(request));
    EXPECT_EQ(text(ModbusPage, c.reading.display), c.shown);
    EXPECT_EQ(modbus_log(), std::string("Reading ") + c.reading.what +
                                " via MODBUS protocol...\n\nPC     --> Sensor: " + hex(request) +
                                "\nSensor --> PC    : " + hex(response) + "\n\nSuccessfully read " +
                                c.reading.what + "!");
    EXPECT_EQ(led_colour(), kColourOk);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_FALSE(dimmed(ModbusPage, c.reading.button));
}

// Counts are shown as they are, water content is raw / 100, and temperature is (raw - 10000) /
// 100. So 12345 gives 23.45 and 0 gives -100.00. 9950 gives -50 / 100 = -0.50, where the sign has
// to survive although the whole part is zero. The 65535 cases fail if the register is taken as a
// signed number.
INSTANTIATE_TEST_SUITE_P(Values, ModbusReading,
                         ::testing::Values(ValueCase{"Counts812", kCounts, 1, 812, "812"},
                                           ValueCase{"Counts65535", kCounts, 1, 65535, "65535"},
                                           ValueCase{"Water2345", kWater, 1, 2345, "23.45"},
                                           ValueCase{"Water5", kWater, 1, 5, "0.05"},
                                           ValueCase{"Temp12345", kTemperature, 1, 12345, "23.45"},
                                           ValueCase{"Temp10000", kTemperature, 1, 10000, "0.00"},
                                           ValueCase{"Temp9950", kTemperature, 1, 9950, "-0.50"},
                                           ValueCase{"Temp0", kTemperature, 1, 0, "-100.00"},
                                           ValueCase{"Temp65535", kTemperature, 1, 65535, "555.35"},
                                           ValueCase{"Slave247", kCounts, 247, 812, "812"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected requests are literals, so a mistake in the CRC helper that the parameterised tests
// rely on would show up here.
TEST_F(OpsTest, KnownRequestsAndResponsesOfTheRegisterReads) {
    // The examples as bytes, written out rather than computed.
    struct Row {
        Reading reading;
        int slave;
        Bytes response;
        const char* request;
        const char* shown;
    };
    // The data bytes by hand: 03 2C is 812, 09 29 is 2345 and 0x3039 is 12345. Slave 42 goes out
    // as 2A.
    const std::vector<Row> rows = {
        {kCounts, 1, {0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69}, "01 03 00 03 00 01 74 0A", "812"},
        {kWater, 1, {0x01, 0x03, 0x02, 0x09, 0x29, 0x7F, 0xCA}, "01 03 00 01 00 01 D5 CA", "23.45"},
        {kTemperature, 1, harness::modbus_read_response(1, 0x3039), "01 03 00 00 00 01 84 0A",
         "23.45"},
        {kCounts, 42, harness::modbus_read_response(42, 7), "2A 03 00 03 00 01 72 11", "7"},
    };
    for (const Row& row : rows) {
        // The wire is compared with this row's request alone, so the bytes of the row before must
        // be gone.
        line().clear_written();
        set_value(ModbusPage, ModbusAddressInput, row.slave);
        answer_modbus([&](const Bytes&) { return row.response; });
        click(ModbusPage, row.reading.button);
        EXPECT_EQ(wire(), row.request) << row.reading.what;
        EXPECT_EQ(text(ModbusPage, row.reading.display), row.shown) << row.reading.what;
    }
}

// The code plays two parts: it selects how the fake sensor or the port misbehaves, and it is the
// number expected in the log.
struct FailureCase {
    const char* name;
    Reading reading;
    int code;  // -3 silent, -4 bad CRC, -1 port will not open
    // With -4: the CRC is right but the byte count says 4 for the one register asked for,
    // which is refused as a wrong CRC is.
    bool wrong_byte_count = false;
};

class ModbusReadingFails : public OpsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ModbusReadingFails, ShowsTheErrorAndTheHint) {
    const FailureCase& c = GetParam();
    Bytes response = harness::modbus_read_response(1, 812);
    // Bytes 5 and 6 are the CRC of this 7-byte response. Swapping them spoils it only because they
    // differ (B9 69 for slave 1 and 812), so another value here needs that checked again.
    std::swap(response[5], response[6]);
    // Still 7 bytes long with a correct CRC, so neither the length nor the CRC can be what gets it
    // refused.
    if (c.wrong_byte_count) response = harness::with_modbus_crc({0x01, 0x03, 0x04, 0x03, 0x2C});
    // An empty answer is silence. It also stands in for the port that will not open, where no
    // request gets this far.
    answer_modbus([&](const Bytes&) { return c.code == -4 ? response : Bytes{}; });
    // A leftover text makes the two outcomes provable: "" means the display was cleared, "error"
    // that it was written after that.
    SetCtrlVal(ModbusPage, c.reading.display, "old");
    if (c.code == -1) line().fail_open(-2);
    click(ModbusPage, c.reading.button);
    line().fail_open(0);

    const std::string title =
        std::string("Reading ") + c.reading.what + " via MODBUS protocol...\n\n";
    if (c.code == -1) {
        // Nothing was sent: the display is empty, not "error", and the log holds the title.
        EXPECT_EQ(modbus_log(), title);
        EXPECT_EQ(text(ModbusPage, c.reading.display), "");
    } else {
        std::string log =
            title + "PC     --> Sensor: " +
            hex(harness::with_modbus_crc(
                {0x01, 0x03, 0x00, static_cast<std::uint8_t>(c.reading.reg), 0x00, 0x01})) +
            "\n";
        // A response with a bad CRC is still dumped, so it can be inspected; a silent sensor
        // leaves the request line on its own.
        if (c.code == -4) log += "Sensor --> PC    : " + hex(response) + "\n";
        log += std::string("\nError during reading ") + c.reading.what +
               "! Errorcode:" + std::to_string(c.code) + kHint;
        EXPECT_EQ(modbus_log(), log);
        EXPECT_EQ(text(ModbusPage, c.reading.display), "error");
    }
    // The three kinds of failure end alike in the status, and the button must be usable again
    // after each of them.
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_FALSE(dimmed(ModbusPage, c.reading.button));
}

// The trailing true sets wrong_byte_count. It goes with -4, since the log gives both refusals the
// same number.
INSTANTIATE_TEST_SUITE_P(Cases, ModbusReadingFails,
                         ::testing::Values(FailureCase{"CountsSilent", kCounts, -3},
                                           FailureCase{"CountsBadCrc", kCounts, -4},
                                           FailureCase{"CountsNoPort", kCounts, -1},
                                           FailureCase{"CountsWrongByteCount", kCounts, -4, true},
                                           FailureCase{"WaterSilent", kWater, -3},
                                           FailureCase{"WaterBadCrc", kWater, -4},
                                           FailureCase{"WaterNoPort", kWater, -1},
                                           FailureCase{"TemperatureSilent", kTemperature, -3},
                                           FailureCase{"TemperatureBadCrc", kTemperature, -4},
                                           FailureCase{"TemperatureNoPort", kTemperature, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// An exception response is shown, ends the reading at once with -3, and is named after the
// texts of the failure; so is the address change's.
TEST_F(OpsTest, ExceptionResponsesAreShownAndNamed) {
    // 0x83 is function 3 with its top bit set, which marks an exception; the byte after it, 2, is
    // the exception code named in the log. The CRC is right, so the -3 does not come from a
    // damaged frame.
    const Bytes exception = harness::with_modbus_crc({0x01, 0x83, 0x02});
    answer_modbus([&](const Bytes&) { return exception; });
    click(ModbusPage, ReadCountsButton);
    EXPECT_EQ(modbus_log(),
              "Reading counts via MODBUS protocol...\n\n"
              "PC     --> Sensor: 01 03 00 03 00 01 74 0A\n"
              "Sensor --> PC    : " +
                  hex(exception) +
                  "\n"
                  "\nError during reading counts! Errorcode:-3" +
                  kHint + "\nModbus exception 2: illegal data address");
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "error");
    EXPECT_EQ(status_text(), "Error!");

    // The same for function 6: 0x86, with exception code 3. The check at 253 is answered normally,
    // so the refusal meets the write itself.
    const Bytes refused = harness::with_modbus_crc({0xFD, 0x86, 0x03});
    answer_modbus(one_sensor([&](const Bytes&) { return refused; }));
    set_value(ModbusPage, NewModbusAddressInput, 247);
    click(ModbusPage, ChangeModbusAddressButton);
    // The log is compared from its first character, so the reading before must have left nothing
    // in it. The exception's name comes straight after the error line here, with no hint between
    // them.
    EXPECT_EQ(modbus_log(), "Programming new MODBUS address...\n\n" + kCheckLines +
                                "PC     --> Sensor: FD 06 00 04 00 F7 9D B1\n"
                                "Sensor --> PC    : " +
                                hex(refused) +
                                "\n"
                                "\nError during programming new address! Errorcode:-3\n\n"
                                "Modbus exception 3: illegal data value\n\n");
    EXPECT_EQ(status_text(), "Error!");
}

// These states are over once the click returns, so they are recorded from inside the sensor's
// answer, while the reading still waits for it.
TEST_F(OpsTest, ModbusReadingIsDimmedAndBusyWhileItRuns) {
    std::vector<std::string> seen;
    answer_modbus([&](const Bytes&) {
        seen.push_back(dimmed(ModbusPage, ReadTemperatureButton) ? "dimmed" : "usable");
        seen.push_back(text(ModbusPage, ModbusTemperatureDisplay));
        seen.push_back(led_colour() == kColourBusy ? "yellow" : "not yellow");
        return harness::modbus_read_response(1, 12345);
    });
    SetCtrlVal(ModbusPage, ModbusTemperatureDisplay, "old");
    click(ModbusPage, ReadTemperatureButton);
    // Three entries and no more: a second request would have added another three.
    EXPECT_EQ(seen, (std::vector<std::string>{"dimmed", "", "yellow"}));
}

// ---- change_modbus_address --------------------------------------------------------------

struct AddressCase {
    const char* name;
    int code;  // 0 echoed, -3 silent, -4 bad CRC, -1 port will not open
};

class ChangeModbusAddress : public OpsTest, public ::testing::WithParamInterface<AddressCase> {};

// The order is check at 253, write at 253, read at the new address. Each step needs the one before
// to succeed, so a failed case shows where the sequence stops.
TEST_P(ChangeModbusAddress, GoesToTheServiceAddressAndReportsTheEcho) {
    const AddressCase& c = GetParam();
    // Differs from both 253 and the new address, so a write sent to the address in this input
    // would show on the wire.
    set_value(ModbusPage, ModbusAddressInput, 17);
    set_value(ModbusPage, NewModbusAddressInput, 5);
    // Function 6 writes the value 5 to register 4 of slave 253. A good answer is the same eight
    // bytes sent back.
    const Bytes request{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C, 0x34};
    Bytes bad = request;
    // Flips one bit in the last CRC byte (0x34 becomes 0x35) and leaves the rest of the echo
    // intact.
    bad[7] ^= 0x01;
    // one_sensor takes the check and the read at the new address, so just the write arrives here.
    answer_modbus(one_sensor([&](const Bytes&) {
        if (c.code == 0) return request;
        if (c.code == -4) return bad;
        return Bytes{};
    }));
    if (c.code == -1) line().fail_open(-2);
    click(ModbusPage, ChangeModbusAddressButton);
    line().fail_open(0);

    const Bytes& check = kCheckRequest;
    const Bytes at_new = harness::with_modbus_crc({0x05, 0x03, 0x00, 0x00, 0x00, 0x04});
    std::string log = "Programming new MODBUS address...\n\n";
    if (c.code == -1) {
        // The port that does not open fails the check: nothing more is tried.
        log += "Checking that exactly one sensor answers at 253...\n";
    } else {
        // Without a good echo the new address is not asked, and the write is not repeated: silence
        // and a bad CRC both leave exactly two requests on the wire.
        EXPECT_EQ(wire(), hex(check) + " " + hex(request) + (c.code == 0 ? " " + hex(at_new) : ""));
        log += kCheckLines + "PC     --> Sensor: FD 06 00 04 00 05 1C 34\n";
    }
    if (c.code == 0) log += "Sensor --> PC    : FD 06 00 04 00 05 1C 34\n";
    if (c.code == -4) log += "Sensor --> PC    : " + hex(bad) + "\n";
    if (c.code == 0) {
        // The confirmation comes from a real reading at 5, not from the echo, which is why the
        // dialogue holds a second request and its reply.
        log +=
            "\nSuccessfully programmed new address!\n\n"
            "\nChecking the sensor at its new address 5...\n"
            "PC     --> Sensor: " +
            hex(at_new) + "\nSensor --> PC    : " + hex(measurement_reply(5)) +
            "\nThe sensor answers at 5.\n";
    }
    // -1 is left out on purpose: the port failed during the check, so no programming error is
    // reported.
    if (c.code == -3 || c.code == -4) {
        log +=
            "\nError during programming new address! Errorcode:" + std::to_string(c.code) + "\n\n";
    }
    EXPECT_EQ(modbus_log(), log);
    EXPECT_EQ(led_colour(), c.code == 0 ? kColourOk : kColourError);
    EXPECT_EQ(status_text(), c.code == 0 ? "OK!" : "Error!");
    EXPECT_FALSE(dimmed(ModbusPage, ChangeModbusAddressButton));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeModbusAddress,
                         ::testing::Values(AddressCase{"Echoed", 0}, AddressCase{"Silent", -3},
                                           AddressCase{"BadCrc", -4}, AddressCase{"NoPort", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The address change is a write like any other: with "Ask before programming" on it asks old ->
// new once the one sensor is found, and No sends nothing to 253 but the check's question.
TEST_F(OpsTest, TheAddressChangeAsksFirstAndNoSendsNothing) {
    SetPreference("programming/askFirst", 1);
    const Bytes request{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C, 0x34};
    answer_modbus(one_sensor([&](const Bytes&) { return request; }));
    set_value(ModbusPage, NewModbusAddressInput, 5);
    // 0 answers No and 1 answers Yes.
    confirm_answers = {0};
    click(ModbusPage, ChangeModbusAddressButton);
    // Stops the test if no question came, since the next line indexes the first one.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "Modbus address of the sensor on COM 1 -> 5: program?");
    EXPECT_EQ(wire(), hex(kCheckRequest)) << "No: only the check went out";
    // Declining is not a failure: the status stays OK and the detail line says that nothing was
    // sent.
    EXPECT_EQ(status_text(), "OK!");
    // The text ends with the time of day, which varies, so eight digits or colons are accepted
    // there.
    EXPECT_THAT(
        text(MainPanel, StatusDetail),
        ::testing::MatchesRegex("Change Modbus address: not done, nothing was sent, [0-9:]{8}"));

    // Drops the first round's check, so what is found on the wire below belongs to the Yes.
    line().clear_written();
    confirm_answers = {1};
    click(ModbusPage, ChangeModbusAddressButton);
    EXPECT_EQ(questions.size(), 2u);
    // Searched for rather than compared, because the check and the read at the new address are on
    // the wire too.
    EXPECT_NE(wire().find(hex(request)), std::string::npos) << "Yes: the write went out";
    EXPECT_EQ(status_text(), "OK!");
}

TEST_F(OpsTest, AnyEchoWithAGoodCrcCountsAsProgrammed) {
    // The echo's register and value are not compared with the request (its slave and function
    // are: another's response is not the answer).
    answer_modbus(one_sensor([](const Bytes&) {
        // Register 9 and value 0x1234 match nothing that was asked; slave 0xFD and function 6 do.
        // The read that follows is answered by one_sensor at whatever address the input holds.
        return harness::with_modbus_crc({0xFD, 0x06, 0x00, 0x09, 0x12, 0x34});
    }));
    click(ModbusPage, ChangeModbusAddressButton);
    EXPECT_EQ(status_text(), "OK!");
}

// 0 (the broadcast) and 248-255 (reserved) are no sensor's address: the input keeps what was
// entered, a pop-up says why nothing is sent, and nothing is.
TEST_F(OpsTest, AddressesNoSensorCanHaveAreRefusedWithAMessage) {
    // This sensor echoes whatever it gets, so a forbidden address that slipped through would
    // appear to succeed and be caught by the checks on requests and display.
    answer_modbus(one_sensor([](const Bytes& request) { return request; }));
    SetCtrlVal(ModbusPage, ModbusCountsDisplay, "812");
    // Both sides of the range: 0 below it, 248 as the first value above it and 255 as the last
    // that fits in a byte.
    for (int address : {0, 248, 255}) {
        popups.clear();
        set_value(ModbusPage, ModbusAddressInput, address);
        click(ModbusPage, ReadCountsButton);
        set_value(ModbusPage, NewModbusAddressInput, address);
        click(ModbusPage, ChangeModbusAddressButton);
        const std::string tail = " " + std::to_string(address) +
                                 " cannot be used: a sensor takes 1 to 247. Nothing was sent.";
        // One pop-up from each button, in the order of the clicks; the count is asserted first
        // because both entries are indexed.
        ASSERT_EQ(popups.size(), 2u) << address;
        EXPECT_EQ(popups[0].title, "Error");
        EXPECT_EQ(popups[0].message, "The Modbus address" + tail);
        EXPECT_EQ(popups[1].message, "The new Modbus address" + tail);
        // Starts at a value that is none of the tested addresses, so a read that leaves it alone
        // cannot pass.
        int held = -1;
        GetCtrlVal(ModbusPage, ModbusAddressInput, held);
        EXPECT_EQ(held, address);
    }
    // Covers all three rounds, and includes the check at 253: a bad new address is refused before
    // even that goes out.
    EXPECT_TRUE(modbus_requests().empty());
    // The refused reading leaves the old value standing, unlike one that starts and clears the
    // display first.
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "812");

    // The ends of the range are sent.
    popups.clear();
    set_value(ModbusPage, ModbusAddressInput, 247);
    set_value(ModbusPage, NewModbusAddressInput, 1);
    click(ModbusPage, ChangeModbusAddressButton);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(modbus_requests().size(), 3u);  // the check, the write, the new address
}

}  // namespace
