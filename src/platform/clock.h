#pragma once
// The clock seam: every wait of the platform (Delay, serial read time-outs, timers) asks
// this clock, so tests can run a silent sensor's time-outs without waiting for them.

#include <condition_variable>
#include <mutex>

namespace solvanti::platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic seconds since an arbitrary origin.
    virtual double now_s() = 0;
    // Blocks the caller for s seconds (a fake clock just moves on).
    virtual void sleep_s(double s) = 0;
    // Waits on cv (lock held) until notified or until now_s() >= deadline_s. May wake early;
    // callers re-check their condition.
    virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            double deadline_s) = 0;
    // True for a clock that runs in real time (one that only records, say): waits then sleep
    // on their events as with the real clock instead of going in slices.
    virtual bool runs_in_real_time() const { return false; }
};

// The clock in use: the real steady clock unless a test has set another.
Clock& clock();
// nullptr restores the real clock. The clock must outlive its use.
void set_clock(Clock* c);
// True while a clock that does not run in real time is installed: waits then go in slices that move
// it (wait_hook.h).
bool clock_is_virtual();

// Virtual time that runs as fast as the work allows: sleep_s(s) moves time on by s at once,
// and wait_until() with a deadline in the future moves time on to the deadline and returns.
// Time never goes back. Thread-safe.
class FakeClock : public Clock {
  public:
    double now_s() override;
    void sleep_s(double s) override;
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    double deadline_s) override;
    // Moves time forward.
    void advance(double s);

  private:
    std::mutex mutex_;
    double now_ = 1000.0;
};

}  // namespace solvanti::platform
