// Fuzzes the reading of a Modbus response of fixed length (ReceiveModbusTelegram7 for the
// 7-byte answer to a one-register read, ReceiveModbusTelegram for the 8-byte echo of a write)
// from a line that the input makes up, through the in-memory port on virtual time.
//
// Input: <mode> <failure> <line...>
//   mode bit 0: the 8-byte reader (else the 7-byte one)
//   mode bit 1: repair the CRC of the first N bytes, so inputs get past it
//   mode bit 2: timed line (chunks with gaps, see line_schedule.h; else all bytes at once)
//   mode bit 3: the device vanishes after <failure> bytes have been read
//
// Checked against the readers' contract: result in {0, -3, -4} as the bytes demand, outputs 0
// on failure, the values of the response on success, one well-formed dump line holding exactly
// the bytes read (none after a missing byte; for the 7-byte reader also in text_buffer), the
// port closed in every outcome, the listening for late bytes after a failure, and no read
// waiting longer than its 2.0 s time-out.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "line_schedule.h"
#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/modbus_dump.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "platform/serial.h"

namespace {

constexpr int kPort = 7;
constexpr int kUnset = 0x5A5A;

struct Expected {
    int result = 0;
    std::vector<std::uint8_t> response;  // the bytes read, when they are shown
    bool shown = false;                  // a dump line holds them
    double end_s = 0;
    std::size_t consumed = 0;
};

// The reader's contract without a request before it (any slave and function is the answer's):
// slave and function first; function code with bit 7 set: a 5-byte exception response (shown,
// -3 with a right CRC, -4 without); else N bytes (0, or -4 shown); a byte missing: -3, not
// shown. Every failure but an exception listens for late bytes, unless the device vanished.
Expected model(const fuzz::Line& line, long failure_after, std::size_t n) {
    using Outcome = fuzz::Model::Outcome;
    fuzz::Model m(line, failure_after);
    Expected e;
    bool gone = false;
    auto read = [&]() {
        std::uint8_t b = 0;
        const Outcome o = m.read(m.now_s() + kModbusTimeout_s, b);
        gone = o == Outcome::kError;
        if (o == Outcome::kByte) e.response.push_back(b);
        return o == Outcome::kByte;
    };
    auto done = [&](int result, bool shown, bool listen) {
        if (listen && !gone) fuzz::listen_quiet(m);
        e.result = result;
        e.shown = shown;
        if (!shown) e.response.clear();
        e.end_s = m.now_s();
        e.consumed = m.consumed();
        return e;
    };
    if (!read() || !read()) return done(kReplyIncomplete, false, true);
    const bool exception = (e.response[1] & kModbusExceptionBit) != 0;
    const std::size_t want = exception ? kModbusExceptionSize : n;
    while (e.response.size() < want) {
        if (!read()) return done(kReplyIncomplete, false, true);
    }
    const std::uint16_t crc = modbus_crc16(std::span(e.response).first(want - 2));
    const bool good = e.response[want - 2] == (crc & 0xFF) && e.response[want - 1] == (crc >> 8);
    if (!good) return done(kNoStartByteOrBadCrc, true, true);
    return done(exception ? kReplyIncomplete : 0, true, false);
}

// "Sensor --> PC    : " and the bytes as two upper-case hex digits each, one blank apart, "\n".
bool well_formed(const std::string& line, const std::vector<std::uint8_t>& bytes) {
    const std::string prefix = kModbusResponsePrefix;
    if (line.size() != prefix.size() + bytes.size() * 3 || line.compare(0, prefix.size(), prefix))
        return false;
    static const char* const kDigits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t at = prefix.size() + i * 3;
        if (line[at] != kDigits[bytes[i] >> 4] || line[at + 1] != kDigits[bytes[i] & 0xF])
            return false;
        if (line[at + 2] != (i + 1 == bytes.size() ? '\n' : ' ')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SOLVANTI_COM7", "memory", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const bool eight = (mode & 1) != 0;
    const std::size_t n = eight ? 8 : 7;
    const long failure_after = (mode & 8) != 0 ? data[1] : -1;
    fuzz::Line line = (mode & 4) != 0 ? fuzz::timed_line(data + 2, size - 2)
                                      : fuzz::untimed_line(data + 2, size - 2);
    if ((mode & 2) != 0 && line.bytes.size() >= n) {
        const std::uint16_t crc = modbus_crc16(std::span(line.bytes).first(n - 2));
        line.bytes[n - 2] = static_cast<std::uint8_t>(crc & 0xFF);
        line.bytes[n - 1] = static_cast<std::uint8_t>(crc >> 8);
    }
    const Expected e = model(line, failure_after, n);

    fuzz::FuzzClock clock;
    solvanti::serial::MemoryPort peer;
    solvanti::platform::set_clock(&clock);
    solvanti::serial::set_backend(&peer);
    std::vector<std::string> dump;
    set_modbus_dump_observer([&dump](const char* l) { dump.emplace_back(l); });
    fuzz::check(OpenComConfig(kPort, "", kModbusBaud, kParityEven, 8, 1, kModbusQueueSize,
                              kModbusQueueSize) == 0,
                "open");
    SetComTime(kPort, kModbusTimeout_s);
    if (failure_after >= 0) peer.vanish_after_reads(failure_after);
    std::memset(text_buffer, 0x7E, kTextBufferSize);

    int first = kUnset;
    int second = kUnset;
    int result = 0;
    double elapsed_s = 0;
    std::size_t consumed = 0;
    {
        fuzz::Player player(line, peer, clock);
        result = eight ? ReceiveModbusTelegram(kPort, first, second)
                       : ReceiveModbusTelegram7(kPort, first, second);
        elapsed_s = player.elapsed_s();
        consumed = player.consumed();
    }
    const bool open = peer.is_open();
    set_modbus_dump_observer({});
    CloseCom(kPort);
    solvanti::serial::set_backend(nullptr);
    solvanti::platform::set_clock(nullptr);

    fuzz::check(result == 0 || result == kReplyIncomplete || result == kNoStartByteOrBadCrc,
                "result outside {0, -3, -4}");
    fuzz::check(result == e.result, "result differs from the contract");
    fuzz::check(!open, "port left open");
    fuzz::check(consumed == e.consumed, "took another number of bytes off the line");
    if (result != 0) {
        fuzz::check(first == 0 && second == 0, "outputs not 0 on failure");
    } else {
        const auto& r = e.response;
        fuzz::check(eight ? (first == r[2] * 256 + r[3] && second == r[4] * 256 + r[5])
                          : (first == r[3] * 256 + r[4] && second == 0),
                    "outputs differ from the response");
    }
    if (!e.shown) {
        fuzz::check(dump.empty(), "dump line shown for an incomplete response");
    } else {
        fuzz::check(dump.size() == 1 && well_formed(dump[0], e.response),
                    "dump line not the one line of the bytes read");
        if (!eight) {
            fuzz::check(std::memchr(text_buffer, '\0', kTextBufferSize) != nullptr &&
                            dump[0] == text_buffer,
                        "text_buffer does not hold the dump line");
        }
    }
    fuzz::check(elapsed_s >= e.end_s - 1e-6, "ended before its time-out");
    fuzz::check(elapsed_s <= e.end_s + fuzz::kNotice_s, "ran past its time-out");
    return 0;
}
