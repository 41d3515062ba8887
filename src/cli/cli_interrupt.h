#pragma once
// Ctrl+C during measure, log and bus-scan, and the waits between the rows.

// Ctrl+C (and SIGTERM) end measure and log after the row in progress, for as long as this
// lives.
class InterruptScope {
  public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

  private:
    void (*previous_int_)(int) = nullptr;
    void (*previous_term_)(int) = nullptr;
};

// Whether Ctrl+C (or SIGTERM) came since the scope began.
bool stop_requested();

// Waits until deadline_s on the platform clock, or until Ctrl+C. True when interrupted.
bool wait_until_or_stopped(double deadline_s);
