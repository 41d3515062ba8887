// The port services over the in-memory peer, with virtual time: no test here waits for real.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"
#include "platform/wait_hook.h"

namespace {

using solvanti::platform::FakeClock;
using solvanti::serial::MemoryPort;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPort = 3;

// Puts a fake clock and an in-memory peer under the port services. Both are members of the fixture
// and are installed by address, so TearDown has to take them out before they are destroyed.
class MemoryPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        solvanti::platform::set_clock(&clock_);
        solvanti::serial::set_backend(&peer_);
    }
    void TearDown() override {
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
    }
    int open_modbus() { return OpenComConfig(kPort, "", 9600, kParityEven, 8, 1, 512, 512); }
    void write(const Bytes& bytes) {
        // Bytes go out one at a time, so a responder is asked after each of them. A failed ASSERT
        // leaves only this helper, not the test that called it.
        for (auto b : bytes) ASSERT_EQ(ComWrtByte(kPort, b), 1);
    }
    Bytes read_all() {
        Bytes got;
        // A byte comes back as 0 to 255 and a failure as a negative code, so the loop runs until
        // the first timeout or error. Set a timeout with SetComTime first; the final wait costs
        // only virtual time.
        for (int b; (b = ComRdByte(kPort)) >= 0;) got.push_back(static_cast<std::uint8_t>(b));
        return got;
    }

    FakeClock clock_;
    MemoryPort peer_;
};

TEST_F(MemoryPortTest, OpenAppliesSettingsAndReopenWhileOpenReconfigures) {
    // A device name is needed for the port even though the peer ignores it.
    setenv("SOLVANTI_COM3", "memory", 1);
    ASSERT_EQ(open_modbus(), 0);
    EXPECT_TRUE(peer_.is_open());
    EXPECT_EQ(peer_.last_settings().parity, kParityEven);
    EXPECT_EQ(peer_.last_settings().input_queue, 512);

    ASSERT_EQ(OpenComConfig(kPort, "", 9600, kParityNone, 8, 1, 5000, 5000), 0);
    EXPECT_EQ(peer_.last_settings().parity, kParityNone);
    EXPECT_EQ(peer_.last_settings().output_queue, 5000);
    EXPECT_EQ(peer_.open_count(), 1) << "re-open of an open port applies settings, no new open";

    EXPECT_EQ(CloseCom(kPort), 0);
    EXPECT_FALSE(peer_.is_open());
    EXPECT_EQ(CloseCom(kPort), 0) << "closing a closed port is harmless";
    EXPECT_EQ(CloseCom(0), 0);
    // Neither the second close nor the one of port 0 reached the peer.
    EXPECT_EQ(peer_.close_count(), 1);
}

TEST_F(MemoryPortTest, ResponderSeesEverythingWrittenSinceItLastAnswered) {
    setenv("SOLVANTI_COM3", "memory", 1);
    std::vector<Bytes> seen;
    peer_.set_responder([&](const Bytes& got) -> Bytes {
        seen.push_back(got);
        // An empty reply means no answer yet, so the bytes go on collecting. At {1, 2, 3} the
        // reply is 0xAA 3 and the next call starts again with {4}.
        if (got.size() < 3) return {};
        return {0xAA, static_cast<std::uint8_t>(got.size())};
    });
    ASSERT_EQ(open_modbus(), 0);
    ASSERT_EQ(SetComTime(kPort, 0.2), 0);
    write({1, 2, 3});
    write({4, 5, 6});
    EXPECT_EQ(seen, (std::vector<Bytes>{{1}, {1, 2}, {1, 2, 3}, {4}, {4, 5}, {4, 5, 6}}));
    // Both requests were written before anything was read, so the two answers wait in the queue in
    // order.
    EXPECT_EQ(read_all(), (Bytes{0xAA, 3, 0xAA, 3}));
    EXPECT_EQ(peer_.written(), (Bytes{1, 2, 3, 4, 5, 6}));
    peer_.clear_written();
    EXPECT_TRUE(peer_.written().empty());
}

TEST_F(MemoryPortTest, FlushOutQStartsTheResponderAfreshAndFlushInQDropsPending) {
    setenv("SOLVANTI_COM3", "memory", 1);
    std::vector<Bytes> seen;
    peer_.set_responder([&](const Bytes& got) -> Bytes {
        seen.push_back(got);
        return {};
    });
    ASSERT_EQ(open_modbus(), 0);
    write({7, 8});
    // Without the flush the responder would next see {7, 8, 9}, since nothing has answered 7 and
    // 8.
    ASSERT_EQ(FlushOutQ(kPort), 0);
    write({9});
    EXPECT_EQ(seen.back(), (Bytes{9}));
    // A request that got no answer, then the port opened again with other settings (a framed
    // command that expects no reply, then a Modbus request): the new request stands alone.
    ASSERT_EQ(OpenComConfig(kPort, "", 9600, kParityNone, 8, 1, 5000, 5000), 0);
    write({10});
    EXPECT_EQ(seen.back(), (Bytes{10}));

    // push makes bytes arrive without a request having been written.
    peer_.push({1, 2, 3});
    EXPECT_EQ(peer_.pending(), 3u);
    ASSERT_EQ(FlushInQ(kPort), 0);
    EXPECT_EQ(peer_.pending(), 0u);
    ASSERT_EQ(SetComTime(kPort, 0.5), 0);
    // The read confirms what pending() reports: none of the three bytes is left to deliver.
    EXPECT_EQ(ComRdByte(kPort), kComTimeout);
}

TEST_F(MemoryPortTest, SilenceTimesOutInVirtualTimeAfterTheSetTimeout) {
    setenv("SOLVANTI_COM3", "memory", 1);
    ASSERT_EQ(open_modbus(), 0);
    ASSERT_EQ(SetComTime(kPort, 2.0), 0);
    const double before = clock_.now_s();
    EXPECT_EQ(ComRdByte(kPort), kComTimeout);
    // Virtual time, so exact up to rounding of the slices.
    EXPECT_NEAR(clock_.now_s() - before, 2.0, 1e-6);
    // The peer reports the timeout the read was given; ByteFromAnotherThread relies on this to
    // tell that a read has begun.
    EXPECT_DOUBLE_EQ(peer_.last_read_timeout_s(), 2.0);

    peer_.push({0x81});
    // A byte with its top bit set must come back as 129, not as a negative number that would look
    // like an error code.
    EXPECT_EQ(ComRdByte(kPort), 0x81);
}

TEST_F(MemoryPortTest, ByteFromAnotherThreadEndsTheWait) {
    setenv("SOLVANTI_COM3", "memory", 1);
    solvanti::platform::set_clock(nullptr);  // the real clock: the push must wake the read
    ASSERT_EQ(open_modbus(), 0);
    ASSERT_EQ(SetComTime(kPort, 30.0), 0);
    // The assertions above come before the thread starts, because returning past a thread that was
    // not joined would end the program. The 30.0 set there is also the value the pusher watches
    // for, so the two must be changed together.
    std::thread pusher([&] {
        // Push only once the read is waiting, so it is the push that ends the wait.
        while (peer_.last_read_timeout_s() != 30.0) std::this_thread::yield();
        peer_.push({0x42});
    });
    EXPECT_EQ(ComRdByte(kPort), 0x42);
    pusher.join();
}

TEST_F(MemoryPortTest, Faults) {
    setenv("SOLVANTI_COM3", "memory", 1);
    // The failure stays in force until fail_open(0) below, and the calls in between must report a
    // port that is not open.
    peer_.fail_open(kComOpenFailed);
    EXPECT_EQ(open_modbus(), kComOpenFailed);
    EXPECT_FALSE(peer_.is_open());
    EXPECT_EQ(ComWrtByte(kPort, 1), kComNotOpen);
    EXPECT_EQ(ComRdByte(kPort), kComNotOpen);
    EXPECT_EQ(GetOutQLen(kPort), kComNotOpen);
    EXPECT_EQ(SetComTime(kPort, 1.0), kComNotOpen);
    peer_.fail_open(0);
    ASSERT_EQ(open_modbus(), 0);

    // Two more writes succeed and the third fails without being recorded; -1 lifts the limit
    // again.
    peer_.fail_write_after(2);
    EXPECT_EQ(ComWrtByte(kPort, 1), 1);
    EXPECT_EQ(ComWrtByte(kPort, 2), 1);
    EXPECT_EQ(ComWrtByte(kPort, 3), kComIoError);
    EXPECT_EQ(peer_.written(), (Bytes{1, 2}));
    peer_.fail_write_after(-1);
    EXPECT_EQ(ComWrtByte(kPort, 0x1FF), 1) << "only the low byte goes on the line";
    EXPECT_EQ(peer_.written().back(), 0xFF);

    peer_.push({10, 11, 12});
    // Three bytes are waiting but the device goes after two reads, so 12 stays in the queue and is
    // read after the port is opened again.
    peer_.vanish_after_reads(2);
    EXPECT_EQ(ComRdByte(kPort), 10);
    EXPECT_EQ(ComRdByte(kPort), 11);
    const double before = clock_.now_s();
    EXPECT_EQ(ComRdByte(kPort), kComIoError);
    // Compared exactly, not with a tolerance, because no virtual time at all may pass.
    EXPECT_EQ(clock_.now_s(), before) << "a vanished device reports at once";
    EXPECT_EQ(ComWrtByte(kPort, 1), kComIoError);

    // The next open finds the device back; the open port is opened afresh, not reconfigured.
    ASSERT_EQ(open_modbus(), 0);
    // The open that failed at the start is not counted, only the two that succeeded.
    EXPECT_EQ(peer_.open_count(), 2);
    EXPECT_EQ(ComRdByte(kPort), 12);
}

TEST_F(MemoryPortTest, BadArgumentsAndMissingDevice) {
    setenv("SOLVANTI_COM3", "memory", 1);
    // Each call spoils one argument: parity 5, 9 data bits, 3 stop bits, rate 0, port -1. All are
    // refused before the peer is asked to open, as the count of 0 shows.
    EXPECT_EQ(OpenComConfig(kPort, "", 9600, 5, 8, 1, 512, 512), kComBadArgument);
    EXPECT_EQ(OpenComConfig(kPort, "", 9600, 0, 9, 1, 512, 512), kComBadArgument);
    EXPECT_EQ(OpenComConfig(kPort, "", 9600, 0, 8, 3, 512, 512), kComBadArgument);
    EXPECT_EQ(OpenComConfig(kPort, "", 0, 0, 8, 1, 512, 512), kComBadArgument);
    EXPECT_EQ(OpenComConfig(-1, "", 9600, 0, 8, 1, 512, 512), kComBadArgument);
    EXPECT_EQ(peer_.open_count(), 0);
    ASSERT_EQ(open_modbus(), 0);
    // The port has to be open here, or the answer would be kComNotOpen whatever the value.
    EXPECT_EQ(SetComTime(kPort, -1.0), kComBadArgument);

    unsetenv("SOLVANTI_COM77");
    // Some systems may have a device for this number even without the variable, so the checks run
    // only where there is none.
    if (ComPortDevice(77).empty()) {
        EXPECT_EQ(OpenComConfig(77, "", 9600, 0, 8, 1, 512, 512), kComNoDevice);
        EXPECT_EQ(DescribeComPort(77), "not present");
    }
}

// The hook takes no arguments, so its count lives in a global that is reset before each measured
// wait.
int g_hook_calls = 0;
void count_hook() {
    ++g_hook_calls;
}

TEST_F(MemoryPortTest, BlockedWaitsKeepTheUiHookRunning) {
    setenv("SOLVANTI_COM3", "memory", 1);
    solvanti::platform::set_blocked_wait_hook(count_hook);
    ASSERT_EQ(open_modbus(), 0);
    ASSERT_EQ(SetComTime(kPort, 0.5), 0);
    g_hook_calls = 0;
    EXPECT_EQ(ComRdByte(kPort), kComTimeout);
    // More than one call shows that the hook runs repeatedly during the wait, not just once as it
    // begins.
    EXPECT_GT(g_hook_calls, 1) << "a silent line must not freeze the window";
    g_hook_calls = 0;
    Delay(0.5);
    EXPECT_GT(g_hook_calls, 1);
    // TearDown does not remove the hook, so it is taken out here; the last Delay shows that waits
    // then run without it.
    solvanti::platform::set_blocked_wait_hook(nullptr);
    g_hook_calls = 0;
    Delay(0.5);
    EXPECT_EQ(g_hook_calls, 0);
}

TEST(DelayTest, PassesTheTimeOnTheClockSeam) {
    FakeClock clock;
    solvanti::platform::set_clock(&clock);
    const double before = clock.now_s();
    Delay(4.2);
    EXPECT_NEAR(clock.now_s() - before, 4.2, 1e-6);
    // Negative and zero delays return without moving the clock, so the total stays at 4.2.
    Delay(-1.0);
    Delay(0.0);
    EXPECT_NEAR(clock.now_s() - before, 4.2, 1e-6);
    // The clock is a local of this test and must be uninstalled before it goes out of scope.
    solvanti::platform::set_clock(nullptr);
}

}  // namespace
