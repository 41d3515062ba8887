// The in-memory peer: bytes the tool writes are recorded and handed to a responder; bytes for
// the tool to read wait in a queue. Time-outs pass through the clock seam.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"
#include "platform/wait_hook.h"

namespace solvanti::serial {

// Shared between the port and its connections through a shared_ptr, so a connection that outlives
// its MemoryPort still has valid state. The mutex guards every field.
struct MemoryPort::State {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    Responder responder;
    std::deque<std::uint8_t> to_tool;
    std::vector<std::uint8_t> written;
    std::vector<std::uint8_t> unanswered;  // written since the responder last returned bytes
    int fail_open_code = 0;
    // Below zero there is no limit; at 0 every write fails. An open does not reset it.
    long writes_left = -1;
    // Counts down only while above 0; the read that brings it to 0 sets `vanished`.
    long reads_until_vanish = -1;
    bool vanished = false;
    LineSettings last_settings;
    int opens = 0;
    int closes = 0;
    // Raised by each successful open and lowered by the connection's destructor; is_open() tests
    // it.
    int open_connections = 0;
    double last_read_timeout_s = 0;
};

std::shared_ptr<MemoryPort::State> MemoryPort::make_state() {
    return std::make_shared<State>();
}

class MemoryConnection : public Connection {
  public:
    explicit MemoryConnection(std::shared_ptr<MemoryPort::State> state)
        : state_(std::move(state)) {}

    ~MemoryConnection() override {
        std::lock_guard<std::mutex> guard(state_->mutex);
        ++state_->closes;
        --state_->open_connections;
    }

    // Each round checks for a vanished device, then a cancel, then a queued byte, and the deadline
    // last. A time-out of 0 therefore still delivers a byte that is already waiting, and a
    // vanished device hides the bytes left in the queue.
    int read_byte(double timeout_s) override {
        auto& clock = platform::clock();
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->last_read_timeout_s = timeout_s;
        const double deadline = clock.now_s() + timeout_s;
        for (;;) {
            if (state_->vanished) return kComIoError;
            if (platform::cancelled_here()) return kComCancelled;
            if (!state_->to_tool.empty()) {
                const std::uint8_t byte = state_->to_tool.front();
                state_->to_tool.pop_front();
                // The byte that uses up the count is still delivered: after vanish_after_reads(2)
                // two reads succeed and the third gives kComIoError.
                if (state_->reads_until_vanish > 0 && --state_->reads_until_vanish == 0) {
                    state_->vanished = true;
                }
                return byte;
            }
            const double now = clock.now_s();
            if (now >= deadline) return kComTimeout;
            // Waits in slices, so that a long time-out still runs the hook and notices a cancel
            // between them; the last slice is cut at the deadline.
            const double slice_end = now + platform::kBlockedWaitSlice_s;
            clock.wait_until(lock, state_->arrived, slice_end < deadline ? slice_end : deadline);
            // The hook runs without the lock, since the mutex is not recursive and code reached
            // from the hook may call push(). The state can change meanwhile, so the loop checks
            // everything again.
            lock.unlock();
            platform::run_blocked_wait_hook();
            lock.lock();
        }
    }

    // The time-out is ignored, as nothing here waits. The responder is called on the writing
    // thread, so its reply is queued before this returns.
    int write_byte(std::uint8_t byte, double) override {
        MemoryPort::Responder responder;
        std::vector<std::uint8_t> unanswered;
        {
            std::lock_guard<std::mutex> guard(state_->mutex);
            if (state_->vanished) return kComIoError;
            if (state_->writes_left == 0) return kComIoError;
            // With 2 left, two writes succeed (2, 1, 0) and the third fails above.
            if (state_->writes_left > 0) --state_->writes_left;
            state_->written.push_back(byte);
            state_->unanswered.push_back(byte);
            if (!state_->responder) return 1;
            // Copies, because set_responder may replace the function and other calls may change
            // the buffer once the lock is released.
            responder = state_->responder;
            unanswered = state_->unanswered;
        }
        // Outside the lock: a responder may push() or look at written() itself.
        std::vector<std::uint8_t> reply = responder(unanswered);
        // An empty reply leaves the bytes collected: for a three-byte request the responder sees
        // one, then two, then three bytes, and can answer on the third.
        if (!reply.empty()) {
            std::lock_guard<std::mutex> guard(state_->mutex);
            state_->unanswered.clear();
            state_->to_tool.insert(state_->to_tool.end(), reply.begin(), reply.end());
            state_->arrived.notify_all();
        }
        return 1;
    }

    // Written bytes are handed over at once, so nothing is ever left to drain.
    int out_queue_len() override {
        std::lock_guard<std::mutex> guard(state_->mutex);
        return state_->vanished ? kComIoError : 0;
    }

    int wait_out_empty(double) override { return out_queue_len(); }

    void flush_in() override {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->to_tool.clear();
    }

    void flush_out() override {
        std::lock_guard<std::mutex> guard(state_->mutex);
        // Only the request being collected is dropped; the record in `written` stays.
        state_->unanswered.clear();
    }

    int reconfigure(const LineSettings& settings) override {
        std::lock_guard<std::mutex> guard(state_->mutex);
        // This failure makes OpenComConfig drop the connection and open afresh, which brings the
        // device back.
        if (state_->vanished) return kComIoError;
        // Opening again starts a new request, as a fresh open does: bytes a peer left unanswered
        // (a command that expects no reply) must not be glued to the next request.
        state_->unanswered.clear();
        state_->last_settings = settings;
        return 0;
    }

  private:
    std::shared_ptr<MemoryPort::State> state_;
};

// Port and device name are ignored, so all ports opened on one MemoryPort share its queues and
// counters. A refused open returns before anything changes and is not counted. Bytes already
// queued for the tool survive an open, so a test may push them beforehand.
std::unique_ptr<Connection> MemoryPort::open(int, const std::string&, const LineSettings& settings,
                                             int& error) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (state_->fail_open_code != 0) {
        error = state_->fail_open_code < 0 ? state_->fail_open_code : kComOpenFailed;
        return nullptr;
    }
    state_->vanished = false;
    state_->reads_until_vanish = -1;
    state_->unanswered.clear();
    state_->last_settings = settings;
    ++state_->opens;
    ++state_->open_connections;
    error = 0;
    return std::make_unique<MemoryConnection>(state_);
}

void MemoryPort::set_responder(Responder responder) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->responder = std::move(responder);
}

void MemoryPort::push(std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->to_tool.insert(state_->to_tool.end(), bytes.begin(), bytes.end());
    state_->arrived.notify_all();
}

void MemoryPort::push(std::initializer_list<std::uint8_t> bytes) {
    push(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

std::vector<std::uint8_t> MemoryPort::written() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->written;
}

void MemoryPort::clear_written() {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->written.clear();
}

std::size_t MemoryPort::pending() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->to_tool.size();
}

void MemoryPort::fail_open(int code) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->fail_open_code = code;
}

void MemoryPort::fail_write_after(long n) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    // All negative values become -1, the one value that stands for no limit.
    state_->writes_left = n < 0 ? -1 : n;
}

void MemoryPort::vanish_after_reads(long n) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->reads_until_vanish = n < 0 ? -1 : n;
    // With 0 the device is gone at once, without waiting for a read; any other value also brings
    // back a device that had vanished.
    state_->vanished = n == 0;
}

LineSettings MemoryPort::last_settings() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->last_settings;
}

int MemoryPort::open_count() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->opens;
}

int MemoryPort::close_count() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->closes;
}

bool MemoryPort::is_open() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->open_connections > 0;
}

double MemoryPort::last_read_timeout_s() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->last_read_timeout_s;
}

}  // namespace solvanti::serial
