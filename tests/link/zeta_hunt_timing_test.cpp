// How long the hunt for a framed reply's start byte may take when bytes trickle in over
// time: it ends 2.0 s after it began, however the bytes before the deadline fell, and the
// frame found in time still gets the whole time-out for each of its bytes. A reception that
// failed then listens until the line has been quiet for 1.0 s (at most 1.5 s), so whatever
// came late is gone before the next exchange.
// (Found by fuzz/fuzz_zeta_receive: a stray byte just before the deadline let the hunt wait
// another whole time-out, and accept a start byte up to 4 s late.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/late_input.h"
#include "link/link_errors.h"
#include "link/zeta_exchange.h"
#include "link/zeta_frame.h"
#include "memory_link_fixture.h"
#include "platform/serial.h"
#include "platform/wait_hook.h"
#include "support/frame_codec.h"

namespace {

struct Arrival {
    double at_s;  // after the hunt began
    Bytes bytes;
};

// Hands the peer's bytes to the line when their time has come; the port services call the
// blocked-wait hook every slice while a read waits, which is when an arrival can be noticed.
struct Schedule {
    static inline Schedule* current = nullptr;
    solvanti::serial::MemoryPort* peer = nullptr;
    solvanti::platform::Clock* clock = nullptr;
    double start_s = 0;
    std::vector<Arrival> due;
    std::size_t next = 0;

    void deliver() {
        while (next < due.size() && clock->now_s() - start_s >= due[next].at_s) {
            peer->push(due[next++].bytes);
        }
    }
    static void hook() { current->deliver(); }
};

class ZetaHuntTiming : public MemoryLinkTest {
  protected:
    void TearDown() override {
        solvanti::platform::set_blocked_wait_hook(nullptr);
        Schedule::current = nullptr;
        MemoryLinkTest::TearDown();
    }
};

Bytes frame(const std::string& payload) {
    return testframes::zeta_frame(payload);
}

TEST_F(ZetaHuntTiming, TheHuntEndsTwoSecondsAfterItBegan) {
    const Bytes reply = frame("812");
    const Bytes head(reply.begin(), reply.begin() + 5);
    const Bytes rest(reply.begin() + 5, reply.end());
    struct Case {
        const char* what;
        std::vector<Arrival> line;
        int expected;
        double end_s;  // when the reception must be over, after the hunt began
    };
    // The hunt's deadline, and the end of listening for late bytes after it.
    constexpr double kHunt = 2.0;
    constexpr double kQuiet = kLateReplyQuiet_s;
    constexpr double kMost = kLateReplyWaitMax_s;
    const Case cases[] = {
        {"stray byte just before the deadline, then silence",
         {{1.95, {0x55}}},
         kNoStartByteOrBadCrc,
         kHunt + kQuiet},
        {"stray byte, then the reply after the deadline",
         {{1.95, {0x55}}, {2.25, reply}},
         kNoStartByteOrBadCrc,
         2.25 + kQuiet},
        {"noise every 0.3 s past the deadline",
         {{0.3, {0x55}},
          {0.6, {0x00}},
          {0.9, {0x55}},
          {1.2, {0x55}},
          {1.5, {0x55}},
          {1.8, {0x55}},
          {2.1, {0x55}},
          {2.4, reply}},
         kNoStartByteOrBadCrc,
         2.4 + kQuiet},
        {"the reply 0.5 s after the deadline", {{2.5, reply}}, kNoStartByteOrBadCrc, kHunt + kMost},
        {"the reply 0.9 s after the deadline, then more 0.4 s later",
         {{2.9, reply}, {3.3, reply}},
         kNoStartByteOrBadCrc,
         kHunt + kMost},
        {"stray byte, then the reply in time", {{0.5, {0x55}}, {1.9, reply}}, 3, 1.9},
        {"start byte in time, the frame's bytes each within the time-out",
         {{1.9, head}, {3.7, rest}},
         3,
         3.7},
        {"start byte in time, then a pause longer than the time-out",
         {{1.9, head}, {4.0, rest}},
         kBadCheckValue,
         4.0 + kQuiet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            OpenComConfig(kPort, "", kZetaBaud, kParityNone, 8, 1, kZetaQueueSize, kZetaQueueSize),
            0);
        SetComTime(kPort, kZetaTimeout_s);
        FlushInQ(kPort);  // what an earlier case left unread
        Schedule schedule{&peer_, &clock_, clock_.now_s(), c.line};
        Schedule::current = &schedule;
        solvanti::platform::set_blocked_wait_hook(&Schedule::hook);

        char buffer[kZetaOverhead + 100];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(receive_zeta_message(kPort, buffer, sizeof buffer), c.expected);
        const double took_s = clock_.now_s() - schedule.start_s;
        EXPECT_GE(took_s, c.end_s - 1e-9);
        EXPECT_LE(took_s, c.end_s + 0.02);  // one wait slice to notice an arrival
        if (c.expected >= 0) {
            EXPECT_STREQ(buffer, "812");
        }
        // Nothing of it is left for the next exchange to take.
        EXPECT_EQ(peer_.pending(), 0U);
        EXPECT_EQ(schedule.next, c.line.size());

        solvanti::platform::set_blocked_wait_hook(nullptr);
        CloseCom(kPort);
    }
}

}  // namespace
