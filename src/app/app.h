#pragma once
// The program's entry, split so that tests can run the real start-up and shutdown in-process
// (the toolkit allows one application object per process, so the loop is theirs to run).

// Start-up up to and including showing the main window: initialises the user interface,
// loads both panels, takes the page handles, recalls the saved state, resets the status, the
// settings values and the communication window, creates the logger's timer. argc and argv must
// outlive the run. Returns 0, or -1 when the user interface cannot be initialised or a panel
// cannot be loaded (one line on standard error says why; no window is shown).
// `step`, when given, is called at the end of each step with the step's name: a benchmark times
// the real start-up step by step with it.
using StartUpStep = void (*)(const char* name);
int start_up(int& argc, char** argv, StartUpStep step = nullptr);

// After the event loop has ended: stops calls from other threads, discards every timer (waiting
// for a running tick to end) and then the panels. The panel handles are 0 afterwards.
void shut_down();

// start_up, the event loop, shut_down. Returns 0 when the loop has ended, -1 when start-up failed.
int solvanti_main(int argc, char** argv);
