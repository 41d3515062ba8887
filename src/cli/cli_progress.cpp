/*
 * Draws a run's progress from a thread of its own, started only when the line is to be shown. step
 * updates the counters under the mutex and wakes the thread, which words them with text and hands
 * the line to the Printer. The destructor sets stopping_, joins the thread and clears the line.
 */
#include "cli/cli_progress.h"

#include <cstdio>

Progress::Progress(Printer& printer, bool shown, bool several, std::string unit, std::size_t total)
    : printer_(printer), several_(several), unit_(std::move(unit)), total_(total) {
    if (shown) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // Comes after the join, since the thread could otherwise draw the line again.
    printer_.status_line("");
}

void Progress::step(bool ok) {
    {
        const std::lock_guard lock(mutex_);
        ++done_;
        if (!ok) ++failed_;
    }
    wake_.notify_one();
}

std::string Progress::text(std::size_t done, std::size_t failed, std::size_t total,
                           const std::string& unit, double elapsed_s) {
    std::string t = std::to_string(done);
    if (total > 0) t += " of " + std::to_string(total);
    t += " " + unit;
    if (unit != "rows") t += " done";
    t += ", " + std::to_string(failed) + " failed (";
    const long s = static_cast<long>(elapsed_s);
    char clock[32];
    // 65 s reads 1:05, and 3661 s reads 1:01:01.
    if (s < 60) {
        std::snprintf(clock, sizeof clock, "%ld s", s);
    } else if (s < 3600) {
        std::snprintf(clock, sizeof clock, "%ld:%02ld", s / 60, s % 60);
    } else {
        std::snprintf(clock, sizeof clock, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    }
    return t + clock + ")";
}

// Drawn again at every step and once a second for the time, so a long wait shows that the
// run goes on.
void Progress::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(250));
        if (stopping_) return;
        const double elapsed_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (!several_ && elapsed_s < kQuietFor_s) continue;
        const std::string line = "solvanti-cli: " + text(done_, failed_, total_, unit_, elapsed_s);
        // Released while printing, so that step does not wait for the terminal; a notify that
        // comes meanwhile is made up for by the 250 ms timeout.
        lock.unlock();
        printer_.status_line(line);
        lock.lock();
    }
}
