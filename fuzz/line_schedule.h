#pragma once
// A sensor line made from fuzz input: the bytes the peer sends and when each arrives, played
// through the in-memory port on virtual time, and a model of what a reader with a per-read
// time-out sees of them.
//
// Timed input is a series of chunks: <gap> <count> <count bytes>; the chunk arrives gap units
// of kUnit_s after the one before. The unit is 0.42 s so that no arrival lands within a wait
// slice of a deadline (the 2.0 s time-out, the 1.0 s of quiet and the 1.5 s at most that a
// reader listens for late bytes, and their sums): every arrival is either clearly in time or
// clearly late, and the model can say exactly what the reader must get. Untimed input arrives
// all at once.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "link/late_input.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "platform/wait_hook.h"

namespace fuzz {

constexpr double kUnit_s = 0.42;

// Virtual time as FakeClock keeps it, without handing the processor to other threads at every
// wait slice: a fuzz run is one thread, and on a busy machine each such yield can cost a whole
// scheduler time slice, which made the time-outs the bulk of every run.
class FuzzClock : public solvanti::platform::FakeClock {
  public:
    void sleep_s(double s) override { advance(s); }
    void wait_until(std::unique_lock<std::mutex>&, std::condition_variable&,
                    double deadline_s) override {
        const double now = now_s();
        if (deadline_s > now) advance(deadline_s - now);
    }
};
// How long a reader may take to notice an arrival: one wait slice, with room for rounding.
constexpr double kNotice_s = 0.02;

struct Line {
    std::vector<std::uint8_t> bytes;
    std::vector<double> arrival_s;  // seconds after the start, one per byte, non-decreasing
};

// Chunks at 0.42 s steps; the first chunk with gap 0 is there from the start, any later one
// half a unit early, so the start (t = 0) is the only arrival on a whole step.
inline Line timed_line(const std::uint8_t* data, std::size_t size) {
    Line line;
    std::size_t pos = 0;
    unsigned long units = 0;
    while (pos + 2 <= size) {
        units += data[pos];
        std::size_t count = data[pos + 1];
        pos += 2;
        if (count > size - pos) count = size - pos;
        const double at = units == 0 ? 0.0 : units * kUnit_s - kUnit_s / 2;
        for (std::size_t i = 0; i < count; ++i) {
            line.bytes.push_back(data[pos + i]);
            line.arrival_s.push_back(at);
        }
        pos += count;
    }
    return line;
}

inline Line untimed_line(const std::uint8_t* data, std::size_t size) {
    Line line;
    line.bytes.assign(data, data + size);
    line.arrival_s.assign(size, 0.0);
    return line;
}

// Plays a line into a MemoryPort: what is due at the start is queued at once, the rest while
// the reader waits (the platform calls the blocked-wait hook every wait slice).
class Player {
  public:
    Player(const Line& line, solvanti::serial::MemoryPort& port, solvanti::platform::Clock& clock)
        : line_(line), port_(port), clock_(clock), start_s_(clock.now_s()) {
        current_ = this;
        solvanti::platform::set_blocked_wait_hook(&Player::hook);
        deliver();
    }
    ~Player() {
        solvanti::platform::set_blocked_wait_hook(nullptr);
        current_ = nullptr;
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    double elapsed_s() const { return clock_.now_s() - start_s_; }
    // Bytes the reader has taken off the line.
    std::size_t consumed() const { return delivered_ - port_.pending(); }

  private:
    static void hook() {
        if (current_ != nullptr) current_->deliver();
    }
    void deliver() {
        const double now = elapsed_s();
        std::size_t end = delivered_;
        while (end < line_.bytes.size() && line_.arrival_s[end] <= now) ++end;
        if (end == delivered_) return;
        port_.push(
            std::span<const std::uint8_t>(line_.bytes.data() + delivered_, end - delivered_));
        delivered_ = end;
    }

    const Line& line_;
    solvanti::serial::MemoryPort& port_;
    solvanti::platform::Clock& clock_;
    double start_s_;
    std::size_t delivered_ = 0;
    static inline Player* current_ = nullptr;
};

// The reader's view of a line: each read either gets the next byte (when it arrives before
// the read's deadline), times out at the deadline, or fails at once (the device vanished
// after `reads_before_failure` bytes; negative: never).
class Model {
  public:
    enum class Outcome { kByte, kTimeout, kError };
    Model(const Line& line, long reads_before_failure)
        : line_(line), failure_after_(reads_before_failure) {}

    // deadline_s: seconds after the start.
    Outcome read(double deadline_s, std::uint8_t& byte) {
        if (failure_after_ >= 0 && static_cast<long>(next_) >= failure_after_) {
            return Outcome::kError;
        }
        if (next_ < line_.bytes.size() && line_.arrival_s[next_] < deadline_s) {
            if (line_.arrival_s[next_] > now_s_) now_s_ = line_.arrival_s[next_];
            byte = line_.bytes[next_++];
            return Outcome::kByte;
        }
        now_s_ = deadline_s;
        return Outcome::kTimeout;
    }
    double now_s() const { return now_s_; }
    std::size_t consumed() const { return next_; }

  private:
    const Line& line_;
    long failure_after_;
    std::size_t next_ = 0;
    double now_s_ = 0;
};

// After a failed reception the reader listens until the line has been quiet for
// kLateReplyQuiet_s, at most kLateReplyWaitMax_s in all, and stops at a read error.
inline void listen_quiet(Model& m) {
    const double end_s = m.now_s() + kLateReplyWaitMax_s;
    std::uint8_t b = 0;
    for (;;) {
        const double left_s = end_s - m.now_s();
        if (left_s <= 0) return;
        const double wait_s = left_s < kLateReplyQuiet_s ? left_s : kLateReplyQuiet_s;
        if (m.read(m.now_s() + wait_s, b) != Model::Outcome::kByte) return;
    }
}

// Fails the run loudly: libFuzzer records the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

}  // namespace fuzz
