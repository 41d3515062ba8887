#include <gtest/gtest.h>

#include <random>

#include "sim/simulator.h"
#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

// Line garbage of any kind, in any chunking, must leave the sensor able to answer the next
// clean request once the line has been quiet for a moment.
TEST(SimRobustness, RandomBytesNeverWedgeEitherReceiver) {
    std::mt19937 rng(12345);
    for (Mode mode : {Mode::kZeta, Mode::kModbus}) {
        SimDriver d;
        d.sim.SetMode(mode);
        std::size_t emitted = 0;
        for (int round = 0; round < 2000; ++round) {
            Bytes chunk(rng() % 64);
            for (auto& b : chunk) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0x81 : rng());
            d.sim.Receive(chunk, d.now_s);
            emitted += d.Collect(0.001).size();
        }
        EXPECT_LE(emitted, 2000u * 300u);  // never more than a bounded reply per burst
        d.Collect(0.2);
        d.sim.SetMode(mode);  // garbage may have held a valid SwitchTo; start from a known mode
        if (mode == Mode::kZeta) {
            EXPECT_EQ(d.Command("GetCounts!"), "812");
        } else {
            EXPECT_EQ(ToHex(d.Exchange(ModbusRequest(1, 3, 3, 1))), "01 03 02 03 2C B9 69");
        }
    }
}

}  // namespace
}  // namespace solvanti::sim::test
