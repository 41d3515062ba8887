#pragma once
// The guard against stale replies. A sensor that answers after the read time-out puts its
// answer on the line while the tool has moved on: taken by the next exchange, it would show
// one command's answer as another's (the replies carry nothing that names their command). So
// after every reception that failed, the line is listened to until it has been quiet long
// enough for such an answer to have come and gone, and whatever came is thrown away, before
// the next request and before the port is closed.

#include <cstddef>
#include <cstdint>
#include <vector>

// Quiet needed: answers up to 1.0 s later than the 2.0 s time-out (seen from sensors in slow
// spells: 2.1 to 3 s after the request) start inside this window and are caught whole.
constexpr double kLateReplyQuiet_s = 1.0;
// At most this long in all, so endless traffic (noise, a babbling device) cannot hold the
// exchange: it covers a late answer that starts at the end of the quiet window and is still
// running half a second later.
constexpr double kLateReplyWaitMax_s = 1.5;

// Reads and discards bytes on the open `port` until none came for kLateReplyQuiet_s or
// kLateReplyWaitMax_s have passed, and traces what it discarded (LinkDirection::kDiscarded). Stops
// at once when a read fails otherwise than by its time-out (device gone). Leaves the port open with
// its time-out set to `timeout_s`. Returns how many bytes it discarded. With `kept`, up to `keep`
// of them are appended there and nothing is traced: the caller traces them with what it read
// before.
std::size_t discard_late_input(int port, double timeout_s,
                               std::vector<std::uint8_t>* kept = nullptr, std::size_t keep = 0);
