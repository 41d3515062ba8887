/*
 * Talks to the simulated sensor in its framed protocol and checks the replies, from single frame
 * bytes to the text of each command. SimDriver.Command sends one command and returns the reply's
 * payload, while Exchange, Receive and Collect work on raw bytes where framing or timing is the
 * subject. Later cases damage, split or mistime the input and then send a good request, to show
 * that the receiver has recovered and that nothing was stored. Simulated time moves only as the
 * test advances it through the driver.
 */
#include <gtest/gtest.h>

#include "sim/framed_protocol.h"
#include "sim/simulator.h"
#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

TEST(SimFramed, GetIdnReplyFrameBytes) {
    SimDriver d;
    // Byte parameter = family id 12, 24-bit parameter = Zeta address 00A3C1, covered by the check.
    EXPECT_EQ(ToHex(d.Exchange(ZetaRequest("GetIDN!"))),
              "81 12 00 A3 C1 FE FE FE FE 00 0E 53 6F 6C 76 61 6E 74 69 20 53 4D 53 2D 31 03 6D");
}

TEST(SimFramed, GetCountsAsTheToolSendsIt) {
    SimDriver d;
    // The request is spelled out in bytes, so this case does not lean on ZetaRequest. 00 0A is the
    // length of "GetCounts!", 10 characters.
    const Bytes reply =
        d.Exchange(Hex("81 00 00 00 00 FE FE FE FE 00 0A 47 65 74 43 6F 75 6E 74 73 21 6E DA"));
    EXPECT_EQ(ZetaPayload(reply), "812");
    // 13 bytes of framing and the three digits.
    EXPECT_EQ(reply.size(), 16u);
}

TEST(SimFramed, EveryGetCommandOfTheTool) {
    SimDriver d;
    // The water content lies between the curve points 500,4.1 and 1000,8.2: 4.1 + 312 / 500 x 4.1
    // = 6.658, shown as 6.66.
    const std::pair<const char*, const char*> cases[] = {
        {"GetFirmwareVersion!", "V1.03"},
        {"GetSerialNumber!", "SV23-000457"},
        {"GetIDN!", "Solvanti SMS-1"},
        {"GetFamily!", "12"},
        {"GetAddress!", "00A3C1"},
        {"GetCounts!", "812"},
        {"GetWaterContent!", "6.66"},  // 812 counts through the default curve
        {"GetTemperature!", "21.50"},
        {"GetSupplyVoltage!", "12.00"},
        {"GetCPs!",
         "0,0.0,500,4.1,1000,8.2,1500,12.3,2000,16.4,2500,20.5,3000,25.0,3500,29.6,4000,34.2,"
         "4500,39.0,5200,48.0,6000,55.5,7000,61.0,8500,66.5,10000,70.0"},
        // Not commands of this sensor: answered, so the tool sees a failure instead of waiting.
        {"GetFoo!", "ERROR"},
        {"GetIDN!extra", "ERROR"},
        {"getidn!", "ERROR"},
        {"", "ERROR"},
    };
    for (const auto& [command, reply] : cases) EXPECT_EQ(d.Command(command), reply) << command;
}

TEST(SimFramed, SetCommandsEchoExactlyAndStore) {
    struct Case {
        const char* set;
        const char* echo;  // "ERROR": refused
        const char* get;
        const char* stored;
    };
    const Case cases[] = {
        {"SetIDN!Probe 7  ", "Probe 7  ", "GetIDN!", "Probe 7  "},  // trailing blanks kept
        {"SetIDN!", "", "GetIDN!", ""},
        {"SetAddress!00ABCD", "00ABCD", "GetAddress!", "00ABCD"},
        // The answer is the value as stored, in the sensor's own form.
        {"SetAddress!00abcd", "00ABCD", "GetAddress!", "00ABCD"},
        {"SetAddress!1F", "00001F", "GetAddress!", "00001F"},
        {"SetAddress!FFFFFF", "FFFFFF", "GetAddress!", "FFFFFF"},
        {"SetFamily!07", "07", "GetFamily!", "07"},
        {"SetFamily!a", "0A", "GetFamily!", "0A"},
        // More than the sensor's three address bytes and one family byte hold.
        {"SetAddress!1000000", "ERROR", "GetAddress!", "00A3C1"},
        {"SetFamily!12C", "ERROR", "GetFamily!", "12"},
        {"SetAddress!", "ERROR", "GetAddress!", "00A3C1"},
        {"SetAddress!12G4", "ERROR", "GetAddress!", "00A3C1"},
        {"SetFamily!123456789", "ERROR", "GetFamily!", "12"},
    };
    for (const Case& c : cases) {
        // Each row starts from the defaults, so a refused write must read back as 00A3C1 or 12.
        SimDriver d;
        EXPECT_EQ(d.Command(c.set), c.echo) << c.set;
        EXPECT_EQ(d.Command(c.get), c.stored) << c.set;
    }
}

TEST(SimFramed, CurveRoundTripAndItsEffectOnWaterContent) {
    SimDriver d;
    EXPECT_EQ(d.Command("SetCPs!0,0.0,1000,50.0"), "0,0.0,1000,50.0");
    EXPECT_EQ(d.Command("GetCPs!"), "0,0.0,1000,50.0");
    // One straight line from 0 to 50.0 over 1000 counts: 812 / 1000 x 50 = 40.60.
    EXPECT_EQ(d.Command("GetWaterContent!"), "40.60");  // 812 counts

    // The longest list the sensor takes. The refused lists below include one of 16 pairs.
    const std::string fifteen =
        "0,0.0,1,1.0,2,2.0,3,3.0,4,4.0,5,5.0,6,6.0,7,7.0,8,8.0,9,9.0,10,10.0,"
        "11,11.0,12,12.0,13,13.0,14,14.0";
    EXPECT_EQ(d.Command("SetCPs!" + fifteen), fifteen);
    EXPECT_EQ(d.Command("GetCPs!"), fifteen);
}

// The sensor keeps numbers, not the texts it was sent: what comes back is its own form.
TEST(SimFramed, CurveValuesComeBackAsTheSensorStoresThem) {
    SimDriver d;
    // Leading zeros go, a missing decimal is added (7 to 7.0) and 71.299 is rounded to hundredths,
    // 71.30, then loses its last zero. Two points with equal counts are accepted, since only
    // descending counts are refused.
    const std::string stored = "12,0.0,500,5.5,2500,20.55,9000,71.3,9000,7.0";
    EXPECT_EQ(d.Command("SetCPs!0012,.0,500,05.50,2500,20.55,9000,71.299,09000,7"), stored);
    EXPECT_EQ(d.Command("GetCPs!"), stored);
    EXPECT_EQ(d.Command("SetCPs!0,0.0,2500,20.5,5200,48.0,9000,71.25"),
              "0,0.0,2500,20.5,5200,48.0,9000,71.25");
}

TEST(SimFramed, CurvesTheSensorRefuses) {
    // The limits are tight: 655.36 is 65536 hundredths, one more than 16 bits hold. "100,12,5"
    // splits into three values, so the last one has no partner.
    const char* lists[] = {
        "",                 // no points
        "100,5.0,200",      // lone value
        "200,1.0,100,2.0",  // descending counts
        "100,,200,5.0",     // empty value
        "100,12,5",         // comma as decimal separator
        "abc,1.0",          // not a number
        "70000,1.0",        // counts beyond 16 bits
        "100,-1.0",         // a negative water content
        "100,655.36",       // beyond the sensor's 16 bits of hundredths
        "0,0,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13,14,14,15,15",  // 16 pairs
    };
    for (const char* list : lists) {
        SimDriver d;
        // Some lists go wrong only after a valid first pair. Comparing the whole curve shows that
        // a refused list is not stored in part.
        const std::string before = d.Command("GetCPs!");
        EXPECT_EQ(d.Command(std::string("SetCPs!") + list), "ERROR") << list;
        EXPECT_EQ(d.Command("GetCPs!"), before) << list;
    }
}

TEST(SimFramed, FramesWithWrongCheckValueAreIgnored) {
    SimDriver d;
    Bytes bad = ZetaRequest("SetIDN!changed");
    bad.back() ^= 0x01;
    EXPECT_TRUE(d.Exchange(bad).empty());
    // The check value travels high byte first, and the receiver must not accept the other order.
    Bytes swapped = ZetaRequest("SetIDN!changed");
    std::swap(swapped[swapped.size() - 2], swapped.back());
    EXPECT_TRUE(d.Exchange(swapped).empty());
    EXPECT_EQ(d.Command("GetIDN!"), "Solvanti SMS-1");  // nothing was stored
}

TEST(SimFramed, FindsTheFrameBehindNoiseAndDamagedFrames) {
    Bytes damaged = ZetaRequest("GetFamily!");
    damaged.back() ^= 0xFF;
    // This header announces FF FF, 65535 payload bytes. A receiver that waited for them would
    // swallow the good request behind it.
    Bytes huge =
        Hex("81 00 00 00 00 FE FE FE FE FF FF");  // length beyond anything the sensor takes
    // In the first row two stray start bytes stand right before the real one, so the search has to
    // go on from the next byte after a false start.
    const Bytes cases[] = {
        Concat(Hex("00 55 80 81 81"), ZetaRequest("GetFamily!")),
        Concat(damaged, ZetaRequest("GetFamily!")),
        Concat(huge, ZetaRequest("GetFamily!")),
    };
    for (const Bytes& in : cases) {
        SimDriver d;
        EXPECT_EQ(ZetaPayload(d.Exchange(in)), "12") << ToHex(in);
    }
}

TEST(SimFramed, PayloadMayHoldTheStartByte) {
    SimDriver d;
    // The length field, not the start byte, tells where a frame ends. In the literal, z is no
    // hexadecimal digit and so ends the \x81 escape; a letter from a to f would become part of it.
    EXPECT_EQ(d.Command("SetIDN!a\x81z"), "a\x81z");
}

TEST(SimFramed, FrameArrivingInPiecesIsAnsweredOnce) {
    SimDriver d;
    const Bytes req = ZetaRequest("GetIDN!");
    // The clock moves on 1 ms with each byte, so the 20 bytes take 20 ms and the pauses stay far
    // below the silence that drops a partial frame.
    for (std::uint8_t b : req) d.sim.Receive(Bytes{b}, d.now_s += 0.001);
    EXPECT_EQ(ZetaPayload(d.Collect(0.5)), "Solvanti SMS-1");
}

TEST(SimFramed, PartialFrameIsDroppedAfterSilence) {
    SimDriver d;
    const Bytes req = ZetaRequest("GetIDN!");
    // These 12 bytes are the header, the length and the first letter. If they were kept, the next
    // request would be taken for the missing eight bytes.
    d.sim.Receive(Bytes(req.begin(), req.begin() + 12), d.now_s);
    EXPECT_TRUE(d.Collect(0.3).empty());
    EXPECT_EQ(ZetaPayload(d.Exchange(ZetaRequest("GetFamily!"))), "12");
}

TEST(SimFramed, SwitchToModbusIsSilentAndLeavesFramedUnanswered) {
    SimDriver d;
    EXPECT_TRUE(d.Exchange(ZetaRequest("SwitchToModbus!")).empty());
    EXPECT_EQ(d.sim.mode(), Mode::kModbus);
    // The request is well formed, so the silence comes from the mode alone. The Modbus read after
    // it shows that the sensor is still there.
    EXPECT_TRUE(d.Exchange(ZetaRequest("GetCounts!")).empty());
    EXPECT_EQ(ToHex(d.Exchange(ModbusRequest(1, 3, 3, 1))), "01 03 02 03 2C B9 69");
}

TEST(SimFramed, ModbusTelegramsAreIgnoredInFramedMode) {
    SimDriver d;
    EXPECT_TRUE(d.Exchange(ModbusRequest(1, 3, 3, 1)).empty());
    // The telegram that selects the framed protocol in Modbus mode, with "ZETA" as its data 5A 45
    // 54 41. Here it is no frame and gets no echo.
    EXPECT_TRUE(d.Exchange(Hex("FD 10 00 05 00 02 04 5A 45 54 41 F2 3E")).empty());
    EXPECT_EQ(d.sim.mode(), Mode::kZeta);
    EXPECT_EQ(d.Command("GetCounts!"), "812");
}

TEST(SimFramed, PacedReplyLeavesAtTheByteRate) {
    SimDriver d(SimConfig{.pace = true, .steady = true});
    d.sim.Receive(ZetaRequest("GetIDN!"), d.now_s);
    // 27 reply bytes at 10 bits each, after the turnaround: none before it, all after.
    EXPECT_TRUE(d.Collect(0.004).empty());
    // Ten bytes of 10 bits at 9600 baud take about 10.4 ms. The bounds below are loose, since the
    // exact byte count depends on the turnaround.
    const Bytes first = d.Collect(0.001 + 10 * 10.0 / 9600);  // until about byte 10
    EXPECT_GT(first.size(), 5u);
    EXPECT_LT(first.size(), 27u);
    // The two parts add up to the full reply, so no byte is lost or sent twice where the
    // collection was split.
    EXPECT_EQ(first.size() + d.Collect(1.0).size(), 27u);
}

}  // namespace
}  // namespace solvanti::sim::test
