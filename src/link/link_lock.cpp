#include "link/link_lock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/wait_hook.h"

namespace solvanti::link {
namespace {

// A flag under a plain mutex with a condition variable, rather than a timed mutex: waiting in
// slices needs a timed wait, and ThreadSanitizer follows condition variables but not the
// clock-based lock of std::timed_mutex, which it reports as unlocking an unlocked mutex.
std::mutex g_state;
std::condition_variable g_released;
bool g_held = false;
// The thread that holds the lock (a default id while nobody does) and how often it took it.
// Only the holder writes them; others only compare the owner with their own id, which can
// never match while they do not hold the lock.
std::atomic<std::thread::id> g_owner{};
int g_depth = 0;

bool held_here() {
    return g_owner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void take_ownership() {
    g_held = true;
    g_owner.store(std::this_thread::get_id(), std::memory_order_release);
    g_depth = 1;
}

}  // namespace

void lock_link() {
    if (held_here()) {
        ++g_depth;
        return;
    }
    {
        std::unique_lock<std::mutex> lock(g_state);
        // On the UI thread the wait serves the window until the holder lets go (unlock_link
        // wakes it); elsewhere it is a plain wait.
        platform::wait_serving_ui(lock, g_released, [] { return !g_held; });
        take_ownership();
    }
    platform::operation_began();
}

bool try_lock_link() {
    if (held_here()) {
        ++g_depth;
        return true;
    }
    // A hold taken without waiting is a short look at the link state (the port watch), not an
    // operation the user would cancel: it leaves the Cancel control as it is.
    std::lock_guard<std::mutex> lock(g_state);
    if (g_held) return false;
    take_ownership();
    return true;
}

void unlock_link() {
    if (!held_here()) return;
    if (--g_depth > 0) return;
    platform::operation_ended();
    {
        std::lock_guard<std::mutex> lock(g_state);
        g_owner.store(std::thread::id{}, std::memory_order_release);
        g_held = false;
    }
    g_released.notify_one();
    platform::wake_ui_waiter();
}

bool link_locked_by_this_thread() {
    return held_here();
}

}  // namespace solvanti::link
