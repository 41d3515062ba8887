#pragma once
// A byte-level observer of the line, for diagnostics (the CLI's --trace, tests): it sees every
// frame or telegram the link sends and every one it receives, as the bytes went over the line.
// Nothing is traced while no observer is set.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// kDiscarded: bytes that came after a reception failed and were thrown away unread, so that no
// late reply is taken for the next one's (link/late_input.h).
enum class LinkDirection { kSent, kReceived, kDiscarded };

// Called on the thread of the exchange. Sent: the bytes written (a request that failed midway
// shows the bytes that were accepted). Received: the bytes of one reply from its first byte
// (the start byte, for a framed reply) through the last byte read, also when the reply was
// cut short or failed its check; bytes discarded while hunting for a framed start byte are
// reported separately, before the reply, as received bytes of their own.
using LinkTraceObserver = std::function<void(LinkDirection, std::span<const std::uint8_t>)>;

// Replaces the observer (an empty function removes it). Thread-safe.
void set_link_trace_observer(LinkTraceObserver observer);

// For the link's own routines: passes bytes to the observer, if one is set.
void link_trace(LinkDirection direction, std::span<const std::uint8_t> bytes);

// The bytes this thread's exchanges have received so far (replies and discarded input alike),
// counted whether or not an observer is set. An operation that wants to know whether the line
// gave it anything at all compares two readings: it needs no observer of its own, so it takes
// none away from --trace, the tests or a benchmark that records the line.
std::size_t link_bytes_received_here();
