#include "platform/wait_hook.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <thread>

#ifndef _WIN32
#include <poll.h>
#endif

#include "platform/clock.h"
#include "platform/serial_backend.h"

namespace solvanti::platform {
namespace {
// Plain pointers, so reading them from a timer thread while the UI thread installs them
// needs no lock.
std::atomic<BlockedWaitHook> g_hook{nullptr};
std::atomic<UiWaiter*> g_waiter{nullptr};
std::atomic<OperationObserver> g_observer{nullptr};

// The cancellable operation: the thread running it (a default id while none runs) and
// whether it has been cancelled.
std::atomic<std::thread::id> g_operation_thread{};
std::atomic<bool> g_cancelled{false};

#ifndef _WIN32
// Milliseconds for poll(), rounded up so a wait never ends before its deadline; -1 forever.
int poll_timeout_ms(double span_s) {
    if (std::isinf(span_s)) return -1;
    const double ms = std::ceil(span_s * 1000.0);
    if (ms < 1.0) return 1;
    return ms > 86400000.0 ? 86400000 : static_cast<int>(ms);
}

// One poll of fd for up to span_s (fd -1: just the time). Ready or Deadline.
WaitEnd poll_fd(int fd, bool for_write, double span_s) {
    if (fd < 0) {
        // Sleeps through the clock, which is real here (a virtual clock goes in slices).
        clock().sleep_s(std::isinf(span_s) ? 86400.0 : span_s);
        return WaitEnd::Deadline;
    }
    pollfd p{fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    const int r = ::poll(&p, 1, poll_timeout_ms(span_s));
    if (r > 0) return WaitEnd::Ready;
    if (r < 0 && errno == EINTR) return WaitEnd::Woken;
    return r < 0 ? WaitEnd::Ready : WaitEnd::Deadline;  // an error shows on the next read
}
#endif
}  // namespace

void set_blocked_wait_hook(BlockedWaitHook hook) {
    g_hook.store(hook, std::memory_order_release);
}

void run_blocked_wait_hook() {
    BlockedWaitHook hook = g_hook.load(std::memory_order_acquire);
    if (hook != nullptr) hook();
    if (UiWaiter* waiter = ui_waiter_here()) waiter->serve();
}

bool waits_in_slices() {
    return clock_is_virtual() || g_hook.load(std::memory_order_acquire) != nullptr;
}

void set_ui_waiter(UiWaiter* waiter) {
    g_waiter.store(waiter, std::memory_order_release);
}

UiWaiter* ui_waiter_here() {
    UiWaiter* waiter = g_waiter.load(std::memory_order_acquire);
    return waiter != nullptr && waiter->serves_this_thread() ? waiter : nullptr;
}

void wake_ui_waiter() {
    UiWaiter* waiter = g_waiter.load(std::memory_order_acquire);
    if (waiter != nullptr) waiter->wake();
}

WaitEnd wait_for_fd(int fd, bool for_write, double deadline_s) {
    if (cancelled_here()) return WaitEnd::Cancelled;
    Clock& c = clock();
    const double now = c.now_s();
    if (now >= deadline_s) return WaitEnd::Deadline;
    WaitEnd end = WaitEnd::Woken;
    if (waits_in_slices()) {
        const double slice = std::fmin(deadline_s - now, kBlockedWaitSlice_s);
#ifndef _WIN32
        if (fd >= 0) {
            pollfd p{fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
            const int r = ::poll(&p, 1, poll_timeout_ms(slice));
            if (r != 0) end = WaitEnd::Ready;
        }
#endif
        // A virtual clock does not move by itself: the slice spent waiting is accounted here.
        if (end != WaitEnd::Ready && c.now_s() - now < slice * 0.5) c.sleep_s(slice);
        run_blocked_wait_hook();
    } else if (UiWaiter* waiter = ui_waiter_here()) {
        end = waiter->wait(fd, for_write, deadline_s);
    } else {
#ifndef _WIN32
        end = poll_fd(fd, for_write, deadline_s - now);
#else
        c.sleep_s(std::isinf(deadline_s) ? 86400.0 : deadline_s - now);
        end = WaitEnd::Deadline;
#endif
    }
    if (cancelled_here()) return WaitEnd::Cancelled;
    if (end != WaitEnd::Ready && c.now_s() >= deadline_s) return WaitEnd::Deadline;
    return end;
}

void operation_began() {
    if (ui_waiter_here() == nullptr) return;
    g_cancelled.store(false, std::memory_order_release);
    g_operation_thread.store(std::this_thread::get_id(), std::memory_order_release);
    if (OperationObserver observer = g_observer.load(std::memory_order_acquire)) observer(true);
}

void operation_ended() {
    if (g_operation_thread.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
    // A cancelled operation may have left a port open mid-exchange; no exchange of another
    // thread runs now (this thread still holds the link lock).
    if (g_cancelled.load(std::memory_order_acquire)) serial::close_all_ports();
    g_operation_thread.store(std::thread::id{}, std::memory_order_release);
    g_cancelled.store(false, std::memory_order_release);
    if (OperationObserver observer = g_observer.load(std::memory_order_acquire)) observer(false);
}

bool cancel_operation() {
    if (g_operation_thread.load(std::memory_order_acquire) == std::thread::id{}) return false;
    g_cancelled.store(true, std::memory_order_release);
    wake_ui_waiter();
    return true;
}

bool cancelled_here() {
    return g_cancelled.load(std::memory_order_acquire) &&
           g_operation_thread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool operation_running() {
    return g_operation_thread.load(std::memory_order_acquire) != std::thread::id{};
}

void set_operation_observer(OperationObserver observer) {
    g_observer.store(observer, std::memory_order_release);
}

}  // namespace solvanti::platform
