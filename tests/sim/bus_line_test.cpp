// Replies that meet on a shared line: what the tool's UART makes of them.
#include <gtest/gtest.h>

#include "sim/bus_line.h"
#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

bool CrcRight(const Bytes& t) {
    if (t.size() < 3) return false;
    return WithModbusCrc(Bytes(t.begin(), t.end() - 2)) == t;
}

TEST(BusLine, OneTalkerComesThroughUnchanged) {
    const Bytes reply = WithModbusCrc(Hex("07 03 08 2F 76 09 29 00 00 03 2C"));
    EXPECT_EQ(CollideOnLine({reply}, true), reply);
}

TEST(BusLine, TwoTalkersOfOneByteWorkedByHand) {
    // 8E1: start 0, 1111 1111, parity 0, stop 1; the second 3 bits later. The AND reads as
    // start, 1 1 0 1 1 1 1 1 (0xFB), and the second's parity bit is then taken for a start bit
    // of a byte that is its stop bit and idle (0xFF).
    EXPECT_EQ(ToHex(CollideOnLine({{0xFF}, {0xFF}}, true)), "FB FF");
    // Without parity (framed mode, 8N1) a byte is 10 bits: what is left of the second after
    // the first byte is ones and its stop bit, so nothing more is decoded.
    EXPECT_EQ(ToHex(CollideOnLine({{0xFF}, {0xFF}}, false)), "FB");
}

TEST(BusLine, EqualRepliesFromSeveralSensorsAreGarbled) {
    // Three steady sensors answering a read at 253 send the very same bytes.
    const Bytes reply = WithModbusCrc(Hex("FD 03 08 2F 76 09 29 00 00 03 2C"));
    for (std::size_t talkers : {2U, 3U}) {
        const std::vector<Bytes> replies(talkers, reply);
        const Bytes line = CollideOnLine(replies, true);
        EXPECT_FALSE(line.empty()) << talkers;
        EXPECT_NE(line, reply) << talkers;
        EXPECT_FALSE(CrcRight(line)) << talkers << ": " << ToHex(line);
    }
}

}  // namespace
}  // namespace solvanti::sim::test
