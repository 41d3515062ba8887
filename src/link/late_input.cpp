/*
 * Drains a port after a failed reception, byte by byte, until the line falls quiet or the total
 * time is used up.
 */
#include "link/late_input.h"

#include "link/link_trace.h"
#include "platform/clock.h"
#include "platform/serial.h"

std::size_t discard_late_input(int port, double timeout_s, std::vector<std::uint8_t>* kept,
                               std::size_t keep) {
    auto& clk = solvanti::platform::clock();
    const double end_s = clk.now_s() + kLateReplyWaitMax_s;
    std::vector<std::uint8_t> discarded;
    for (;;) {
        const double left_s = end_s - clk.now_s();
        if (left_s <= 0) break;
        // Each read waits for the quiet time or what is left of the total, if shorter: 1.2 s in,
        // 0.3 s.
        SetComTime(port, left_s < kLateReplyQuiet_s ? left_s : kLateReplyQuiet_s);
        const int b = ComRdByte(port);
        if (b < 0) break;  // quiet long enough, or the device is gone
        discarded.push_back(static_cast<std::uint8_t>(b));
        if (kept != nullptr && kept->size() < keep) kept->push_back(static_cast<std::uint8_t>(b));
    }
    SetComTime(port, timeout_s);
    // An empty list is passed on too when nothing came.
    if (kept == nullptr) link_trace(LinkDirection::kDiscarded, discarded);
    return discarded.size();
}
