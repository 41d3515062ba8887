#pragma once
// The bridge between blocking waits and the user interface: the UI services install a hook
// that repaints the windows and carries out calls from other threads (never user input).
// Delay, serial reads and timer waits call it about every 10 ms while they block, so the
// window stays painted during an exchange without the core services knowing about widgets.

namespace solvanti::platform {

using BlockedWaitHook = void (*)();

void set_blocked_wait_hook(BlockedWaitHook hook);
// Runs the hook when one is installed; a no-op otherwise. Cheap enough to call per slice.
void run_blocked_wait_hook();
// The slice between two calls of the hook while a wait blocks.
constexpr double kBlockedWaitSlice_s = 0.01;

}  // namespace solvanti::platform
