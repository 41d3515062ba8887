/*
 * Turns Ctrl+C and SIGTERM into a flag that stop_requested reports and wait_until_or_stopped
 * polls, for as long as an InterruptScope holds the handlers; its destructor puts the previous
 * ones back.
 */
#include "cli/cli_interrupt.h"

#include <algorithm>
#include <atomic>
#include <csignal>

#include "platform/clock.h"

namespace {

std::atomic<bool> g_stop{false};

extern "C" void on_interrupt(int) {
    g_stop = true;
    // A second Ctrl+C ends the program at once, should a port hang.
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace

InterruptScope::InterruptScope() {
    g_stop = false;
    previous_int_ = std::signal(SIGINT, on_interrupt);
    previous_term_ = std::signal(SIGTERM, on_interrupt);
}

InterruptScope::~InterruptScope() {
    std::signal(SIGINT, previous_int_);
    std::signal(SIGTERM, previous_term_);
}

bool stop_requested() {
    return g_stop;
}

bool wait_until_or_stopped(double deadline_s) {
    auto& clk = solvanti::platform::clock();
    while (!g_stop) {
        const double left_s = deadline_s - clk.now_s();
        if (left_s <= 0) break;
        // Sleeping at most 0.05 s at a time lets a signal end a long wait promptly.
        clk.sleep_s(std::min(left_s, 0.05));
    }
    return g_stop;
}
