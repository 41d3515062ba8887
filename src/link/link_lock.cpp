#include "link/link_lock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/wait_hook.h"

namespace solvanti::link {
namespace {

std::timed_mutex g_mutex;
// The thread that holds g_mutex (a default id while nobody does) and how often it took it.
// Only the holder writes them; others only compare the owner with their own id, which can
// never match while they do not hold the lock.
std::atomic<std::thread::id> g_owner{};
int g_depth = 0;

bool held_here() {
    return g_owner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void take_ownership() {
    g_owner.store(std::this_thread::get_id(), std::memory_order_release);
    g_depth = 1;
}

}  // namespace

void lock_link() {
    if (held_here()) {
        ++g_depth;
        return;
    }
    const auto slice = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<double>(platform::kBlockedWaitSlice_s));
    // The hook is a no-op off the UI thread, so the tick simply waits in slices too.
    while (!g_mutex.try_lock_for(slice)) platform::run_blocked_wait_hook();
    take_ownership();
}

bool try_lock_link() {
    if (held_here()) {
        ++g_depth;
        return true;
    }
    if (!g_mutex.try_lock()) return false;
    take_ownership();
    return true;
}

void unlock_link() {
    if (!held_here()) return;
    if (--g_depth > 0) return;
    g_owner.store(std::thread::id{}, std::memory_order_release);
    g_mutex.unlock();
}

bool link_locked_by_this_thread() {
    return held_here();
}

}  // namespace solvanti::link
