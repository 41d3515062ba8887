// Fuzzes the reception of one framed reply (receive_zeta_message) from a line that the input
// makes up, through the in-memory port on virtual time, into the 1000-byte reply buffer or the
// 100-byte buffer of the connection test.
//
// Input: <mode> <failure> <line...>
//   mode bit 0: 100-byte buffer (else 1000)
//   mode bit 1: repair the check value of the first frame in the line, so inputs get past it
//   mode bit 2: timed line (chunks with gaps, see line_schedule.h; else all bytes at once)
//   mode bit 3: the device vanishes after <failure> bytes have been read
//
// Every run is held against a model of the receiver's contract: the result and the bytes in
// the buffer, that nothing is written outside payload + NUL (guard bytes behind the buffer),
// how many bytes were taken off the line, whether the port was closed, and the virtual time
// spent: the hunt ends 2.0 s after it began, and a frame ends at the first time-out inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "line_schedule.h"
#include "link/link_errors.h"
#include "link/zeta_exchange.h"
#include "link/zeta_frame.h"
#include "platform/serial.h"

namespace {

constexpr int kPort = 7;
constexpr std::size_t kGuard = 64;
constexpr char kUntouched = static_cast<char>(0xA5);

struct Expected {
    int result = 0;
    bool buffer_written = false;
    std::vector<char> buffer;  // payload read and its NUL, when written
    double end_s = 0;
    bool port_open = false;
    std::size_t consumed = 0;
};

Expected model(const fuzz::Line& line, long failure_after, std::size_t capacity) {
    using Outcome = fuzz::Model::Outcome;
    fuzz::Model m(line, failure_after);
    Expected e;
    bool gone = false;  // a read failed otherwise than by its time-out
    auto done = [&](int result, bool open) {
        // Every failure but a vanished device listens for late bytes before it ends.
        if (result < 0 && !gone) fuzz::listen_quiet(m);
        e.result = result;
        e.port_open = open;
        e.end_s = m.now_s();
        e.consumed = m.consumed();
        return e;
    };
    std::uint8_t b = 0;
    auto read_in_frame = [&](std::uint8_t& out) {
        const Outcome o = m.read(m.now_s() + kZetaTimeout_s, out);
        gone = o == Outcome::kError;
        return o == Outcome::kByte;
    };
    for (;;) {
        const Outcome o = m.read(kZetaTimeout_s, b);  // the hunt's deadline, from its start
        if (o == Outcome::kTimeout) return done(kNoStartByteOrBadCrc, true);
        if (o == Outcome::kError) {
            gone = true;
            return done(kNoStartByteOrBadCrc, false);
        }
        if (b == kZetaStartByte) break;
    }
    std::vector<std::uint8_t> covered{kZetaStartByte};
    for (std::size_t i = 1; i < kZetaHeaderSize; ++i) {
        if (!read_in_frame(b)) return done(kBadCheckValue, false);
        covered.push_back(b);
    }
    const std::size_t n = covered[9] * 256U + covered[10];
    if (n > capacity - 1) return done(kBadCheckValue, false);
    e.buffer_written = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!read_in_frame(b)) {
            e.buffer.push_back('\0');
            return done(kBadCheckValue, false);
        }
        covered.push_back(b);
        e.buffer.push_back(static_cast<char>(b));
    }
    e.buffer.push_back('\0');
    std::uint8_t check[2];
    for (std::uint8_t& c : check) {
        if (!read_in_frame(c)) return done(kBadCheckValue, false);
    }
    const bool good = zeta_crc(covered) == (check[0] << 8 | check[1]);
    return done(good ? static_cast<int>(n) : kBadCheckValue, false);
}

// Writes the right check value into the first frame of the line, when the line holds all of it.
void repair_check_value(std::vector<std::uint8_t>& bytes) {
    std::size_t s = 0;
    while (s < bytes.size() && bytes[s] != kZetaStartByte) ++s;
    if (bytes.size() - s < kZetaHeaderSize) return;
    const std::size_t n = bytes[s + 9] * 256U + bytes[s + 10];
    if (bytes.size() - s < kZetaOverhead + n) return;
    const std::uint16_t crc =
        zeta_crc(std::span<const std::uint8_t>(bytes.data() + s, kZetaHeaderSize + n));
    bytes[s + kZetaHeaderSize + n] = static_cast<std::uint8_t>(crc >> 8);
    bytes[s + kZetaHeaderSize + n + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SOLVANTI_COM7", "memory", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const std::size_t capacity = (mode & 1) != 0 ? 100 : 1000;
    const long failure_after = (mode & 8) != 0 ? data[1] : -1;
    fuzz::Line line = (mode & 4) != 0 ? fuzz::timed_line(data + 2, size - 2)
                                      : fuzz::untimed_line(data + 2, size - 2);
    if ((mode & 2) != 0) repair_check_value(line.bytes);
    const Expected e = model(line, failure_after, capacity);

    fuzz::FuzzClock clock;
    solvanti::serial::MemoryPort peer;
    solvanti::platform::set_clock(&clock);
    solvanti::serial::set_backend(&peer);
    fuzz::check(
        OpenComConfig(kPort, "", kZetaBaud, kParityNone, 8, 1, kZetaQueueSize, kZetaQueueSize) == 0,
        "open");
    SetComTime(kPort, kZetaTimeout_s);
    if (failure_after >= 0) peer.vanish_after_reads(failure_after);

    std::vector<char> buffer(capacity + kGuard, kUntouched);
    int result = 0;
    double elapsed_s = 0;
    std::size_t consumed = 0;
    {
        fuzz::Player player(line, peer, clock);
        result = receive_zeta_message(kPort, buffer.data(), capacity);
        elapsed_s = player.elapsed_s();
        consumed = player.consumed();
    }
    const bool open = peer.is_open();
    CloseCom(kPort);
    solvanti::serial::set_backend(nullptr);
    solvanti::platform::set_clock(nullptr);

    fuzz::check(result == kNoStartByteOrBadCrc || result == kBadCheckValue ||
                    (result >= 0 && static_cast<std::size_t>(result) < capacity),
                "result outside the documented set");
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        fuzz::check(buffer[i] == kUntouched, "written past the buffer");
    }
    fuzz::check(result == e.result, "result differs from the contract");
    if (e.buffer_written) {
        fuzz::check(e.buffer.size() <= capacity, "model: NUL outside the buffer");
        fuzz::check(std::memcmp(buffer.data(), e.buffer.data(), e.buffer.size()) == 0,
                    "buffer holds other bytes than the payload read and its NUL");
    }
    const std::size_t written = e.buffer_written ? e.buffer.size() : 0;
    for (std::size_t i = written; i < capacity; ++i) {
        fuzz::check(buffer[i] == kUntouched, "buffer written beyond payload and NUL");
    }
    fuzz::check(consumed == e.consumed, "took another number of bytes off the line");
    fuzz::check(open == e.port_open, "port left in the wrong state");
    fuzz::check(elapsed_s >= e.end_s - 1e-6, "ended before its time-out");
    fuzz::check(elapsed_s <= e.end_s + fuzz::kNotice_s, "ran past its time-out");
    return 0;
}
