// The framed reply judged without a port: the frame decoder's verdicts as bytes arrive, and
// which replies can be the answer to which command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/zeta_frame.h"
#include "link/zeta_reply.h"
#include "support/frame_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ZetaFrameDecoder, AsksForTheHeaderThenTheAnnouncedLengthThenJudges) {
    const Bytes frame = testframes::zeta_frame("812");  // 16 bytes
    for (std::size_t have = 1; have < frame.size(); ++have) {
        const ZetaFrameDecode d = decode_zeta_frame(std::span(frame.data(), have), 999);
        EXPECT_EQ(d.verdict, ZetaFrameVerdict::kIncomplete) << have;
        EXPECT_EQ(d.wanted, have < kZetaHeaderSize ? kZetaHeaderSize : frame.size()) << have;
    }
    const ZetaFrameDecode whole = decode_zeta_frame(frame, 999);
    EXPECT_EQ(whole.verdict, ZetaFrameVerdict::kComplete);
    EXPECT_EQ(whole.payload_length, 3U);

    Bytes damaged = frame;
    damaged[12] ^= 0x01;  // a payload byte
    EXPECT_EQ(decode_zeta_frame(damaged, 999).verdict, ZetaFrameVerdict::kBadCheckValue);
    // Bytes beyond the announced length are not the frame's.
    Bytes longer = frame;
    longer.push_back(0x55);
    EXPECT_EQ(decode_zeta_frame(longer, 999).verdict, ZetaFrameVerdict::kComplete);
}

TEST(ZetaFrameDecoder, ALengthBeyondTheBufferIsRefusedOnceTheHeaderIsIn) {
    const Bytes frame = testframes::zeta_frame(std::string(100, 'p'));
    EXPECT_EQ(decode_zeta_frame(std::span(frame.data(), kZetaHeaderSize), 99).verdict,
              ZetaFrameVerdict::kTooLong);
    EXPECT_EQ(decode_zeta_frame(std::span(frame.data(), kZetaHeaderSize), 100).verdict,
              ZetaFrameVerdict::kIncomplete);
    EXPECT_EQ(decode_zeta_frame(frame, 100).verdict, ZetaFrameVerdict::kComplete);
}

struct ShapeCase {
    const char* command;
    std::vector<std::string> fits;
    std::vector<std::string> refused;
};

// Each command with answers a real sensor may give and answers that cannot be its own (most
// of them another command's answer, as a late reply brings it).
const ShapeCase kShapeCases[] = {
    {"GetCounts!",
     {"812", "0", "65535", " 812 ", "+812", "00812", "ERROR"},
     {"", "65536", "-5", "8.12", "81a2", "Probe North 3", "23.45", "0C,1", "1 2", "\t812"}},
    {"GetWaterContent!",
     {"23.45", "23", "23.", ".5", "-0.5", "+23.4500", " 23.45 ", "812"},
     {"", ".", "-", "23,45", "2.3.4", "1e3", "Probe North 3", "00A3C1", "23.45%"}},
    {"GetTemperature!", {"21.5", "-3.25"}, {"SV23-000457", "0,0.0"}},
    {"GetSupplyVoltage!", {"12.00", "12"}, {"V1.03", "12 V"}},
    {"GetAddress!",
     {"00A3C1", "A3C1", "a3c1", "2C", " 00A3C1 "},
     {"", "1000000", "00A3C1G", "21.5", "Probe North 3", "0x2C"}},
    {"GetFamily!", {"0C", "C", "ff", " 0C"}, {"", "00C", "812", "2C!", "Probe North 3"}},
    {"GetIDN!",
     {"Probe North 3", "", "23.45", "a;b,c", std::string(20, '\xFF'), "Sonde \xC3\xBC", "1,2"},
     {"Probe\nNorth", std::string("a\0b", 3), "tab\there", "del\x7F", "\x1B[2J"}},
    // A serial number or firmware version may be anything printable but a curve.
    {"GetSerialNumber!",
     {"SV23-000457", "812", "00A3C1", "", "SV,23", std::string(11, '\xFF')},
     {"SV23\r", "0,0.0,2500,20.5", "812,3.5"}},
    {"GetFirmwareVersion!", {"V1.03", "V1.0,b5"}, {"V1.03\n", "100,5.0"}},
    {"GetCPs!",
     {"0,0.0,2500,20.5,5200,48.0", "812,3.5", "100,5,100,6", " 100 , +5.0 ,200,6",
      "1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13,14,14,15,15", "ERROR"},
     {"", "hello", "11.98", "1,2,3", "0,0.0,5,x", "200,1.0,100,2.0", "100,5.0,", "100,,200,5.0",
      "1.5,2", "70000,1", "-1,2",
      "1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13,14,14,15,15,16,16"}},
    // Set commands' echoes are judged by their operations; an unknown command takes anything.
    {"SetIDN!Probe", {"Probe", "", "anything\n"}, {}},
    {"SetAddress!00002A", {"00002A", "Probe North 3"}, {}},
    {"GetSomethingNew!", {"what it says"}, {}},
};

TEST(ReplyShape, EachCommandTakesWhatItsAnswerCanBeAndNothingElse) {
    for (const ShapeCase& c : kShapeCases) {
        const ReplyShape shape = zeta_reply_shape(c.command);
        for (const std::string& reply : c.fits) {
            EXPECT_TRUE(reply_fits(shape, reply)) << c.command << " \"" << reply << "\"";
        }
        for (const std::string& reply : c.refused) {
            EXPECT_FALSE(reply_fits(shape, reply)) << c.command << " \"" << reply << "\"";
        }
    }
}

}  // namespace
