#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/simulator.h"
#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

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

TEST_F(SimModbus, ExceptionsForWhatTheSensorDoesNotServe) {
    const std::pair<Bytes, const char*> cases[] = {
        {ModbusRequest(1, 3, 2, 1), "01 83 02 C0 F1"},      // register 2 unused
        {ModbusRequest(1, 3, 4, 1), "01 83 02 C0 F1"},      // address register is write-only
        {ModbusRequest(1, 3, 0, 2), "01 83 02 C0 F1"},      // only one register at a time
        {ModbusRequest(1, 4, 3, 1), "01 84 01 82 C0"},      // input registers: no such function
        {ModbusRequest(253, 6, 4, 0), "FD 86 03 C2 51"},    // slave address 0 refused
        {ModbusRequest(253, 6, 4, 248), "FD 86 03 C2 51"},  // beyond 247 refused
        {WithModbusCrc(Hex("01 10 00 05 00 02 04 4D 42 55 53")), "01 90 03 0C 01"},  // not "ZETA"
    };
    for (const auto& [request, response] : cases)
        EXPECT_EQ(Ask(request), response) << ToHex(request);
    EXPECT_EQ(d.sim.sensor().modbus_slave, 1);
    EXPECT_EQ(d.sim.mode(), Mode::kModbus);
}

TEST_F(SimModbus, UnknownLengthFunctionIsAnsweredAfterSilence) {
    d.sim.Receive(WithModbusCrc(Hex("01 2B 0E 01 00")), d.now_s);
    EXPECT_EQ(ToHex(d.Collect(0.5)), ToHex(WithModbusCrc(Hex("01 AB 01"))));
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

TEST_F(SimModbus, DamagedTelegramDoesNotSwallowTheNextOne) {
    Bytes bad = Hex("01 03 00 03 00 01 74 0A");
    bad[7] ^= 0x40;
    EXPECT_EQ(Ask(Concat(bad, Hex("01 03 00 03 00 01 74 0A"))), "01 03 02 03 2C B9 69");
}

TEST_F(SimModbus, TelegramSplitByAPauseIsDroppedWhole) {
    const Bytes req = Hex("01 03 00 03 00 01 74 0A");
    d.sim.Receive(Bytes(req.begin(), req.begin() + 4), d.now_s);
    EXPECT_EQ(ToHex(d.Collect(0.3)), "");
    d.sim.Receive(Bytes(req.begin() + 4, req.end()), d.now_s);  // the tail alone is no telegram
    EXPECT_EQ(ToHex(d.Collect(0.3)), "");
    EXPECT_EQ(Ask(req), "01 03 02 03 2C B9 69");
}

TEST_F(SimModbus, ZetaWriteSwitchesBackToFramed) {
    EXPECT_EQ(Ask(Hex("FD 10 00 05 00 02 04 5A 45 54 41 F2 3E")), "FD 10 00 05 00 02 45 F5");
    EXPECT_EQ(d.sim.mode(), Mode::kZeta);
    EXPECT_EQ(Ask(Hex("01 03 00 03 00 01 74 0A")), "");
    EXPECT_EQ(d.Command("GetCounts!"), "812");
}

}  // namespace
}  // namespace solvanti::sim::test
