#include "link/zeta_exchange.h"

#include <cstdint>
#include <vector>

#include "link/late_input.h"
#include "link/link_errors.h"
#include "link/link_trace.h"
#include "link/protocol_mode.h"
#include "link/zeta_frame.h"
#include "platform/clock.h"
#include "platform/serial.h"

int send_zeta_message(int port, int baud, int byte_parameter, int parameter24,
                      const char* command) {
    const std::vector<std::uint8_t> frame =
        build_zeta_frame(byte_parameter, parameter24, command != nullptr ? command : "");
    if (frame.empty()) {
        return kByteNotWritten;
    }
    if (OpenComConfig(port, "", baud, kParityNone, 8, 1, kZetaQueueSize, kZetaQueueSize) != 0) {
        return kPortNotOpened;
    }
    SetComTime(port, kZetaTimeout_s);
    // Flush first, so no byte of an earlier exchange is taken for the reply.
    FlushInQ(port);
    FlushOutQ(port);
    // The frame in one write: the same bytes back to back as a byte at a time would give, without
    // a system call and a port lookup per byte (the write result is not looked at either way,
    // and a stuck line costs one time-out, not one per byte).
    ComWrt(port, frame.data(), static_cast<int>(frame.size()));
    link_trace(LinkDirection::kSent, frame);
    // The whole frame must be on the line before the caller starts reading; a sleeping wait,
    // bounded by the time-out, so a stuck line cannot hold the caller for ever.
    WaitOutQEmpty(port, kZetaTimeout_s);
    return 0;
}

namespace {

// Collects the bytes of one reply for the trace, which sees them however the reply ends.
class ReplyTrace {
  public:
    void add(std::uint8_t b) { bytes_.push_back(b); }
    // Traces the reply now, so that bytes read after it are traced after it.
    void flush() {
        if (!flushed_) link_trace(LinkDirection::kReceived, bytes_);
        flushed_ = true;
    }
    ~ReplyTrace() { flush(); }

  private:
    std::vector<std::uint8_t> bytes_;
    bool flushed_ = false;
};

// Ends the hunt: the start byte (>= 0), or kNoStartByteOrBadCrc.
int hunt_start_byte(int port, bool& device_gone) {
    auto& clk = solvanti::platform::clock();
    const double deadline_s = clk.now_s() + kZetaTimeout_s;
    std::vector<std::uint8_t> discarded;
    int result = kNoStartByteOrBadCrc;
    bool port_open = true;
    for (;;) {
        // Steady noise never times out a read, so the hunt keeps its own deadline; and each
        // read waits only for what is left of it, so a stray byte just before the deadline
        // cannot stretch the hunt by another whole time-out.
        const double left_s = deadline_s - clk.now_s();
        if (left_s <= 0) {
            break;
        }
        SetComTime(port, left_s);
        const int b = ComRdByte(port);
        if (b == kZetaStartByte) {
            result = b;
            break;
        }
        if (b < 0) {
            if (b != kComTimeout) {
                // The device is gone: holding its port open helps nobody.
                CloseCom(port);
                port_open = false;
                device_gone = true;
            }
            break;
        }
        discarded.push_back(static_cast<std::uint8_t>(b));
    }
    if (port_open) {
        SetComTime(port, kZetaTimeout_s);  // the frame's reads get the whole time-out each
    }
    link_trace(LinkDirection::kReceived, discarded);
    return result;
}

}  // namespace

int receive_zeta_message(int port, char* buffer, std::size_t capacity) {
    bool device_gone = false;
    if (hunt_start_byte(port, device_gone) < 0) {
        // A reply that comes after all must not be taken for the next command's.
        if (!device_gone) discard_late_input(port, kZetaTimeout_s);
        return kNoStartByteOrBadCrc;
    }
    ReplyTrace trace;
    std::uint8_t frame_head[kZetaHeaderSize];
    frame_head[0] = kZetaStartByte;
    trace.add(kZetaStartByte);

    // After the start byte every read must succeed at its first try: a frame cut short ends
    // at the first time-out, not after one time-out per missing byte.
    auto read = [&](std::uint8_t& out) {
        const int b = ComRdByte(port);
        if (b < 0) {
            device_gone = b != kComTimeout;
            return false;
        }
        out = static_cast<std::uint8_t>(b);
        trace.add(out);
        return true;
    };
    // The rest of a broken frame, or a late reply behind it, must not reach the next exchange.
    auto fail = [&]() {
        trace.flush();
        if (!device_gone) discard_late_input(port, kZetaTimeout_s);
        CloseCom(port);
        return kBadCheckValue;
    };

    for (std::size_t i = 1; i < kZetaHeaderSize; ++i) {
        if (!read(frame_head[i])) {
            return fail();
        }
    }
    const std::size_t n = static_cast<std::size_t>(frame_head[9]) * 256U + frame_head[10];
    if (capacity == 0 || n > capacity - 1) {
        return fail();
    }

    std::vector<std::uint8_t> covered(frame_head, frame_head + kZetaHeaderSize);
    covered.reserve(kZetaHeaderSize + n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = 0;
        if (!read(b)) {
            buffer[i] = '\0';
            return fail();
        }
        buffer[i] = static_cast<char>(b);
        covered.push_back(b);
    }
    buffer[n] = '\0';

    std::uint8_t check_hi = 0;
    std::uint8_t check_lo = 0;
    if (!read(check_hi) || !read(check_lo)) {
        return fail();
    }
    const auto received_check = static_cast<std::uint16_t>(check_hi << 8 | check_lo);
    if (zeta_crc(covered) != received_check) {
        return fail();
    }
    CloseCom(port);
    note_protocol_reply(port, ProtocolMode::kZeta);
    return static_cast<int>(n);
}

int SendZetaMessage(int port, const char* command, char* buffer, std::size_t capacity,
                    std::size_t* reply_length) {
    int result = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Delay(kZetaRetryPause_s);
        result = send_zeta_message(port, kZetaBaud, 0, 0, command);
        if (result == 0) {
            result = receive_zeta_message(port, buffer, capacity);
            if (result >= 0) {
                if (reply_length != nullptr) *reply_length = static_cast<std::size_t>(result);
                return 0;
            }
        }
    }
    if (result != kPortNotOpened) note_protocol_failure(port, ProtocolMode::kZeta);
    // The next exchange starts on a freshly opened port: one held open after a silent hunt
    // would carry on with whatever device the name led to back then, and a device that
    // replaced the sensor under its name (another pty under a re-pointed link) may be silent.
    CloseCom(port);
    return result;
}
