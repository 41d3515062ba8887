/*
 * Sets one fault at a time on a simulator and compares what comes back, byte for byte where
 * possible, with a known good reply in the framed protocol and in Modbus. Besides the bytes, the
 * cases check timing, whether a lost request was still carried out, and when a fault wears off.
 * Simulated time is kept by SimDriver, and setting a fault again rearms it, so the order of
 * SetFault and Exchange calls matters within a case.
 */
#include "sim/faults.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/simulator.h"
#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

// 27 bytes: 9 of header, the length 00 0E (14), the 14 characters of "Solvanti SMS-1" and the
// check value 03 6D.
const Bytes kIdnReply =
    Hex("81 12 00 A3 C1 FE FE FE FE 00 0E 53 6F 6C 76 61 6E 74 69 20 53 4D 53 2D 31 03 6D");
// One register of two bytes, 03 2C, which is 812 counts, followed by the CRC.
const Bytes kCountsResponse = Hex("01 03 02 03 2C B9 69");

// Rounds down: 13 of the 27 framed bytes, 3 of the 7 Modbus bytes.
Bytes Half(const Bytes& b) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2));
}

// A single wrong bit, so 03 6D becomes 03 6C. The argument must not be empty.
Bytes LastByteFlipped(Bytes b) {
    b.back() ^= 0x01;
    return b;
}

Bytes LastTwoSwapped(Bytes b) {
    std::swap(b[b.size() - 2], b.back());
    return b;
}

TEST(SimFaults, NamesParseBackAndAreUnique) {
    std::set<std::string_view> names;
    for (const FaultInfo& f : kFaults) {
        EXPECT_EQ(ParseFault(f.name), f.fault);
        EXPECT_EQ(FaultName(f.fault), f.name);
        EXPECT_FALSE(f.description.empty());
        names.insert(f.name);
    }
    // The set drops duplicates, so the sizes agree only if no name occurs twice.
    EXPECT_EQ(names.size(), kFaults.size());
    // Names are matched with their case: the capital S is enough to miss.
    EXPECT_EQ(ParseFault("Silent"), std::nullopt);
    EXPECT_EQ(ParseFault(""), std::nullopt);
}

// What each fault does to one framed reply (to "GetIDN!") and one Modbus response (counts).
TEST(SimFaults, EffectOnTheBytesOfOneReply) {
    ASSERT_NE(kIdnReply[kIdnReply.size() - 2], kIdnReply.back());  // a swap must be visible
    struct Case {
        Fault fault;
        Bytes framed;
        Bytes modbus;
    };
    const Bytes noise = Hex("00 55 80 FF 7E");
    // The wrong slave and exception faults exist only in Modbus, so the framed reply stays whole.
    // In Modbus the slave byte goes from 01 to 02, and the exception sets bit 7 of the function,
    // 03 to 83, with code 04. The CRC bytes change along with them.
    const Case cases[] = {
        {Fault::kNone, kIdnReply, kCountsResponse},
        {Fault::kSilent, {}, {}},
        {Fault::kBadCheckValue, LastByteFlipped(kIdnReply), LastByteFlipped(kCountsResponse)},
        {Fault::kCheckValueSwapped, LastTwoSwapped(kIdnReply), Hex("01 03 02 03 2C 69 B9")},
        {Fault::kNoiseBeforeFrame, Concat(noise, kIdnReply), Concat(noise, kCountsResponse)},
        {Fault::kTruncatedFrame, Half(kIdnReply), Half(kCountsResponse)},
        {Fault::kWrongSlave, kIdnReply, Hex("02 03 02 03 2C FD 69")},
        {Fault::kExceptionResponse, kIdnReply, Hex("01 83 04 40 F3")},
        {Fault::kDisconnectMidFrame, Half(kIdnReply), Half(kCountsResponse)},
    };
    for (const Case& c : cases) {
        // A new simulator for each fault and protocol, because some faults act once and would be
        // used up by the first exchange.
        SimDriver framed;
        framed.sim.SetFault(c.fault);
        EXPECT_EQ(ToHex(framed.Exchange(ZetaRequest("GetIDN!"))), ToHex(c.framed))
            << FaultName(c.fault);

        SimDriver modbus;
        modbus.sim.SetMode(Mode::kModbus);
        modbus.sim.SetFault(c.fault);
        EXPECT_EQ(ToHex(modbus.Exchange(ModbusRequest(1, 3, 3, 1))), ToHex(c.modbus))
            << FaultName(c.fault);
    }
}

TEST(SimFaults, IgnoredRequestsChangeNothing) {
    for (Fault f : {Fault::kSilent, Fault::kEndlessNoise, Fault::kFirstTryUnanswered}) {
        SimDriver d;
        d.sim.SetFault(f);
        d.Exchange(ZetaRequest("SetIDN!changed"));  // the lost first try of first_try_unanswered
        // Only the first request is lost under first_try_unanswered. A second one would be served
        // and really switch the mode, so it is left out there.
        if (f != Fault::kFirstTryUnanswered) d.Exchange(ZetaRequest("SwitchToModbus!"));
        // The fault has to go first, or it would also act on the reply that shows the stored name.
        d.sim.SetFault(Fault::kNone);
        EXPECT_EQ(d.sim.mode(), Mode::kZeta) << FaultName(f);
        EXPECT_EQ(d.Command("GetIDN!"), "Solvanti SMS-1") << FaultName(f);
    }
    SimDriver m;
    m.sim.SetMode(Mode::kModbus);
    m.sim.SetFault(Fault::kExceptionResponse);
    // The write of slave address 9 is answered with function 06 plus bit 7 and code 04, and the
    // address must stay 1.
    EXPECT_EQ(ToHex(m.Exchange(ModbusRequest(253, 6, 4, 9))),
              ToHex(WithModbusCrc(Hex("FD 86 04"))));
    EXPECT_EQ(m.sim.sensor().modbus_slave, 1);
}

TEST(SimFaults, FirstTryUnansweredThenServedAndRearmedBySettingIt) {
    SimDriver d;
    d.sim.SetFault(Fault::kFirstTryUnanswered);
    EXPECT_TRUE(d.Exchange(ZetaRequest("GetIDN!")).empty());
    EXPECT_EQ(ToHex(d.Exchange(ZetaRequest("GetIDN!"))), ToHex(kIdnReply));
    // A third request shows that the fault does not start over by itself after one served reply.
    EXPECT_EQ(ToHex(d.Exchange(ZetaRequest("GetIDN!"))), ToHex(kIdnReply));
    d.sim.SetFault(Fault::kFirstTryUnanswered);
    EXPECT_TRUE(d.Exchange(ZetaRequest("GetIDN!")).empty());
}

TEST(SimFaults, FirstTwoUnansweredLosesTwoRequestsInEitherProtocolAndIsRearmedBySettingIt) {
    SimDriver d;
    d.sim.SetFault(Fault::kFirstTwoUnanswered);
    // The lost request is a write on purpose: the identity read later must still be the default
    // one.
    EXPECT_TRUE(d.Exchange(ZetaRequest("SetIDN!lost")).empty());
    EXPECT_TRUE(d.Exchange(ZetaRequest("GetIDN!")).empty());
    EXPECT_EQ(ToHex(d.Exchange(ZetaRequest("GetIDN!"))), ToHex(kIdnReply));  // nothing was set
    EXPECT_EQ(ToHex(d.Exchange(ZetaRequest("GetIDN!"))), ToHex(kIdnReply));

    SimDriver m;
    m.sim.SetMode(Mode::kModbus);
    m.sim.SetFault(Fault::kFirstTwoUnanswered);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(m.Exchange(ModbusRequest(1, 3, 3, 1)).empty()) << i;
    EXPECT_EQ(ToHex(m.Exchange(ModbusRequest(1, 3, 3, 1))), ToHex(kCountsResponse));
    m.sim.SetFault(Fault::kFirstTwoUnanswered);
    EXPECT_TRUE(m.Exchange(ModbusRequest(1, 3, 3, 1)).empty());
}

TEST(SimFaults, LateReplyComesAfterTheToolsTimeOut) {
    for (Mode mode : {Mode::kZeta, Mode::kModbus}) {
        SimDriver d;
        d.sim.SetMode(mode);
        d.sim.SetFault(Fault::kLateReply);
        // Receive is called directly, as the test itself decides how long to listen.
        d.sim.Receive(mode == Mode::kZeta ? ZetaRequest("GetIDN!") : ModbusRequest(1, 3, 3, 1),
                      d.now_s);
        // Silent for 2.4 s and complete 0.2 s later, so the reply falls between 2.4 and 2.6 s
        // after the request.
        EXPECT_TRUE(d.Collect(2.4).empty());
        EXPECT_EQ(ToHex(d.Collect(0.2)), ToHex(mode == Mode::kZeta ? kIdnReply : kCountsResponse));
    }
}

TEST(SimFaults, OversizedLengthIsACorrectlyCheckedFrameTooLongForTheTool) {
    SimDriver d;
    d.sim.SetFault(Fault::kOversizedLength);
    const Bytes reply = d.Exchange(ZetaRequest("GetIDN!"));
    // 13 bytes of framing around a payload of 1200, which is 04 B0 in the length field.
    ASSERT_EQ(reply.size(), 13u + 1200u);
    EXPECT_EQ(ToHex(Bytes(reply.begin() + 9, reply.begin() + 11)), "04 B0");
    const std::string payload = ZetaPayload(reply);
    // The real text comes first and filler follows, starting with '#'.
    EXPECT_EQ(payload.substr(0, 15), "Solvanti SMS-1#");
    EXPECT_EQ(reply[reply.size() - 2] << 8 | reply.back(),
              ZetaCheckValue(Bytes(reply.begin(), reply.end() - 2)));

    SimDriver m;
    m.sim.SetMode(Mode::kModbus);
    m.sim.SetFault(Fault::kOversizedLength);
    const Bytes resp = m.Exchange(ModbusRequest(1, 3, 3, 1));
    // Three bytes of header, 250 (FA) of data and the CRC. The data still begins with the true
    // counts, 03 2C.
    ASSERT_EQ(resp.size(), 3u + 250u + 2u);
    EXPECT_EQ(ToHex(Bytes(resp.begin(), resp.begin() + 5)), "01 03 FA 03 2C");
    EXPECT_EQ(ToHex(resp), ToHex(WithModbusCrc(Bytes(resp.begin(), resp.end() - 2))));
}

TEST(SimFaults, EndlessNoiseWhileThePortIsOpen) {
    SimDriver d;
    d.sim.SetFault(Fault::kEndlessNoise);
    d.sim.Receive(ZetaRequest("GetIDN!"), d.now_s);
    const Bytes second = d.Collect(1.0);
    // One byte per byte time (10 bits at 9600 baud), never a start byte, and no reply in it.
    EXPECT_NEAR(static_cast<double>(second.size()), 960.0, 2.0);
    for (std::uint8_t b : second) ASSERT_NE(b, 0x81);
    // The noise has to vary: a single repeated byte would pass the checks above.
    EXPECT_GT(std::set<std::uint8_t>(second.begin(), second.end()).size(), 100u);

    // With no peer on the port nothing is sent, and the noise resumes when the peer is back.
    d.peer_present = false;
    EXPECT_TRUE(d.Collect(1.0).empty());
    d.peer_present = true;
    EXPECT_FALSE(d.Collect(0.1).empty());
    d.sim.SetFault(Fault::kNone);
    EXPECT_TRUE(d.Collect(1.0).empty());
    EXPECT_EQ(d.Command("GetFamily!"), "12");
}

TEST(SimFaults, DisconnectMidFrameOnceThenWholeReplies) {
    SimDriver d;
    d.sim.SetFault(Fault::kDisconnectMidFrame);
    EXPECT_EQ(ToHex(d.Exchange(ZetaRequest("GetIDN!"))), ToHex(Half(kIdnReply)));
    EXPECT_EQ(d.disconnects.size(), 1u);
    // The fault acts once. The second reply is whole and the number of disconnects stays at one.
    EXPECT_EQ(ToHex(d.Exchange(ZetaRequest("GetIDN!"))), ToHex(kIdnReply));
    EXPECT_EQ(d.disconnects.size(), 1u);
}

}  // namespace
}  // namespace solvanti::sim::test
