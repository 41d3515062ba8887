#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/simulator.h"
#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

// An exception response: slave, function with bit 7 set, code, and its CRC.
std::string Ex(const char* body) {
    return ToHex(WithModbusCrc(Hex(body)));
}

class SimModbus : public ::testing::Test {
  protected:
    SimModbus() { d.sim.SetMode(Mode::kModbus); }
    std::string Ask(const Bytes& request) { return ToHex(d.Exchange(request)); }
    SimDriver d;
};

TEST_F(SimModbus, ReadsTheThreeRegisters) {
    EXPECT_EQ(Ask(Hex("01 03 00 00 00 01 84 0A")), "01 03 02 2F 76 25 92");  // (21.50 + 100) x 100
    EXPECT_EQ(Ask(Hex("01 03 00 01 00 01 D5 CA")), "01 03 02 02 9A 39 4F");  // 6.66 x 100
    EXPECT_EQ(Ask(Hex("01 03 00 03 00 01 74 0A")), "01 03 02 03 2C B9 69");  // 812
    EXPECT_EQ(Ask(Hex("FD 03 00 03 00 01 60 36")), ToHex(WithModbusCrc(Hex("FD 03 02 03 2C"))));
}

TEST_F(SimModbus, RegisterValuesAgreeWithTheFramedTexts) {
    for (std::uint32_t counts : {150u, 812u, 2750u, 9000u}) {
        SimDriver framed;
        framed.sim.sensor().counts_nominal = counts;
        const std::string water = framed.Command("GetWaterContent!");
        const std::string temperature = framed.Command("GetTemperature!");
        const std::string counts_text = framed.Command("GetCounts!");
        ASSERT_TRUE(framed.Exchange(ZetaRequest("SwitchToModbus!")).empty());

        const auto reg = [&](std::uint16_t r) {
            const Bytes resp = framed.Exchange(ModbusRequest(1, 3, r, 1));
            EXPECT_EQ(resp.size(), 7u);
            EXPECT_EQ(ToHex(resp), ToHex(WithModbusCrc(Bytes(resp.begin(), resp.begin() + 5))));
            return resp.size() == 7 ? resp[3] << 8 | resp[4] : -1;
        };
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", reg(1) / 100.0f);
        EXPECT_EQ(water, text) << counts;
        std::snprintf(text, sizeof text, "%.2f", reg(0) / 100.0f - 100.0f);
        EXPECT_EQ(temperature, text) << counts;
        EXPECT_EQ(counts_text, std::to_string(reg(3))) << counts;
    }
}

// Reads of any count over the registers the sensor has, and the exceptions of the application
// protocol in its order of checks: function (1), count (3), address range (2).
TEST_F(SimModbus, ReadsAnyCountAndRefusesWhatLeavesTheMap) {
    const std::pair<Bytes, std::string> cases[] = {
        {ModbusRequest(1, 3, 0, 2), ToHex(WithModbusCrc(Hex("01 03 04 2F 76 02 9A")))},
        {ModbusRequest(1, 3, 1, 3), ToHex(WithModbusCrc(Hex("01 03 06 02 9A 00 00 03 2C")))},
        {ModbusRequest(1, 3, 0, 4), ToHex(WithModbusCrc(Hex("01 03 08 2F 76 02 9A 00 00 03 2C")))},
        {ModbusRequest(1, 3, 2, 1), ToHex(WithModbusCrc(Hex("01 03 02 00 00")))},  // unused: 0
        {ModbusRequest(1, 3, 3, 2), Ex("01 83 02")},  // register 4 cannot be read
        {ModbusRequest(1, 3, 4, 1), Ex("01 83 02")},
        {ModbusRequest(1, 3, 0, 125), Ex("01 83 02")},  // a valid count, but past the map
        {ModbusRequest(1, 3, 0, 0), Ex("01 83 03")},    // counts outside 1 to 125
        {ModbusRequest(1, 3, 0, 126), Ex("01 83 03")},
        {ModbusRequest(1, 3, 0xFFFF, 126), Ex("01 83 03")},  // the count is checked first
        {ModbusRequest(1, 4, 3, 1), Ex("01 84 01")},         // input registers: no such function
        {ModbusRequest(253, 6, 4, 0), Ex("FD 86 03")},       // slave address 0 refused
        {ModbusRequest(253, 6, 4, 248), Ex("FD 86 03")},     // beyond 247 refused
        {ModbusRequest(253, 6, 3, 5), Ex("FD 86 02")},       // counts cannot be written
        {WithModbusCrc(Hex("FD 10 00 05 00 02 04 4D 42 55 53")), Ex("FD 90 03")},  // not "ZETA"
        {WithModbusCrc(Hex("FD 10 00 05 00 02 03 5A 45 54")), Ex("FD 90 03")},     // byte count
        {WithModbusCrc(Hex("FD 10 00 04 00 02 04 5A 45 54 41")), Ex("FD 90 02")},  // range
    };
    for (const auto& [request, response] : cases)
        EXPECT_EQ(Ask(request), response) << ToHex(request);
    EXPECT_EQ(d.sim.sensor().modbus_slave, 1);
    EXPECT_EQ(d.sim.mode(), Mode::kModbus);
}

// The address write and the mode select belong to the service address: sent to the sensor's
// own address they are refused, so a tool that sends them there is caught.
TEST_F(SimModbus, ServiceWritesOnlyAtTheServiceAddress) {
    EXPECT_EQ(Ask(ModbusRequest(1, 6, 4, 5)), Ex("01 86 02"));
    EXPECT_EQ(Ask(WithModbusCrc(Hex("01 10 00 05 00 02 04 5A 45 54 41"))), Ex("01 90 02"));
    EXPECT_EQ(d.sim.sensor().modbus_slave, 1);
    EXPECT_EQ(d.sim.mode(), Mode::kModbus);
}

// Broadcast writes are carried out and never answered; a broadcast read is not served at all,
// whatever fault is set.
TEST_F(SimModbus, BroadcastWritesAreCarriedOutSilently) {
    EXPECT_EQ(Ask(ModbusRequest(0, 6, 4, 9)), "");
    EXPECT_EQ(d.sim.sensor().modbus_slave, 9);
    EXPECT_EQ(Ask(ModbusRequest(0, 6, 4, 0)), "");  // refused, and still no answer
    EXPECT_EQ(d.sim.sensor().modbus_slave, 9);
    EXPECT_EQ(Ask(ModbusRequest(0, 3, 3, 1)), "");
    d.sim.SetFault(Fault::kExceptionResponse);
    EXPECT_EQ(Ask(ModbusRequest(0, 3, 3, 1)), "");
    d.sim.SetFault(Fault::kNone);
    EXPECT_EQ(Ask(WithModbusCrc(Hex("00 10 00 05 00 02 04 5A 45 54 41"))), "");
    EXPECT_EQ(d.sim.mode(), Mode::kZeta);
    EXPECT_EQ(d.Command("GetCounts!"), "812");
}

TEST(ModbusCharTimes, FollowTheBaudRateUpTo19200) {
    EXPECT_NEAR(ModbusCharTimesAt(9600).t15_s, 1.5 * 11 / 9600, 1e-9);
    EXPECT_NEAR(ModbusCharTimesAt(9600).t35_s, 3.5 * 11 / 9600, 1e-9);
    EXPECT_NEAR(ModbusCharTimesAt(19200).t35_s, 3.5 * 11 / 19200, 1e-9);
    EXPECT_DOUBLE_EQ(ModbusCharTimesAt(38400).t15_s, 0.00075);
    EXPECT_DOUBLE_EQ(ModbusCharTimesAt(115200).t35_s, 0.00175);
}

// A telegram ends at 3.5 characters of silence: the answer never starts earlier, whatever the
// function (its length need not be known).
TEST_F(SimModbus, AnswersOnlyAfterTheEndOfTelegramSilence) {
    const double t35 = ModbusCharTimesAt(Simulator::kBaud).t35_s;
    const double sent = d.now_s;
    d.sim.Receive(ModbusRequest(1, 3, 3, 1), sent);
    EXPECT_TRUE(d.sim.Poll(sent + 0.9 * t35).bytes.empty());
    EXPECT_EQ(ToHex(d.sim.Poll(sent + t35).bytes), "01 03 02 03 2C B9 69");
    d.now_s = sent + 0.1;
    EXPECT_EQ(ToHex(d.Exchange(WithModbusCrc(Hex("01 2B 0E 01 00")))),
              ToHex(WithModbusCrc(Hex("01 AB 01"))));
}

TEST_F(SimModbus, AddressChangeAt253) {
    EXPECT_EQ(Ask(Hex("FD 06 00 04 00 05 1C 34")), "FD 06 00 04 00 05 1C 34");
    EXPECT_EQ(Ask(Hex("01 03 00 03 00 01 74 0A")), "");  // the old address is gone
    EXPECT_EQ(Ask(Hex("05 03 00 03 00 01 75 8E")), ToHex(WithModbusCrc(Hex("05 03 02 03 2C"))));
    EXPECT_EQ(Ask(ModbusRequest(253, 3, 3, 1)), ToHex(WithModbusCrc(Hex("FD 03 02 03 2C"))));
}

TEST_F(SimModbus, OtherSlavesAndWrongCrcGetNoAnswer) {
    Bytes bad = Hex("01 03 00 03 00 01 74 0A");
    bad[6] ^= 0x01;
    const Bytes swapped = Hex("01 03 00 03 00 01 0A 74");
    for (const Bytes& request : {ModbusRequest(2, 3, 3, 1), ModbusRequest(0, 3, 3, 1), bad, swapped,
                                 ZetaRequest("GetCounts!")}) {
        EXPECT_EQ(Ask(request), "") << ToHex(request);
        d.Collect(0.2);  // let a telegram of unknown length end
    }
    // Nothing above upset the receiver.
    EXPECT_EQ(Ask(Hex("01 03 00 03 00 01 74 0A")), "01 03 02 03 2C B9 69");
}

// Framing by silence, as a conforming slave does it: an inner pause over 1.5 characters drops
// the telegram, two telegrams without 3.5 characters between them are one (bad) telegram, and
// after noise the receiver is ready again once the line has been quiet for 3.5 characters.
TEST_F(SimModbus, FramesTelegramsBySilence) {
    const Bytes req = Hex("01 03 00 03 00 01 74 0A");
    const Bytes head(req.begin(), req.begin() + 4);
    const Bytes tail(req.begin() + 4, req.end());
    const std::string answer = "01 03 02 03 2C B9 69";
    const ModbusCharTimes times = ModbusCharTimesAt(Simulator::kBaud);
    struct Case {
        const char* what;
        std::vector<std::pair<double, Bytes>> chunks;  // seconds after the first, bytes
        std::string expected;
    };
    const Case cases[] = {
        {"whole", {{0, req}}, answer},
        {"pause under 1.5 characters", {{0, head}, {0.8 * times.t15_s, tail}}, answer},
        {"pause over 1.5 characters", {{0, head}, {1.2 * times.t15_s, tail}}, ""},
        {"pause of 5 ms", {{0, head}, {0.005, tail}}, ""},
        {"pause of 80 ms", {{0, head}, {0.080, tail}}, ""},
        {"two back to back", {{0, Concat(req, req)}}, ""},
        {"noise, then a request 10 ms later", {{0, Hex("00 55 80 FF 7E")}, {0.010, req}}, answer},
        {"a request, then one 1 ms after it", {{0, req}, {0.001, req}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDriver driver;
        driver.sim.SetMode(Mode::kModbus);
        Bytes out;
        const double start = driver.now_s;
        for (const auto& [at, bytes] : c.chunks) {
            Bytes early = driver.Collect(start + at - driver.now_s);
            out.insert(out.end(), early.begin(), early.end());
            driver.sim.Receive(bytes, driver.now_s);
        }
        const Bytes late = driver.Collect(0.5);
        out.insert(out.end(), late.begin(), late.end());
        EXPECT_EQ(ToHex(out), c.expected);
        // Whatever came before, the receiver is in step again.
        EXPECT_EQ(ToHex(driver.Exchange(req)), answer);
    }
}

// The two silences at their limits, on the receiver itself so that no scheduling blurs them: a
// pause reaching 1.5 characters breaks a telegram, one a microsecond shorter does not; a gap
// reaching 3.5 characters ends a telegram, one a microsecond shorter joins the next to it.
TEST(ModbusReceiverLimits, PausesJustUnderAndAtOneAndAHalfAndThreeAndAHalfCharacters) {
    const Bytes req = Hex("01 03 00 03 00 01 74 0A");
    const Bytes head(req.begin(), req.begin() + 3);
    const Bytes tail(req.begin() + 3, req.end());
    const ModbusCharTimes times = ModbusCharTimesAt(Simulator::kBaud);
    constexpr double kMicro = 1e-6;
    struct Case {
        const char* what;
        Bytes first, second;
        double gap_s;
        std::size_t telegrams;
    };
    const Case cases[] = {
        {"inner pause 1 us under 1.5 characters", head, tail, times.t15_s - kMicro, 1},
        {"inner pause of 1.5 characters", head, tail, times.t15_s, 0},
        {"inner pause 1 us over 1.5 characters", head, tail, times.t15_s + kMicro, 0},
        {"inner pause 1 us under 3.5 characters", head, tail, times.t35_s - kMicro, 0},
        {"requests 1 us under 3.5 characters apart", req, req, times.t35_s - kMicro, 0},
        {"requests 3.5 characters apart", req, req, times.t35_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModbusReceiver rx;
        std::vector<std::vector<std::uint8_t>> out;
        rx.Feed(c.first);
        // The line is looked at halfway through the gap and at its end, as a poll would.
        rx.NoteSilence(c.gap_s / 2, 0.0, times, out);
        rx.NoteSilence(c.gap_s, 0.0, times, out);
        rx.Feed(c.second);
        rx.NoteSilence(c.gap_s + times.t35_s, c.gap_s, times, out);
        EXPECT_EQ(out.size(), c.telegrams);
        for (const auto& telegram : out) EXPECT_EQ(ToHex(telegram), ToHex(req));
        EXPECT_FALSE(rx.HasPartialTelegram());
    }
}

TEST_F(SimModbus, ZetaWriteSwitchesBackToFramed) {
    EXPECT_EQ(Ask(Hex("FD 10 00 05 00 02 04 5A 45 54 41 F2 3E")), "FD 10 00 05 00 02 45 F5");
    EXPECT_EQ(d.sim.mode(), Mode::kZeta);
    EXPECT_EQ(Ask(Hex("01 03 00 03 00 01 74 0A")), "");
    EXPECT_EQ(d.Command("GetCounts!"), "812");
}

}  // namespace
}  // namespace solvanti::sim::test
