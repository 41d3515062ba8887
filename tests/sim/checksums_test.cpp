/*
 * Checks the simulator's two 16-bit check values, first on the digits 1 to 9, then on whole wire
 * messages whose last two bytes are compared with the value computed over the bytes before them.
 */
#include "sim/checksums.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

TEST(SimChecksums, KnownAnswers) {
    const std::string digits = "123456789";
    const Bytes d(digits.begin(), digits.end());
    EXPECT_EQ(ZetaCheckValue(d), 0xCB39);  // not the plain CRC-16/ARC 0xBB3D
    EXPECT_EQ(ModbusCrc(d), 0x4B37);
}

// Frames and telegrams as they stand on the wire, check bytes last.
TEST(SimChecksums, WireExamples) {
    struct Case {
        const char* wire;
        bool zeta;
    };
    const Case cases[] = {
        {"81 00 00 00 00 FE FE FE FE 00 0A 47 65 74 43 6F 75 6E 74 73 21 6E DA", true},
        {"81 00 00 00 00 FE FE FE FE 00 00 B8 C3", true},
        {"01 03 00 03 00 01 74 0A", false},
        {"FD 06 00 04 00 05 1C 34", false},
        {"01 03 02 03 2C B9 69", false},
        {"2A 03 00 03 00 01 72 11", false},
    };
    for (const Case& c : cases) {
        const Bytes wire = Hex(c.wire);
        const Bytes body(wire.begin(), wire.end() - 2);
        // The two kinds differ in byte order. The zeta frames send the high byte first, so 6E DA
        // reads as 0x6EDA; Modbus sends the low byte first, so 74 0A reads as 0x0A74.
        const std::uint16_t on_wire = c.zeta ? (wire[wire.size() - 2] << 8 | wire.back())
                                             : (wire.back() << 8 | wire[wire.size() - 2]);
        EXPECT_EQ(c.zeta ? ZetaCheckValue(body) : ModbusCrc(body), on_wire) << c.wire;
    }
}

}  // namespace
}  // namespace solvanti::sim::test
