#pragma once
// The link lock: one lock serialises every exchange with the sensor and the shared link state
// (reply_buffer, text_buffer, the open port, current_com_port).
//
// Who holds it:
// - An operation of the window (UI thread) holds it for its whole run, from reading
//   ComPortSelector to its last exchange. Operations that show modal pop-ups take it only
//   around their exchange part, never across a pop-up.
// - The logger tick (timer thread) takes it for each exchange and copies the reply out of
//   reply_buffer / text_buffer before it lets go.
//
// The rule that keeps the two threads from waiting on each other forever:
// - Off the UI thread, never hold the lock across a UI call (SetCtrlVal, InsertTextBoxLine,
//   ...). Such a call is carried out on the UI thread while the caller waits; if the UI thread
//   were waiting for the lock at that moment, neither could go on.
// - On the UI thread, waiting for the lock serves the window: it repaints and carries out calls
//   of other threads (solvanti::platform::wait_serving_ui), so a tick that is in the middle of
//   a UI call can finish and let go; the release wakes it. User input is not delivered
//   meanwhile.
// - A hold on the UI thread taken by lock_link is an operation the user can cancel
//   (platform/wait_hook.h): its outermost acquisition and release begin and end it. A hold
//   taken by try_lock_link is not.
//
// The lock is re-entrant on the thread that holds it: a helper that takes it may be called
// from an operation that already holds it. Every acquisition is paired with one release.

namespace solvanti::link {

// Blocks until the calling thread holds the link lock (see the waiting rules above). Never
// fails and never times out: whoever holds it gives it back at the end of an exchange.
void lock_link();
// Releases one acquisition made by lock_link() or try_lock_link() on this thread.
// Calling it on a thread that does not hold the lock is a programming error (ignored).
void unlock_link();
// Takes the lock without waiting; true when the calling thread now holds it.
bool try_lock_link();
// Whether the calling thread holds the lock (for assertions and tests).
bool link_locked_by_this_thread();

// RAII holder of the link lock, usable on both threads:
//     { solvanti::link::LinkGuard guard; ... exchanges ... }
class LinkGuard {
  public:
    LinkGuard() { lock_link(); }
    ~LinkGuard() { unlock_link(); }
    LinkGuard(const LinkGuard&) = delete;
    LinkGuard& operator=(const LinkGuard&) = delete;
};

}  // namespace solvanti::link
