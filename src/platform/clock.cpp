#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace solvanti::platform {
namespace {

using SteadySeconds = std::chrono::duration<double>;

class SteadyClock : public Clock {
  public:
    double now_s() override {
        return SteadySeconds(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleep_s(double s) override {
        if (!(s > 0)) return;
        std::this_thread::sleep_for(SteadySeconds(clamp_span(s)));
    }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    double deadline_s) override {
        const double span = deadline_s - now_s();
        if (!(span > 0)) return;
        cv.wait_for(lock, SteadySeconds(clamp_span(span)));
    }

  private:
    // An infinite or absurd wait would overflow the duration conversion; a day is as good as
    // forever for a caller that re-checks its condition anyway.
    static double clamp_span(double s) { return std::fmin(s, 86400.0); }
};

SteadyClock g_steady;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& clock() {
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c != nullptr ? *c : g_steady;
}

bool clock_is_virtual() {
    const Clock* c = g_clock.load(std::memory_order_acquire);
    return c != nullptr && !c->runs_in_real_time();
}

void set_clock(Clock* c) {
    g_clock.store(c, std::memory_order_release);
}

double FakeClock::now_s() {
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
}

void FakeClock::sleep_s(double s) {
    advance(s);
    // Let other threads run, as a real sleep would; virtual time still moves on at once.
    std::this_thread::yield();
}

void FakeClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable&,
                           double deadline_s) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (deadline_s > now_ && std::isfinite(deadline_s)) now_ = deadline_s;
    }
    // Give a thread that wants the caller's lock (to deliver what the caller waits for) a
    // chance before the caller re-checks its condition.
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
}

void FakeClock::advance(double s) {
    if (!(s > 0) || !std::isfinite(s)) return;
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += s;
}

}  // namespace solvanti::platform
