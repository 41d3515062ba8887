#pragma once
// The user's side of the logger: choosing the log file, starting and stopping, and the end of
// logging when the program quits.

// Control callback of SelectLogFileButton. On commit shows the file chooser and puts a chosen
// path into LogFilePathDisplay; a cancel changes nothing. Opens no file. Returns 0.
int select_path_for_loggerfile(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);

// Control callback of StartStopLoggingButton. On commit starts logging when logging_active is
// 0 (dims the single measurement, empties LoggerTable, yellow "Logging\nin progress!", opens
// the file of LogFilePathDisplay and writes its header, enables the timer) and stops it when
// it is 1 (undims, disables the timer, grey and empty status, waits for a running tick to end
// its line, closes the file). Returns 0.
int start_stop_logger_measurement(int panel, int control, int event, void* callbackData,
                                  int eventData1, int eventData2);

// For shutdown, on the UI thread, while the panels and cross-thread calls are still there:
// when logging runs, disables the timer, waits until a running tick has finished (carrying out
// its UI calls meanwhile) and closes the log file. Touches no control. Harmless when idle.
void end_logging_for_shutdown();

// The logger's protocol is the technician's way of working, kept as a preference as the log
// file format is: logger_protocol_chosen (LoggerProtocolSelector's callback) saves it at each
// choice, recall_logger_protocol puts it back at start.
int logger_protocol_chosen(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
void recall_logger_protocol();
constexpr const char* kLoggerProtocolPreference = "logger/protocol";
