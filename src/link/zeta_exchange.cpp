#include "link/zeta_exchange.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/late_input.h"
#include "link/link_errors.h"
#include "link/link_trace.h"
#include "link/protocol_mode.h"
#include "link/zeta_frame.h"
#include "link/zeta_reply.h"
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

// Ends the hunt: the start byte (>= 0), or kNoStartByteOrBadCrc. Counts the bytes it threw away.
int hunt_start_byte(int port, bool& device_gone, std::size_t& noise) {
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
    noise = discarded.size();
    link_trace(LinkDirection::kReceived, discarded);
    return result;
}

}  // namespace

LinkResult receive_zeta_reply(int port, char* buffer, std::size_t capacity) {
    LinkResult result;
    bool device_gone = false;
    if (hunt_start_byte(port, device_gone, result.noise) < 0) {
        // A reply that comes after all must not be taken for the next command's.
        if (!device_gone) discard_late_input(port, kZetaTimeout_s);
        result.failure = LinkFailure::kNoReply;
        return result;
    }
    const std::size_t max_payload = capacity == 0 ? 0 : capacity - 1;
    std::vector<std::uint8_t> frame{kZetaStartByte};
    frame.reserve(kZetaHeaderSize);
    // The rest of a broken frame, or a late reply behind it, must not reach the next exchange.
    auto fail = [&](LinkFailure failure) {
        link_trace(LinkDirection::kReceived, frame);
        if (!device_gone) discard_late_input(port, kZetaTimeout_s);
        CloseCom(port);
        result.failure = failure;
        result.received = frame.size();
        return result;
    };
    // What payload came is the caller's to see, also from a frame that failed.
    auto keep_payload = [&](std::size_t n) {
        const std::size_t have =
            frame.size() > kZetaHeaderSize ? std::min(frame.size() - kZetaHeaderSize, n) : 0;
        std::copy_n(
            frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), kZetaHeaderSize)),
            have, buffer);
        buffer[have] = '\0';
    };

    ZetaFrameDecode d = decode_zeta_frame(frame, max_payload);
    while (d.verdict == ZetaFrameVerdict::kIncomplete) {
        // After the start byte every read must succeed at its first try: a frame cut short
        // ends at the first time-out, not after one time-out per missing byte.
        result.expected = d.wanted > kZetaHeaderSize ? d.wanted : 0;
        const int b = ComRdByte(port);
        if (b < 0) {
            device_gone = b != kComTimeout;
            if (result.expected > 0) keep_payload(d.payload_length);
            return fail(LinkFailure::kCutShort);
        }
        frame.push_back(static_cast<std::uint8_t>(b));
        d = decode_zeta_frame(frame, max_payload);
    }
    if (d.verdict == ZetaFrameVerdict::kTooLong) {
        result.expected = kZetaOverhead + d.payload_length;
        return fail(LinkFailure::kTooLong);  // the buffer is untouched
    }
    result.expected = d.wanted;
    keep_payload(d.payload_length);
    if (d.verdict == ZetaFrameVerdict::kBadCheckValue) return fail(LinkFailure::kBadCheckValue);
    link_trace(LinkDirection::kReceived, frame);
    CloseCom(port);
    note_protocol_reply(port, ProtocolMode::kZeta);
    result.received = frame.size();
    result.length = d.payload_length;
    return result;
}

int receive_zeta_message(int port, char* buffer, std::size_t capacity) {
    const LinkResult r = receive_zeta_reply(port, buffer, capacity);
    return r.ok() ? static_cast<int>(r.length) : zeta_link_code(r);
}

LinkResult zeta_exchange(int port, const char* command, char* buffer, std::size_t capacity) {
    const ReplyShape shape = zeta_reply_shape(command != nullptr ? command : "");
    LinkResult result;
    std::vector<std::string> misfits;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Delay(kZetaRetryPause_s);
        const int sent = send_zeta_message(port, kZetaBaud, 0, 0, command);
        if (sent != 0) {
            result = {};
            result.failure =
                sent == kPortNotOpened ? LinkFailure::kPortNotOpened : LinkFailure::kNotWritten;
            continue;
        }
        result = receive_zeta_reply(port, buffer, capacity);
        if (!result.ok()) continue;
        const std::string_view reply(buffer, result.length);
        if (reply_fits(shape, reply)) {
            result.misfits = std::move(misfits);
            return result;
        }
        // Whole and checked, but not this command's answer: most likely a late answer to an
        // earlier one. The line is listened to until it is quiet, as after any failed try, so
        // that the answer to this command, should it follow, is not taken by the next one.
        misfits.emplace_back(reply);
        result.failure = LinkFailure::kDoesNotFit;
        if (OpenComConfig(port, "", kZetaBaud, kParityNone, 8, 1, kZetaQueueSize, kZetaQueueSize) ==
            0) {
            discard_late_input(port, kZetaTimeout_s);
        }
    }
    result.misfits = std::move(misfits);
    if (result.failure != LinkFailure::kPortNotOpened) {
        note_protocol_failure(port, ProtocolMode::kZeta);
    }
    // The next exchange starts on a freshly opened port: one held open after a silent hunt
    // would carry on with whatever device the name led to back then, and a device that
    // replaced the sensor under its name (another pty under a re-pointed link) may be silent.
    CloseCom(port);
    return result;
}

int SendZetaMessage(int port, const char* command, char* buffer, std::size_t capacity,
                    std::size_t* reply_length) {
    const LinkResult r = zeta_exchange(port, command, buffer, capacity);
    if (r.ok() && reply_length != nullptr) *reply_length = r.length;
    return zeta_link_code(r);
}
