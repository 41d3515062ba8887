#include "platform/wait_hook.h"

#include <atomic>

namespace solvanti::platform {
namespace {
// A plain function pointer, so reading it from a timer thread while the UI thread installs it
// needs no lock.
std::atomic<BlockedWaitHook> g_hook{nullptr};
}  // namespace

void set_blocked_wait_hook(BlockedWaitHook hook) {
    g_hook.store(hook, std::memory_order_release);
}

void run_blocked_wait_hook() {
    BlockedWaitHook hook = g_hook.load(std::memory_order_acquire);
    if (hook != nullptr) hook();
}

}  // namespace solvanti::platform
