// The framed protocol's check value and frame layout, against known answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/zeta_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ascii(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(ZetaCrc, KnownAnswers) {
    EXPECT_EQ(zeta_crc(ascii("123456789")), 0xCB39);  // plain CRC-16/ARC would give 0xBB3D
    EXPECT_EQ(zeta_crc(Bytes{}), 0x0000);
    // The check values of the two frames below, over everything before them.
    EXPECT_EQ(zeta_crc(Bytes{0x81, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE, 0, 0}), 0xB8C3);
}

struct FrameCase {
    const char* name;
    int byte_parameter;
    int parameter24;
    std::string command;
    Bytes expected;
};

class ZetaFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ZetaFrame, BuildsTheBytesOnTheWire) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(build_zeta_frame(c.byte_parameter, c.parameter24, c.command), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    KnownFrames, ZetaFrame,
    ::testing::Values(
        FrameCase{"GetCounts", 0, 0, "GetCounts!", {0x81, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFE, 0xFE,
                                                    0xFE, 0x00, 0x0A, 0x47, 0x65, 0x74, 0x43, 0x6F,
                                                    0x75, 0x6E, 0x74, 0x73, 0x21, 0x6E, 0xDA}},
        FrameCase{"EmptyCommand",
                  0,
                  0,
                  "",
                  {0x81, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFE, 0xFE, 0xFE, 0x00, 0x00, 0xB8, 0xC3}},
        // Only the low 8 and 24 bits of the parameters go out, high byte first.
        FrameCase{"ParametersCutToTheirWidths",
                  0x107,
                  0x7F010203,
                  "OK",
                  {0x81, 0x07, 0x01, 0x02, 0x03, 0xFE, 0xFE, 0xFE, 0xFE, 0x00, 0x02, 0x4F, 0x4B,
                   0xF8, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZetaFrame, LengthFieldAndLimitOfTheCommand) {
    const std::string longest(kZetaMaxCommandLength, 'x');
    const Bytes frame = build_zeta_frame(0, 0, longest);
    ASSERT_EQ(frame.size(), 512U);
    EXPECT_EQ(frame[9], 0x01);  // 499 = 0x01F3, high byte first
    EXPECT_EQ(frame[10], 0xF3);
    EXPECT_EQ(zeta_crc(Bytes(frame.begin(), frame.end() - 2)), frame[510] << 8 | frame[511]);

    EXPECT_TRUE(build_zeta_frame(0, 0, longest + "x").empty());
}

}  // namespace
