#pragma once
// How blocking waits (Delay, serial reads and writes, the link lock, timer waits) sleep, and
// how the user cancels the operation that is waiting.
//
// A wait sleeps until what it waits for can have happened: a byte on the port's descriptor,
// its deadline, or (on the UI thread) anything the window system or another thread delivers.
// On the UI thread the user-interface services install a UiWaiter, which sleeps on the
// window system's events and the port's descriptor together: the window repaints and
// cross-thread calls are carried out at once, yet nothing wakes the thread while all is
// quiet. Elsewhere a wait sleeps in the kernel (poll) until its descriptor or deadline.
//
// In virtual time (a test clock installed through set_clock) and while a slice hook is
// installed (tests that deliver bytes at set times), waits go in slices of
// kBlockedWaitSlice_s instead and run the hook between slices, so the test drives the time.
//
// Cancel: the operation that the UI thread runs while it holds the link lock can be
// cancelled (cancel_operation, from the Cancel control or Escape). From then until it lets
// go of the link lock every wait on that thread ends at once and the port services refuse
// work with kComCancelled; when it lets go, every port is closed.

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace solvanti::platform {

// ---- the slice hook (tests) ----
using BlockedWaitHook = void (*)();
void set_blocked_wait_hook(BlockedWaitHook hook);
// Runs the slice hook when one is installed and, on the UI thread, lets the UI waiter serve
// the window once without sleeping.
void run_blocked_wait_hook();
// The slice between two calls of the hook in virtual time or while a slice hook is set.
constexpr double kBlockedWaitSlice_s = 0.01;
// True when waits go in slices (virtual time, or a slice hook installed).
bool waits_in_slices();

// ---- the UI thread's waiter ----
enum class WaitEnd {
    Ready,      // the descriptor is ready
    Deadline,   // the deadline has passed
    Woken,      // something else happened; the caller re-checks its condition
    Cancelled,  // the running operation was cancelled
};

class UiWaiter {
  public:
    virtual ~UiWaiter() = default;
    // True on the thread whose waits this waiter carries out.
    virtual bool serves_this_thread() = 0;
    // Sleeps until fd (-1: none) is ready for reading (or writing), until deadline_s on the
    // real clock (infinity: none), or until the window system or another thread has
    // delivered something, which it serves (painting, cross-thread calls; no user input
    // but the cancel gestures). Never Cancelled: the caller checks that.
    virtual WaitEnd wait(int fd, bool for_write, double deadline_s) = 0;
    // Serves what has arrived, without sleeping.
    virtual void serve() = 0;
    // Any thread: ends a wait() in progress, or makes the next one return at once.
    virtual void wake() = 0;
};
// Installed by the user-interface services (nullptr: none). Must outlive its use.
void set_ui_waiter(UiWaiter* waiter);
// The waiter when there is one and it serves the calling thread, else nullptr.
UiWaiter* ui_waiter_here();
// Any thread: wakes the UI waiter (a condition the UI thread may wait on has changed).
void wake_ui_waiter();

// Waits as described above for fd (-1: time only) or the clock's deadline_s. May end early
// (Woken); callers loop and re-check.
WaitEnd wait_for_fd(int fd, bool for_write, double deadline_s);

// Waits on cv (lock held) until done() holds. On the UI thread the window is served
// meanwhile; whoever makes done() true notifies cv and calls wake_ui_waiter(). Not a wait
// for time, so virtual time does not move.
template <typename Done>
void wait_serving_ui(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Done done) {
    while (!done()) {
        if (waits_in_slices()) {
            cv.wait_for(lock, std::chrono::duration<double>(kBlockedWaitSlice_s));
            if (done()) break;
            lock.unlock();
            run_blocked_wait_hook();
            lock.lock();
        } else if (UiWaiter* waiter = ui_waiter_here()) {
            lock.unlock();
            waiter->wait(-1, false, std::numeric_limits<double>::infinity());
            lock.lock();
        } else {
            cv.wait(lock);
        }
    }
}

// ---- cancel ----
// The link lock calls these as the outermost hold begins and ends on a thread. Only a hold
// on the UI waiter's thread is an operation the user can cancel.
void operation_began();
void operation_ended();
// Any thread: cancels the running operation (nothing when none runs). true when one ran.
bool cancel_operation();
// Whether the calling thread's operation has been cancelled.
bool cancelled_here();
// Whether a cancellable operation runs now (any thread).
bool operation_running();
// Called on the UI thread as a cancellable operation begins (true) and ends (false).
using OperationObserver = void (*)(bool running);
void set_operation_observer(OperationObserver observer);

}  // namespace solvanti::platform
