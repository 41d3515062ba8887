/*
 * Passes the bytes of the line to one process-wide observer and counts received bytes per thread.
 * A mutex guards the observer; the count is thread_local and needs none.
 */
#include "link/link_trace.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& trace_mutex() {
    static std::mutex m;
    return m;
}

thread_local std::size_t received_here = 0;

LinkTraceObserver& trace_observer() {
    static LinkTraceObserver observer;
    return observer;
}

}  // namespace

void set_link_trace_observer(LinkTraceObserver observer) {
    std::lock_guard lock(trace_mutex());
    trace_observer() = std::move(observer);
}

std::size_t link_bytes_received_here() {
    return received_here;
}

void link_trace(LinkDirection direction, std::span<const std::uint8_t> bytes) {
    if (direction != LinkDirection::kSent) received_here += bytes.size();
    // The copy keeps the callable alive while it runs, even if another thread replaces the
    // observer meanwhile. The old observer can therefore still be called just after
    // set_link_trace_observer has returned.
    LinkTraceObserver observer;
    {
        std::lock_guard lock(trace_mutex());
        observer = trace_observer();
    }
    // Called outside the lock, so an observer may itself set or clear the observer.
    if (observer && !bytes.empty()) {
        observer(direction, bytes);
    }
}
