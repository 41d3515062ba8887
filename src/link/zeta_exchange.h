#pragma once
// The framed (Zeta) exchange over a COM port: send one command frame, receive one reply frame.
// Results use the link's vocabulary (link/link_errors.h).
//
// Serial settings of every framed exchange: 9600 8N1 as the caller asks, queues of 5000 bytes,
// a read and write time-out of 2.0 s.
//
// Port life: send_zeta_message opens the port and leaves it open for the reply;
// receive_zeta_message closes it once it has found a start byte. After a hunt that timed out
// (kNoStartByteOrBadCrc) the port stays open; the next send opens it again.
//
// No routine here takes a lock: one exchange on a port must end before the next begins.

#include <cstddef>

#include "link/link_result.h"

constexpr double kZetaTimeout_s = 2.0;
constexpr double kZetaRetryPause_s = 0.1;
constexpr int kZetaBaud = 9600;
constexpr int kZetaQueueSize = 5000;

// Opens the port, sets the time-out, discards both queues, writes the frame of `command` and
// waits (at most kZetaTimeout_s, without spinning) until it has left the output queue.
// 0 when the frame was sent; kPortNotOpened when the open failed (nothing sent);
// kByteNotWritten when the command is longer than kZetaMaxCommandLength (port not touched).
// Individual write results are not examined: a frame that did not get out shows as a
// reception failure.
[[nodiscard]] int send_zeta_message(int port, int baud, int byte_parameter, int parameter24,
                                    const char* command);

// Hunts for the start byte, reads the header, the payload and the check value, and checks it.
// Returns the payload length n (>= 0) when the check value is right; the payload is then in
// buffer[0..n) followed by a NUL.
// kNoStartByteOrBadCrc: no start byte within kZetaTimeout_s since the hunt began (also when
//   other bytes kept arriving), or a read failed before a start byte came. After a time-out
//   the port stays open and the buffer is untouched; after a read error (device gone) the
//   port is closed.
// After a time-out and after every kBadCheckValue but a read error, the line is listened to
// until it is quiet and what came is discarded (late_input.h: up to kLateReplyWaitMax_s more),
// so a late reply is never taken for the next command's.
// kBadCheckValue: the frame after its start byte failed: wrong check value (the payload read
//   is in the buffer, NUL-terminated), a byte missing within kZetaTimeout_s or a read error
//   (the bytes read so far are in the buffer, NUL-terminated), or a length field larger than
//   capacity - 1 (the buffer is untouched). The port is closed in each of these.
// buffer must hold capacity bytes; nothing is ever written at or beyond buffer[capacity].
[[nodiscard]] int receive_zeta_message(int port, char* buffer, std::size_t capacity);

// The same reception as a typed result: kNoReply for the hunt's failure; kCutShort,
// kTooLong or kBadCheckValue for the frame's (received and expected say how far it got).
// On success `length` is the payload length and `received` the frame's size.
[[nodiscard]] LinkResult receive_zeta_reply(int port, char* buffer, std::size_t capacity);

template <std::size_t N>
[[nodiscard]] int receive_zeta_message(int port, char (&buffer)[N]) {
    return receive_zeta_message(port, buffer, N);
}

// The framed exchange with its two tries: each try waits kZetaRetryPause_s, sends `command`
// at 9600 baud with both parameters 0 and, when that worked, receives into buffer.
// 0 when a try got a correct reply (its payload in buffer, NUL-terminated, and its length in
// *reply_length when that is given: a payload may hold a NUL of its own); otherwise the result
// of the second try's failed step (kPortNotOpened, kByteNotWritten, kNoStartByteOrBadCrc or
// kBadCheckValue). After a failed exchange the port is closed, so the next one starts clean.
// A reply that came whole but cannot be the answer to `command` (link/zeta_reply.h: "812" to
// "GetIDN!") counts as a failed try: kReplyDoesNotFit when the second try ends so. Its payload
// is then in buffer all the same.
[[nodiscard]] int SendZetaMessage(int port, const char* command, char* buffer, std::size_t capacity,
                                  std::size_t* reply_length = nullptr);

// The same exchange as a typed result: the last try's failure, with every reply that did not
// fit in `misfits`, as it came (also when a later try succeeded).
[[nodiscard]] LinkResult zeta_exchange(int port, const char* command, char* buffer,
                                       std::size_t capacity);

template <std::size_t N>
[[nodiscard]] int SendZetaMessage(int port, const char* command, char (&buffer)[N]) {
    return SendZetaMessage(port, command, buffer, N);
}
