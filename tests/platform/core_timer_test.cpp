// Timer semantics in virtual time: the schedule is read off the clock seam at each tick.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/wait_hook.h"

namespace {

using solvanti::platform::FakeClock;

// What the ticks saw: their start times on the fake clock, and whatever a test's body does
// inside a tick.
struct Recorder {
    std::mutex mutex;
    std::condition_variable ticked;
    std::vector<double> starts;
    std::function<void(Recorder&, int timer, std::size_t n)> body;
    std::atomic<int> running{0};
    std::atomic<int> max_running{0};

    // Blocks until n ticks have been seen (or a generous real-time limit passes).
    bool wait_for(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return ticked.wait_for(lock, std::chrono::seconds(20), [&] { return starts.size() >= n; });
    }
    std::vector<double> times() {
        std::lock_guard<std::mutex> guard(mutex);
        return starts;
    }
};

int record_tick(int reserved, int timer, int event, void* data, int e1, int e2) {
    auto& r = *static_cast<Recorder*>(data);
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(event, EVENT_TIMER_TICK);
    EXPECT_EQ(e1, 0);
    EXPECT_EQ(e2, 0);
    const int now_running = ++r.running;
    int seen = r.max_running.load();
    while (now_running > seen && !r.max_running.compare_exchange_weak(seen, now_running)) {
    }
    std::size_t n;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        r.starts.push_back(solvanti::platform::clock().now_s());
        n = r.starts.size();
    }
    if (r.body) r.body(r, timer, n);
    --r.running;
    r.ticked.notify_all();
    return 0;
}

std::vector<double> gaps(const std::vector<double>& t, std::size_t first, std::size_t last) {
    std::vector<double> g;
    for (std::size_t i = first + 1; i <= last && i < t.size(); ++i) g.push_back(t[i] - t[i - 1]);
    return g;
}

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        solvanti::platform::set_clock(&clock_);
        start_ = clock_.now_s();
    }
    void TearDown() override {
        DiscardAllAsyncTimers();
        solvanti::platform::set_clock(nullptr);
    }
    FakeClock clock_;
    Recorder rec_;
    double start_ = 0;
};

TEST_F(TimerTest, CountLimitedTicksComeOneIntervalApart) {
    const int id = NewAsyncTimer(0.5, 4, 1, record_tick, &rec_);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(rec_.wait_for(4));
    ASSERT_EQ(WaitForAsyncTimerIdle(id), 0);
    const auto t = rec_.times();
    ASSERT_EQ(t.size(), 4u) << "a count of 4 gives exactly 4 ticks";
    EXPECT_DOUBLE_EQ(t[0], start_ + 0.5);
    for (double g : gaps(t, 0, 3)) EXPECT_DOUBLE_EQ(g, 0.5);
}

TEST_F(TimerTest, SlowTickDelaysTheNextWithoutOverlapOrCatchUp) {
    // Tick 2 takes 2.25 periods: ticks 3 and 4 fall due meanwhile; one delayed tick follows at
    // once, the missed one is dropped, and the schedule goes on from the delayed tick.
    rec_.body = [](Recorder&, int, std::size_t n) {
        if (n == 2) solvanti::platform::clock().sleep_s(2.25);
    };
    const int id = NewAsyncTimer(1.0, 5, 1, record_tick, &rec_);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(rec_.wait_for(5));
    const auto t = rec_.times();
    EXPECT_EQ(rec_.max_running.load(), 1);
    const std::vector<double> expected = {start_ + 1, start_ + 2, start_ + 4.25, start_ + 5.25,
                                          start_ + 6.25};
    ASSERT_EQ(t.size(), expected.size());
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], expected[i], 1e-9) << i;
}

TEST_F(TimerTest, PeriodGridRunsOnWhileDisabled) {
    rec_.body = [](Recorder&, int timer, std::size_t n) {
        if (n == 1) SetAsyncTimerAttribute(timer, ASYNC_ATTR_ENABLED, 0);
    };
    const int id = NewAsyncTimer(1.0, -1, 0, record_tick, &rec_);
    ASSERT_GT(id, 0);
    clock_.advance(2.25);  // disabled: nothing ticks, the grid goes on
    ASSERT_EQ(SetAsyncTimerAttribute(id, ASYNC_ATTR_ENABLED, 1), 0);
    ASSERT_TRUE(rec_.wait_for(1));
    ASSERT_EQ(WaitForAsyncTimerIdle(id), 0);
    EXPECT_DOUBLE_EQ(rec_.times()[0], start_ + 3.0) << "the running period ends at 3";
    int enabled = -1;
    ASSERT_EQ(GetAsyncTimerAttribute(id, ASYNC_ATTR_ENABLED, enabled), 0);
    EXPECT_EQ(enabled, 0);

    // Disabled by its own tick at 3; enabled again at 5.5: the grid of that tick gives 6.
    clock_.advance(2.5);
    ASSERT_EQ(SetAsyncTimerAttribute(id, ASYNC_ATTR_ENABLED, 1), 0);
    ASSERT_TRUE(rec_.wait_for(2));
    EXPECT_DOUBLE_EQ(rec_.times()[1], start_ + 6.0);
}

TEST_F(TimerTest, IntervalSetDuringATickCountsFromThatTicksStart) {
    // As the logger does: each tick sets the interval it reads. Tick 2 sets 0.25 and runs
    // 0.125 itself; the next tick comes 0.25 after tick 2 began, not after it ended.
    rec_.body = [](Recorder&, int timer, std::size_t n) {
        if (n == 2) {
            SetAsyncTimerAttribute(timer, ASYNC_ATTR_INTERVAL, 0.25);
            solvanti::platform::clock().sleep_s(0.125);
        }
    };
    const int id = NewAsyncTimer(2.0, 4, 1, record_tick, &rec_);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(rec_.wait_for(4));
    const auto t = rec_.times();
    EXPECT_DOUBLE_EQ(t[1] - t[0], 2.0) << "the change of tick 2 does not move tick 2";
    EXPECT_DOUBLE_EQ(t[2] - t[1], 0.25);
    EXPECT_DOUBLE_EQ(t[3] - t[2], 0.25);
    double interval = 0;
    ASSERT_EQ(GetAsyncTimerAttribute(id, ASYNC_ATTR_INTERVAL, interval), 0);
    EXPECT_DOUBLE_EQ(interval, 0.25);
}

TEST_F(TimerTest, IntervalsThatAreNoTimeRunAsATenthOfASecond) {
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        Recorder rec;
        const double from = clock_.now_s();
        const int id = NewAsyncTimer(bad, 3, 1, record_tick, &rec);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(rec.wait_for(3)) << bad;
        ASSERT_EQ(DiscardAsyncTimer(id), 0);
        const auto t = rec.times();
        EXPECT_NEAR(t[0] - from, 0.1, 1e-9) << bad;
        for (double g : gaps(t, 0, 2)) EXPECT_NEAR(g, 0.1, 1e-9) << bad;
    }
}

TEST_F(TimerTest, AttributeErrors) {
    const int id = NewAsyncTimer(1.0, -1, 0, record_tick, &rec_);
    ASSERT_GT(id, 0);
    int i = 0;
    double d = 0;
    EXPECT_EQ(SetAsyncTimerAttribute(id, 99, 1), kTimerBadAttribute);
    EXPECT_EQ(GetAsyncTimerAttribute(id, ASYNC_ATTR_INTERVAL, i), kTimerBadAttribute);
    EXPECT_EQ(GetAsyncTimerAttribute(id, ASYNC_ATTR_ENABLED, d), kTimerBadAttribute);
    EXPECT_EQ(SetAsyncTimerAttribute(id + 1000, ASYNC_ATTR_ENABLED, 1), kTimerBadId);
    EXPECT_EQ(WaitForAsyncTimerIdle(id + 1000), kTimerBadId);
    EXPECT_EQ(NewAsyncTimer(1.0, -1, 0, nullptr, nullptr), kTimerCannotStart);
    ASSERT_EQ(DiscardAsyncTimer(id), 0);
    EXPECT_EQ(DiscardAsyncTimer(id), kTimerBadId);
    EXPECT_EQ(SetAsyncTimerAttribute(id, ASYNC_ATTR_ENABLED, 1), kTimerBadId);
}

// The UI thread's hook, counted: a tick that needs the UI thread gets it while the UI thread
// waits for the tick.
std::atomic<int> g_hook_runs{0};
std::atomic<bool> g_ui_call_pending{false};
void counting_hook() {
    ++g_hook_runs;
    g_ui_call_pending = false;  // "carries out" the tick's UI call
}

TEST_F(TimerTest, WaitAndDiscardLetATickThatNeedsTheUiThreadFinish) {
    solvanti::platform::set_blocked_wait_hook(counting_hook);
    // Phase 1: the first tick blocks on a UI call; then ticks pass through (phase 0) until the
    // test asks for another blocking tick (phase 2) and discards the timer during it.
    std::atomic<int> phase{1};
    std::atomic<bool> tick_started{false};
    std::atomic<bool> tick_ended{false};
    rec_.body = [&](Recorder&, int, std::size_t) {
        const int my_phase = phase.load();
        if (my_phase == 0) return;
        tick_started = true;
        // Like a SetCtrlVal from the timer thread: blocks until the UI thread serves it.
        g_ui_call_pending = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (g_ui_call_pending && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        tick_ended = true;
        if (my_phase == 1) phase = 0;
    };
    const int id = NewAsyncTimer(1.0, -1, 1, record_tick, &rec_);
    ASSERT_GT(id, 0);
    while (!tick_started) std::this_thread::yield();
    ASSERT_EQ(WaitForAsyncTimerIdle(id), 0);
    EXPECT_TRUE(tick_ended) << "idle means the running tick has ended";
    EXPECT_FALSE(g_ui_call_pending) << "the tick's UI call was served while waiting";

    // Discard while a tick runs: returns after that tick, and no tick comes after.
    while (phase != 0) std::this_thread::yield();
    tick_started = false;
    tick_ended = false;
    phase = 2;
    while (!tick_started) std::this_thread::yield();
    ASSERT_EQ(DiscardAsyncTimer(id), 0);
    EXPECT_TRUE(tick_ended);
    EXPECT_FALSE(g_ui_call_pending);
    const std::size_t ticks = rec_.times().size();
    clock_.advance(10.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rec_.times().size(), ticks);
    solvanti::platform::set_blocked_wait_hook(nullptr);
}

TEST_F(TimerTest, ATickMayDiscardItsOwnTimer) {
    // The thread lets go of itself and may still be leaving the callback when the test ends:
    // its recorder must outlive the test.
    static Recorder& rec = *new Recorder;
    {
        std::lock_guard<std::mutex> guard(rec.mutex);
        rec.starts.clear();  // --gtest_repeat runs this again
    }
    rec.body = [](Recorder&, int timer, std::size_t) {
        EXPECT_EQ(WaitForAsyncTimerIdle(timer), 0) << "no self-deadlock";
        EXPECT_EQ(DiscardAsyncTimer(timer), 0);
    };
    const int id = NewAsyncTimer(1.0, -1, 1, record_tick, &rec);
    ASSERT_TRUE(rec.wait_for(1));
    clock_.advance(10.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rec.times().size(), 1u);
    EXPECT_EQ(SetAsyncTimerAttribute(id, ASYNC_ATTR_ENABLED, 1), kTimerBadId);
}

}  // namespace
