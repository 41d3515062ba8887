#pragma once
// The progress of a run on standard error, while it lasts, when standard error is a terminal:
// "solvanti-cli: 12 of 20 ports done, 1 failed (7 s)", or for measure and log "37 of 120
// rows, 2 failed (1:05)" ("37 rows, ..." when log runs until Ctrl+C). It stands on the last
// line of the terminal (Printer::status_line), drawn at once for a run on several ports and
// after kQuietFor_s for one port, and is taken away at the end. Nothing of it reaches a pipe
// or a file: it is never drawn when standard error is not a terminal, and never on out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "cli/cli_printer.h"

class Progress {
  public:
    // A run on one port that ends sooner shows nothing.
    static constexpr double kQuietFor_s = 2.0;

    // `shown`: standard error is a terminal (else this does nothing). `unit`: "ports",
    // "sensors" (slaves on a bus) or "rows"; `total` 0 when it is not known.
    Progress(Printer& printer, bool shown, bool several, std::string unit, std::size_t total);
    // Takes the line away.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One port (or row) done, ok or failed; from any thread.
    void step(bool ok);

    // "12 of 20 ports done, 1 failed (7 s)": the words of the line after "solvanti-cli: ".
    static std::string text(std::size_t done, std::size_t failed, std::size_t total,
                            const std::string& unit, double elapsed_s);

  private:
    void run();

    Printer& printer_;
    const bool several_;
    const std::string unit_;
    const std::size_t total_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};
