#pragma once
// The logger's tick: one row of readings into LoggerTable and, when the logger has a file, one
// line into the log file.
//
// Runs on the timer thread, once per interval while logging runs; two ticks never run at once
// (the timer delays a tick that falls due while the previous one runs, and drops the ticks
// missed meanwhile). It takes the link lock for each exchange only and copies the reply out
// before letting go; every UI call happens outside the lock.
//
// A line that cannot be written is not reported by a pop-up and does not stop the logging:
// the status turns red "Error!" when writing starts to fail, and back to yellow
// "Logging\nin progress!" when a later line is written again (if nothing else has replaced
// the red status meanwhile). Each tick tries its own line.

// The callback of logger_timer. Reads none of its arguments; returns 0.
int logger_callback(int reserved, int timerId, int event, void* callbackData, int eventData1,
                    int eventData2);

// Forgets an earlier run's write failure. Called by a start, while no tick runs.
void reset_logger_write_state();
