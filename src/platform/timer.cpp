// Asynchronous timers: one thread per timer, its schedule kept on the clock seam.
#include "platform/timer.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/wait_hook.h"

namespace {

constexpr double kFallbackInterval_s = 0.1;

struct Timer {
    int id = 0;
    AsyncCallbackPtr callback = nullptr;
    void* data = nullptr;

    std::mutex mutex;
    std::condition_variable changed;          // attributes changed or discarded
    std::condition_variable idle;             // a tick ended or the thread ended
    double interval_s = kFallbackInterval_s;  // as set, reported back unchanged
    bool enabled = false;
    long ticks_left = -1;  // -1: no limit
    bool discarded = false;
    bool in_tick = false;
    bool finished = false;  // the thread has left its loop
    double anchor_s = 0;    // start of the last tick (creation time before the first)
    std::thread::id thread_id;
    std::thread thread;

    double period_s() const {
        return (interval_s > 0 && std::isfinite(interval_s)) ? interval_s : kFallbackInterval_s;
    }
};

// A timer that is still there when the program ends (nobody discarded it) must not take the
// process down with a joinable thread: its thread is told to stop and let go of.
struct Registry : std::map<int, std::shared_ptr<Timer>> {
    ~Registry() {
        for (auto& [id, t] : *this) {
            std::lock_guard<std::mutex> guard(t->mutex);
            t->discarded = true;
            t->changed.notify_all();
            if (t->thread.joinable()) t->thread.detach();
        }
    }
};

std::mutex g_registry_mutex;
Registry g_timers;
int g_next_id = 1;

std::shared_ptr<Timer> find(int id) {
    std::lock_guard<std::mutex> guard(g_registry_mutex);
    auto it = g_timers.find(id);
    return it == g_timers.end() ? nullptr : it->second;
}

void run_tick(Timer& t, std::unique_lock<std::mutex>& lock, double begin_s) {
    t.anchor_s = begin_s;
    t.in_tick = true;
    if (t.ticks_left > 0) --t.ticks_left;
    lock.unlock();
    t.callback(0, t.id, EVENT_TIMER_TICK, t.data, 0, 0);
    lock.lock();
    t.in_tick = false;
    t.idle.notify_all();
    solvanti::platform::wake_ui_waiter();
}

void timer_loop(std::shared_ptr<Timer> timer) {
    Timer& t = *timer;
    std::unique_lock<std::mutex> lock(t.mutex);
    t.thread_id = std::this_thread::get_id();
    bool after_tick = false;
    while (!t.discarded) {
        if (!t.enabled || t.ticks_left == 0) {
            // Nothing is due: wait for a change, not for time. The period grid is
            // recomputed from the anchor when the timer is enabled again.
            after_tick = false;
            t.changed.wait(lock);
            continue;
        }
        // Asked every round, so a test may put its clock in place after creating the timer.
        auto& clock = solvanti::platform::clock();
        const double period = t.period_s();
        const double now = clock.now_s();
        double due = t.anchor_s + period;
        if (after_tick) {
            after_tick = false;
            if (now >= due) {
                // The tick overran its period: one delayed tick now, missed ones are dropped,
                // and the schedule goes on from this one.
                run_tick(t, lock, now);
                after_tick = true;
                continue;
            }
        } else if (now > due) {
            // Enabled (or re-timed) between ticks: the next end of the running period.
            due = t.anchor_s + std::ceil((now - t.anchor_s) / period) * period;
        }
        clock.wait_until(lock, t.changed, due);
        if (t.discarded || !t.enabled || t.ticks_left == 0) continue;
        if (clock.now_s() >= due) {
            run_tick(t, lock, due);
            after_tick = true;
        }
    }
    t.finished = true;
    t.idle.notify_all();
    solvanti::platform::wake_ui_waiter();
}

// Waits for cond (under t.mutex), keeping the UI thread's calls flowing: a tick may be
// waiting for the UI thread right now. A wait for an event, not for time: virtual time does
// not move meanwhile.
template <typename Cond>
void wait_keeping_ui_alive(Timer& t, Cond cond) {
    {
        std::unique_lock<std::mutex> lock(t.mutex);
        solvanti::platform::wait_serving_ui(lock, t.idle, cond);
    }
    // What the tick handed to the UI thread without waiting is carried out before the waiter
    // goes on, so it finds the tick's work done.
    if (auto* waiter = solvanti::platform::ui_waiter_here()) waiter->serve();
}

bool on_own_thread(Timer& t) {
    std::lock_guard<std::mutex> guard(t.mutex);
    return t.thread_id == std::this_thread::get_id();
}

void discard(const std::shared_ptr<Timer>& timer) {
    Timer& t = *timer;
    {
        std::lock_guard<std::mutex> guard(t.mutex);
        t.discarded = true;
        t.changed.notify_all();
    }
    if (on_own_thread(t)) {
        // Discarded from inside its own tick: the thread ends once the tick returns.
        t.thread.detach();
        return;
    }
    wait_keeping_ui_alive(t, [&] { return t.finished; });
    t.thread.join();
}

int set_attribute(int id, int attribute, double value) {
    auto t = find(id);
    if (!t) return kTimerBadId;
    std::lock_guard<std::mutex> guard(t->mutex);
    switch (attribute) {
        case ASYNC_ATTR_ENABLED:
            t->enabled = value != 0;
            break;
        case ASYNC_ATTR_INTERVAL:
            t->interval_s = value;
            break;
        default:
            return kTimerBadAttribute;
    }
    t->changed.notify_all();
    return 0;
}

}  // namespace

int NewAsyncTimer(double interval_s, int count, int initialState, AsyncCallbackPtr callback,
                  void* callbackData) {
    if (callback == nullptr) return kTimerCannotStart;
    auto t = std::make_shared<Timer>();
    t->callback = callback;
    t->data = callbackData;
    t->interval_s = interval_s;
    t->enabled = initialState != 0;
    t->ticks_left = count < 0 ? -1 : count;
    t->anchor_s = solvanti::platform::clock().now_s();
    {
        std::lock_guard<std::mutex> guard(g_registry_mutex);
        t->id = g_next_id++;
        g_timers[t->id] = t;
    }
    try {
        std::lock_guard<std::mutex> guard(t->mutex);
        t->thread = std::thread(timer_loop, t);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(g_registry_mutex);
        g_timers.erase(t->id);
        return kTimerCannotStart;
    }
    return t->id;
}

int SetAsyncTimerAttribute(int timerId, int attribute, int value) {
    return set_attribute(timerId, attribute, static_cast<double>(value));
}

int SetAsyncTimerAttribute(int timerId, int attribute, double value) {
    return set_attribute(timerId, attribute, value);
}

int GetAsyncTimerAttribute(int timerId, int attribute, int& value) {
    auto t = find(timerId);
    if (!t) return kTimerBadId;
    if (attribute != ASYNC_ATTR_ENABLED) return kTimerBadAttribute;
    std::lock_guard<std::mutex> guard(t->mutex);
    value = t->enabled ? 1 : 0;
    return 0;
}

int GetAsyncTimerAttribute(int timerId, int attribute, double& value) {
    auto t = find(timerId);
    if (!t) return kTimerBadId;
    if (attribute != ASYNC_ATTR_INTERVAL) return kTimerBadAttribute;
    std::lock_guard<std::mutex> guard(t->mutex);
    value = t->interval_s;
    return 0;
}

int WaitForAsyncTimerIdle(int timerId) {
    auto t = find(timerId);
    if (!t) return kTimerBadId;
    // Inside its own tick the tick is the caller: waiting for it to end would never end.
    if (on_own_thread(*t)) return 0;
    wait_keeping_ui_alive(*t, [&] { return !t->in_tick; });
    return 0;
}

int DiscardAsyncTimer(int timerId) {
    std::shared_ptr<Timer> t;
    {
        std::lock_guard<std::mutex> guard(g_registry_mutex);
        auto it = g_timers.find(timerId);
        if (it == g_timers.end()) return kTimerBadId;
        t = it->second;
        g_timers.erase(it);
    }
    discard(t);
    return 0;
}

void DiscardAllAsyncTimers() {
    std::vector<std::shared_ptr<Timer>> all;
    {
        std::lock_guard<std::mutex> guard(g_registry_mutex);
        for (auto& [id, t] : g_timers) all.push_back(t);
        g_timers.clear();
    }
    for (auto& t : all) discard(t);
}
